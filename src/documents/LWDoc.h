// tLWDoc: the registry document (LWDocBase.h), registered through the
// registry's procedure INSERT_NEW_DOC, started on its service's workflow
// through NEXT_STEP and routed through a first resolution.
//
// A caller creates the document, hands it the database manager (SetDBMan)
// before any other operation, fills it, then calls InsertNewDoc. SetDBMan
// prepares the registration query as a named query of that manager under
// the document's own name (QueryName(), unique among live documents); the
// manager owns the query, the document keeps a link to it and frees it on
// destruction. The manager is borrowed: it must outlive the document.
// Every operation that needs the manager raises ELWDocError "no database
// manager" without one (SetDocType and SetService need it for the deadline
// unless SetDtEnd fixed it).
//
// Transactions: registration commits the document row (retaining) and
// leaves the follow-up update and the DocCor rows pending for the caller's
// next commit; a failed attempt undoes only its own work (a savepoint),
// never the caller's earlier pending work. StartFirstStep leaves NEXT_STEP
// pending; CreateInitialRouting commits retaining (through the resolution).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "documents/LWDocBase.h"
#include "documents/UpdateList.h"

namespace keltrix {

class tLWDoc : public tLWDocbase {
 public:
  tLWDoc();
  // Frees the registration query through the manager; never throws.
  ~tLWDoc() override;

  void SetIdTxt(const std::string& Value) override;
  void SetDirection(std::int32_t Value) override;
  void SetParentId(std::int32_t Value) override;
  void SetStr2(const std::string& Value) override;
  void SetAbout(const std::string& Value) override;
  void SetExtra3(const std::string& Value) override;
  void SetCadNum(const std::string& Value) override;
  void SetClass(std::int32_t Value) override;
  void SetExtra4(const std::string& Value) override;
  void SetDest(std::int32_t Value) override;
  void SetDocType(std::int32_t Value) override;
  void SetDtClose(TDateTime Value) override;
  void SetDtCor(TDateTime Value) override;
  void SetDtEnd(TDateTime Value) override;
  void SetExec(std::int32_t Value) override;
  void SetExtId(const std::string& Value) override;
  void SetFlags(const std::string& Value) override;
  void SetFlName(const std::string& Value) override;
  void SetFNum(const std::string& Value) override;
  void SetGUID(const std::string& Value) override;
  void SetHow(TNumberingKind Value) override;
  void SetPlugId(std::int32_t Value) override;
  void SetPD(std::int32_t Value) override;
  void SetPrice(double Value) override;
  void SetRegIndex(std::int32_t Value) override;
  void SetExtra2(const std::string& Value) override;
  void SetExtra1(const std::string& Value) override;
  void SetExtra0(const std::string& Value) override;
  void SetSID(std::int32_t Value) override;
  void SetService(std::int32_t Value) override;
  void SetStr1(const std::string& Value) override;
  void SetLoadedStr2(const std::string& Value) override;
  void SetSubD(std::int32_t Value) override;
  void SetZone(std::int32_t Value) override;
  void SetUpdateFlag(bool Value) override;
  void SetWithClose(bool Value) override;
  void SetUserId(std::int32_t Value) override;
  void SetPrefix(std::int32_t Value) override;
  void SetDocId(std::int32_t Value) override;
  void SetTag(std::int32_t Value) override;
  void SetRegDate(TDateTime Value) override;
  void SetUser(std::int32_t UserId, bool StrictCheck) override;

  void GetCorName(std::int32_t CorId, std::string& Name) override;
  std::int32_t CorCount() override;
  void SetCor(std::int32_t CorId, const std::string& Name) override;

  // Binds Manager (nullptr raises ELWDocError) and prepares the
  // registration query on it; a link to an earlier manager's query is
  // dropped first, so registration never runs on a manager handed in before.
  void SetDBMan(TDBBaseMan* Manager) override;
  TDBBaseMan* GetDBMan() override { return fDB; }

