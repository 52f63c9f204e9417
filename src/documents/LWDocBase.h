// tLWDocbase: one document of the registry in memory, the fields of a row
// of `documents` with its correspondents, filled field by field by a
// caller, then registered (and started on its workflow and routed) through
// the registry's procedures. This base declares every data field and every
// operation; tLWDoc (LWDoc.h) is its implementation. Fields are read
// through the getters below and written only through the operations. The
// document owns its correspondent list and classifier texts; it never owns
// the database manager it is given. Used by one thread at a time.
//
// Failures: operations raise ELWDocError with the registry's own message
// (CP1251) for what the document refuses, and let the manager's failures
// through (DBBaseMan.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DBBaseMan.h"
#include "foundation/hownum.h"
#include "platform/text/DateTime.h"

namespace keltrix {

// A registry document refused an operation; the message is its own text.
class ELWDocError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Registration committed the document's row, then a later statement of the
// registration failed (its message is kept): the document exists under
// DocId with the number IdTxt and must be reported as registered.
class ELWDocRegistered : public ELWDocError {
 public:
  ELWDocRegistered(const std::string& Message, std::int32_t DocId, std::string IdTxt)
      : ELWDocError(Message), docId_(DocId), idTxt_(std::move(IdTxt)) {}
  std::int32_t DocId() const { return docId_; }
  const std::string& IdTxt() const { return idTxt_; }

 private:
  std::int32_t docId_;
  std::string idTxt_;
};

// The texts of a document's classifiers, loaded once on demand.
struct TDocTXTs {
  std::string ClassTxt, DestTxt, RegIndTxt, ZoneTxt, ServiceTxt, ExecTxt, EndUserTxt, SubDTxt,
      PrefixTxt, ReqTxt;
};

// Called after a registration, completion or save: the document id and
// whether the document has a number text.
using TDocSavedEvent = std::function<void(std::int32_t DocId, bool HasIdTxt)>;

// The correspondents: (name, correspondent id) in insertion order; entry 0
// is the main correspondent, every further one becomes a DocCor row.
using TDocCors = std::vector<std::pair<std::string, std::int32_t>>;

class tLWDocbase {
 public:
  virtual ~tLWDocbase() = default;
  tLWDocbase(const tLWDocbase&) = delete;
  tLWDocbase& operator=(const tLWDocbase&) = delete;

  // ---- Setters: each stores its value; the line says what more it does.
  virtual void SetIdTxt(const std::string& Value) = 0;   // without blanks and controls around
  virtual void SetDirection(std::int32_t Value) = 0;     // then derives fICType
  virtual void SetParentId(std::int32_t Value) = 0;      // then SetDirection(fDirection)
  virtual void SetStr2(const std::string& Value) = 0;    // link text of a follow-up
  virtual void SetAbout(const std::string& Value) = 0;   // first 2048 characters
  virtual void SetExtra3(const std::string& Value) = 0;  // first 50 characters
  virtual void SetCadNum(const std::string& Value) = 0;  // first 50 characters
  virtual void SetClass(std::int32_t Value) = 0;
  virtual void SetExtra4(const std::string& Value) = 0;
  virtual void SetDest(std::int32_t Value) = 0;
  virtual void SetDocType(std::int32_t Value) = 0;  // then the deadline, unless set
  virtual void SetDtClose(TDateTime Value) = 0;
  virtual void SetDtCor(TDateTime Value) = 0;
  virtual void SetDtEnd(TDateTime Value) = 0;  // fixes the deadline
  virtual void SetExec(std::int32_t Value) = 0;
  virtual void SetExtId(const std::string& Value) = 0;  // first 25 characters
  virtual void SetFlags(const std::string& Value) = 0;  // not checked
  virtual void SetFlName(const std::string& Value) = 0;
  virtual void SetFNum(const std::string& Value) = 0;
  virtual void SetGUID(const std::string& Value) = 0;
  virtual void SetHow(TNumberingKind Value) = 0;  // > 0 is kept at registration
  virtual void SetPlugId(std::int32_t Value) = 0;
  virtual void SetPD(std::int32_t Value) = 0;
  virtual void SetPrice(double Value) = 0;
  virtual void SetRegIndex(std::int32_t Value) = 0;
  virtual void SetExtra2(const std::string& Value) = 0;
  virtual void SetExtra1(const std::string& Value) = 0;  // first 50 characters
  virtual void SetExtra0(const std::string& Value) = 0;
  virtual void SetSID(std::int32_t Value) = 0;
  virtual void SetService(std::int32_t Value) = 0;  // then the deadline, unless set
  virtual void SetStr1(const std::string& Value) = 0;
  virtual void SetLoadedStr2(const std::string& Value) = 0;
  virtual void SetSubD(std::int32_t Value) = 0;
  virtual void SetZone(std::int32_t Value) = 0;
  virtual void SetUpdateFlag(bool Value) = 0;
  virtual void SetWithClose(bool Value) = 0;  // registration also closes
  virtual void SetUserId(std::int32_t Value) = 0;
  virtual void SetPrefix(std::int32_t Value) = 0;
  virtual void SetDocId(std::int32_t Value) = 0;
  virtual void SetTag(std::int32_t Value) = 0;
  virtual void SetRegDate(TDateTime Value) = 0;  // the follow-up writes doc_dtzav
  virtual void SetUser(std::int32_t UserId, bool StrictCheck) = 0;