  // True when the manager gives INSERT_NEW_DOC's parameters (a set with at
  // least one; the manager gives an empty set after a failure).
  bool CanInsert() override;
  // 0, or the first refusal: -100 no acting user, -1 no type, -6 a link text
  // without a parent, then (with the strict check, by numbering mode) -3 no
  // registration index, -2 no class, -6 no prefix, then -4 no destination,
  // -5 no executor.
  std::int32_t CheckDoc() override;
  // Registers the document and returns the new id (0 or less as the
  // procedure gave it: not an error, and no follow-up runs); fIdTxt becomes
  // the number the procedure gave. Raises ELWDocError "Не може да се
  // записват нови документи", "Липсват задължителни данни за документ :
  // [code]", "LWDoc : Липсва insert_new-doc !!!", or after 21 attempts that
  // each met a deadlock (100 ms pause after each) "Грешка при запис на
  // документ -- Deadlock -20"; another failure of an attempt propagates as
  // it came. When the follow-up update or a DocCor insert raises after the
  // row was committed: ELWDocRegistered carrying the id and number.
  // Notify calls OnDocSaved(id, number not empty) when it is set.
  std::int32_t InsertNewDoc(bool Notify) override;
  // Starts step 1 of ServiceId's workflow for DocId (NEXT_STEP, left
  // pending). False with LastErrorText() "Грешка при стартиране на първа
  // стъпка от услуга!" (followed by CR and the manager's fLastError when the
  // procedure failed); a raising manager raises instead.
  bool StartFirstStep(std::int32_t DocId, std::int32_t ServiceId) override;
  // When document DocId has an executor with a name and its service has no
  // workflow path: a resolution of the router "Маршрутизатор" to the
  // executor with Text ("%s" replaced literally by the executor's name), a
  // term of 30 days and the document's deadline. Returns its number, else 0.
  // Failures raise; nothing is rolled back.
  std::int32_t CreateInitialRouting(std::int32_t DocId, const std::string& Text) override;

  // ---- An existing document, the row fDocId; every text and date value
  // travels as a parameter.
  // Completes the registration: the row's parent, doc_how := the direction
  // and the kind code (+ 22 when the row has doc_bid > 0 and the code is at
  // most 22; the field keeps it) and the link text, then SET_NEW_DOC with
  // the number, deadline and classifiers; both as one step that a failure
  // undoes alone (the caller's earlier pending work stays), then a commit
  // that closes the connection. Then, left pending: the summary, type,
  // destination, executor, text type and the optional columns. Returns "";
  // raises ELWDocError "SaveRegDoc - onCreatingStoredProc -->except -- e: "
  // + fLastError without SET_NEW_DOC's parameters, EDatabaseError with
  // fLastError for a failed step. OnDocSaved(fDocId, true) after success.
  std::string SaveRegDoc() override;
  // Writes the fields back and marks the row ready ("--[Ready]-- : " and
  // today), then links each further correspondent not linked yet, then
  // OnDocSaved(fDocId, true). No transaction handling: all stays pending.
  // Returns "", or "Грешка - SaveDoc" when the update failed (nothing
  // linked, no OnDocSaved). Without correspondents raises ELWDocError
  // before any statement.
  std::string SaveDoc() override;
  // fDocId := DocId; then copies the row's columns into the fields (no
  // setter runs; doc_how fills both fHow and fDirection, doc_str2 goes to
  // LoadedStr2()) and loads the correspondents afresh. False, with only
  // fDocId changed, when there is no such row or the query gave no data.
  bool LoadDoc(std::int32_t DocId) override;
  // Appends the main correspondent of row fDocId (("", 0) without a row),
  // then each DocCor correspondent in the order the registry gives.
  void LoadCors() override;
  // The ten classifier texts of row fDocId, read in one statement on first
  // use and kept until Clear; a null or missing text is "". A failed read
  // raises EDatabaseError and keeps nothing.
  const TDocTXTs& GetDocTexts() override;
  std::string GetClassText() override;
  std::string GetDestText() override;
  std::string GetEndUserText() override;
  std::string GetPrefixText() override;
  std::string GetRegIndText() override;
  std::string GetReqText() override;
  std::string GetExecText() override;
  std::string GetServiceText() override;
  std::string GetSubDText() override;
  std::string GetZoneText() override;
  // The main document of DocId and the number text to show for it: DocId
  // itself (its own number) without a parent, else the parent; a follow-up
  // numbered "...Към..." shows its link text (after "[R>" only from the
  // 15th character on) or, without one, the parent's number. 0 and "" for
  // DocId 0; DocId with MainText unchanged for a missing row. Closed: the
  // document has a closing date. Leaves the document's fields alone.
  std::int32_t GetMainDoc(std::int32_t DocId, std::string& MainText, bool& Closed) override;

  // Applies descriptor text (DocInpInfo.h): the direction, service 0, the
  // six ids (-1 included), the link text and parent dropped unless kept,
  // then the service when the descriptor names one (> 0). Needs the
  // manager unless the deadline is fixed (SetService, SetDocType).
  void SetInputInfo(const std::string& Descriptor) override;

  void Clear() override;

  // ---- Steps of registration.
  // Settles fHow: a kind set through SetHow (> 0) stays; a negative one
  // becomes 0; a number text gives 4 (manual); otherwise the numbering
  // mode's kind, as a follow-up only when the document has a link text.
  void ResolveHow();
  // Prepares the registration query on Manager: "select * from
  // INSERT_NEW_DOC( :P1,:P2,...)" over the procedure's inputs, each query
  // parameter typed as the procedure's. A procedure without inputs
  // prepares nothing.
  void PrepareInsert(TDBBaseMan& Manager);
  // Today + 30, or today + the service's term when the service row has one,
  // else + the document type's term (both read through one cross join, so
  // the type's term counts only when the service row exists).
  TDateTime CalcDtEnd(std::int32_t DocTypeId, std::int32_t ServiceId);
  // The optional columns of the follow-up update, each under its
  // condition; WithClose adds the closing columns. May correct fRegDate
  // (before 30.12.1970: the correspondent's date, else now).
  TUpdateList BuildUpdateSet(bool WithClose);

  bool DtEndSet() const { return fDtEndSet; }
  bool HowSet() const { return fHowSet; }
  bool RegDateSet() const { return fRegDateSet; }
  const std::string& QueryName() const { return fQueryName; }

  // Tests: the pause after an attempt that met a deadlock (100 ms).
  void SetRetryPauseForTest(std::function<void(unsigned Milliseconds)> Pause) {
    fPause = std::move(Pause);
  }

 private:
  TDBBaseMan& DB() const;
  // Key := Value, Key being fDocTypeId or fServiceId, then the deadline
  // anew unless it is fixed; without a manager raises first.
  void SetTermKey(std::int32_t& Key, std::int32_t Value);
  void BindInsertParams(TParams& Params) const;
  // Runs the prepared query with the deadlock retry.
  void ExecuteInsert(TDBBaseMan& DB);
  // The follow-up update and the DocCor rows of a registered document.
  void FollowUp(TDBBaseMan& DB, std::int32_t DocId);
  bool LacksData() const;
  // Opens Select + " where " + IdColumn + " = :prm..." with Id on the named
  // query; handled like OpenDSWithParams (nullptr).
  TDataSet* OpenById(const std::string& Name, const std::string& Select,
                     const std::string& IdColumn, std::int32_t Id);
  // As OpenById; no data set raises EDatabaseError with fLastError.
  TDataSet& OpenByIdOrRaise(const std::string& Name, const std::string& Select,
                            const std::string& IdColumn, std::int32_t Id);
  // The first update of SaveRegDoc.
  TUpdateList RegistrationColumns();
  void CompleteRegistration(TDBBaseMan& DB, const TUpdateList& Columns, TParams& SetNewDoc);

  TDBBaseMan* fDB = nullptr;
  bool fDtEndSet = false;
  bool fHowSet = false;
  TDSRef fInsertQuery;  // the registration query and its own parameter set
  bool fRegDateSet = false;
  const std::string fQueryName;
  std::function<void(unsigned)> fPause;
};

// The kind code of a document by its direction: 0 incoming 11 (12 with a
// parent), 1 outgoing 14 (15), 2 internal 18, any other 11.
std::int32_t DirectionICType(std::int32_t Direction, bool Linked);

}  // namespace keltrix