  // ---- Correspondents, matched by id, the first match winning.
  // The name of the first entry with CorId; "" when there is none.
  virtual void GetCorName(std::int32_t CorId, std::string& Name) = 0;
  virtual std::int32_t CorCount() = 0;
  // Renames the first entry with CorId, or appends (Name, CorId).
  virtual void SetCor(std::int32_t CorId, const std::string& Name) = 0;

  // ---- The database manager (borrowed; it must outlive the document).
  virtual void SetDBMan(TDBBaseMan* Manager) = 0;
  virtual TDBBaseMan* GetDBMan() = 0;

  // ---- Registration, workflow start and routing (LWDoc.h).
  virtual bool CanInsert() = 0;
  virtual std::int32_t CheckDoc() = 0;
  virtual std::int32_t InsertNewDoc(bool Notify) = 0;
  virtual bool StartFirstStep(std::int32_t DocId, std::int32_t ServiceId) = 0;
  virtual std::int32_t CreateInitialRouting(std::int32_t DocId, const std::string& Text) = 0;

  // ---- An existing document, the row fDocId (LWDoc.h).
  virtual std::string SaveRegDoc() = 0;
  virtual std::string SaveDoc() = 0;
  virtual bool LoadDoc(std::int32_t DocId) = 0;
  virtual void LoadCors() = 0;
  virtual const TDocTXTs& GetDocTexts() = 0;
  virtual std::string GetClassText() = 0;
  virtual std::string GetDestText() = 0;
  virtual std::string GetEndUserText() = 0;
  virtual std::string GetPrefixText() = 0;
  virtual std::string GetRegIndText() = 0;
  virtual std::string GetReqText() = 0;
  virtual std::string GetExecText() = 0;
  virtual std::string GetServiceText() = 0;
  virtual std::string GetSubDText() = 0;
  virtual std::string GetZoneText() = 0;
  virtual std::int32_t GetMainDoc(std::int32_t DocId, std::string& MainText, bool& Closed) = 0;

  // Applies a document input descriptor (DocInpInfo.h).
  virtual void SetInputInfo(const std::string& Descriptor) = 0;

  // Returns the data fields to their empty values: the dates to now (each
  // read on its own), fDtEnd to now + 30 days, fDirection and fExpress to
  // -1, the rest to 0, "" and False, fFlags to twenty "0"; empties the
  // correspondents and releases the classifier texts. Keeps the acting
  // user, the strict flag, fCompDesc, the closing date, the requester, the
  // numbering-kind flag, the last failure text, the hook, the manager and
  // the prepared registration query.
  virtual void Clear() = 0;

  // ---- Values that callers write directly: no derivation, no check.
  void SetCompDesc(std::int32_t Value) { fCompDesc = Value; }
  // The kind code as given; SetDirection and SetParentId derive it anew.
  void SetICType(std::int32_t Value) { fICType = Value; }
  // Appends a correspondent even when its id is listed already.
  void AddCor(const std::string& Name, std::int32_t CorId) { fCors.emplace_back(Name, CorId); }
  void SetOnDocSaved(TDocSavedEvent Event) { OnDocSaved = std::move(Event); }

  // ---- The fields.
  std::int32_t UserId() const { return fUserId; }
  std::int32_t CompDesc() const { return fCompDesc; }
  bool StrictCheck() const { return fStrictCheck; }
  const std::string& IdTxt() const { return fIdTxt; }
  const std::string& Str2() const { return fStr2; }
  std::int32_t Direction() const { return fDirection; }
  std::int32_t ParentId() const { return fParentId; }
  std::int32_t ICType() const { return fICType; }
  const std::string& About() const { return fAbout; }
  TDateTime DtCor() const { return fDtCor; }
  TDateTime DtEnd() const { return fDtEnd; }
  TDateTime DtClose() const { return fDtClose; }
  TDateTime RegDate() const { return fRegDate; }
  std::int32_t DocTypeId() const { return fDocTypeId; }
  std::int32_t ClassId() const { return fClassId; }
  std::int32_t RegIndexId() const { return fRegIndexId; }
  std::int32_t DestId() const { return fDestId; }
  std::int32_t ExecId() const { return fExecId; }
  const std::string& FlName() const { return fFlName; }
  std::int32_t Bid() const { return fBid; }
  std::int32_t ServiceId() const { return fServiceId; }
  TNumberingKind How() const { return fHow; }
  const std::string& Str1() const { return fStr1; }
  const std::string& LoadedStr2() const { return fLoadedStr2; }
  const std::string& ExtId() const { return fExtId; }
  const std::string& FNum() const { return fFNum; }
  double Price() const { return fPrice; }
  const std::string& CadNum() const { return fCadNum; }
  std::int32_t PD() const { return fPD; }
  std::int32_t SID() const { return fSID; }
  const std::string& Flags() const { return fFlags; }
  // Index 0 to 4; std::out_of_range otherwise.
  const std::string& Extra(int Index) const { return fExtra.at(Index); }
  std::int32_t ZoneId() const { return fZoneId; }
  const std::string& GUID() const { return fGUID; }
  std::int32_t PlugId() const { return fPlugId; }
  std::int32_t SubDId() const { return fSubDId; }
  bool UpdateFlag() const { return fUpdateFlag; }
  bool WithClose() const { return fWithClose; }
  const TDocCors& Cors() const { return fCors; }
  std::int32_t PrefixId() const { return fPrefixId; }
  std::int32_t DocId() const { return fDocId; }
  bool AllowIncomplete() const { return fAllowIncomplete; }
  const std::string& TxtType() const { return fTxtType; }
  std::int32_t Express() const { return fExpress; }
  std::int32_t EndUser() const { return fEndUser; }
  std::int32_t ReqId() const { return fReqId; }
  std::int32_t Tag() const { return fTag; }
  // The failure text of the last failed StartFirstStep.
  const std::string& LastErrorText() const { return fLastErrorText; }

 protected:
  // After construction: zero, empty or False, except fUserId -100 and
  // fFlags twenty "0". The dates stay 0 and fDirection and fExpress 0 (no
  // Clear runs), so a document registered without them is incoming.
  tLWDocbase() = default;

  static constexpr const char* kNoFlags = "00000000000000000000";

  TDocSavedEvent OnDocSaved;
  std::int32_t fUserId = -100;  // acting user: D_REQ; CheckDoc refuses < 0
  std::int32_t fCompDesc = 0;
  bool fStrictCheck = false;    // CheckDoc applies the numbering-mode rules
  std::string fIdTxt;           // number text: sent for kinds 4 and 12, then the one given
  std::string fStr2;            // link text: D_STR2
  std::int32_t fDirection = 0;  // 0 incoming, 1 outgoing, 2 internal
  std::int32_t fParentId = 0;
  std::int32_t fICType = 0;
  std::string fAbout;
  TDateTime fDtCor = 0;
  TDateTime fDtEnd = 0;
  TDateTime fDtClose = 0;
  TDateTime fRegDate = 0;
  std::int32_t fDocTypeId = 0;
  std::int32_t fClassId = 0;
  std::int32_t fRegIndexId = 0;
  std::int32_t fDestId = 0;
  std::int32_t fExecId = 0;
  std::string fFlName;  // not sent; non-blank marks the row's file name as closed
  std::int32_t fBid = 0;
  std::int32_t fServiceId = 0;
  TNumberingKind fHow = 0;
  std::string fStr1;
  std::string fLoadedStr2;
  std::string fExtId;
  std::string fFNum;
  double fPrice = 0;
  std::string fCadNum;
  std::int32_t fPD = 0;  // the PREDEF preset the document was made from
  std::int32_t fSID = 0;
  std::string fFlags = kNoFlags;
  std::array<std::string, 5> fExtra;  // spare texts, read by nothing
  std::int32_t fZoneId = 0;
  std::string fGUID;
  std::int32_t fPlugId = 0;
  std::int32_t fSubDId = 0;
  bool fUpdateFlag = false;  // no operation depends on it
  bool fWithClose = false;
  TDocCors fCors;
  std::int32_t fPrefixId = 0;
  std::int32_t fDocId = 0;        // an existing document
  bool fAllowIncomplete = false;  // accept missing type, destination, executor; never set
  std::string fTxtType;
  std::int32_t fExpress = 0;  // written by the follow-up when >= 0
  std::int32_t fEndUser = 0;
  std::int32_t fReqId = 0;
  std::unique_ptr<TDocTXTs> fTexts;
  std::int32_t fTag = 0;  // the caller's, read by nothing
  std::string fLastErrorText;
};

}  // namespace keltrix
