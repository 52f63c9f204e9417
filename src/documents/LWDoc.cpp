/*
 * Keeps the state of a registry document: its fields, the values derived from them, its
 * correspondents and its link to the database manager. The constructor reserves a query name,
 * SetDBMan binds the manager and prepares the registration query under that name, and the
 * destructor gives both back. Most setters only store or cut a value. Direction and parent also
 * settle the kind code, while type and service recalculate the deadline through the manager, so
 * SetDBMan comes before them unless the deadline is fixed.
 */
#include "documents/LWDoc.h"

#include <mutex>
#include <set>

#include "documents/DocText.h"
#include "foundation/ODSLog.h"
#include "platform/db/IBError.h"
#include "platform/os/Clock.h"

namespace keltrix {

namespace {

// The texts are CP1251, one byte per character, so a cut by bytes cannot split a character; a
// shorter text comes back whole.
std::string FirstChars(const std::string& Value, std::size_t Count) {
  return Value.substr(0, Count);
}

// The registration query's names in use: one manager may serve several
// documents at once, and each needs a query of its own.
std::mutex liveNamesLock;
// Shared by all documents of the process, so it is touched only under the lock above.
std::set<std::string> liveNames;

// Starts at the current tick and counts up past names in use: two documents created at tick 5000
// get __Ind5000 and __Ind5001.
std::string TakeQueryName() {
  const std::lock_guard<std::mutex> lock(liveNamesLock);
  for (std::uint64_t tick = TickCount();; ++tick) {
    std::string name = "__Ind" + std::to_string(tick);
    if (liveNames.insert(name).second) return name;
  }
}

void ReleaseQueryName(const std::string& Name) {
  const std::lock_guard<std::mutex> lock(liveNamesLock);
  liveNames.erase(Name);
}

}  // namespace

std::int32_t DirectionICType(std::int32_t Direction, bool Linked) {
  switch (Direction) {
    case 0:
      return Linked ? 12 : 11;
    case 1:
      return Linked ? 15 : 14;
    case 2:
      return 18;
    default:
      // Also reached with the -1 that Clear leaves in fDirection, once SetParentId derives the
      // code before a direction is set.
      return 11;
  }
}

tLWDoc::tLWDoc() : fQueryName(TakeQueryName()), fPause(SleepMs) {}

tLWDoc::~tLWDoc() {
  // An exception leaving a destructor would end the program, so a failure to free the query is
  // caught and the name below is still released.
  try {
    if (fDB) fDB->FreeDS(fQueryName);
  } catch (const std::exception& e) {
    LogError("tLWDoc.destroy", e);
  } catch (...) {
  }
  // Released only after FreeDS: earlier, a new document could take the name and have its own query
  // freed here.
  ReleaseQueryName(fQueryName);
}

TDBBaseMan& tLWDoc::DB() const {
  if (!fDB) throw ELWDocError("tLWDoc: no database manager");
  return *fDB;
}

TDataSet* tLWDoc::OpenById(const std::string& Name, const std::string& Select,
                           const std::string& IdColumn, std::int32_t Id) {
  TDBBaseMan& db = DB();
  TParams params;
  std::string cond;
  // Fills both the parameter set and the condition text that refers to it, so the two must go into
  // the same call below.
  db.BuildCondition(params, IdColumn, ftInteger, std::int64_t{Id}, 2, cond);
  return db.OpenDSWithParams(Name, Select + " where " + cond, params, false);
}

TDataSet& tLWDoc::OpenByIdOrRaise(const std::string& Name, const std::string& Select,
                                  const std::string& IdColumn, std::int32_t Id) {
  TDataSet* ds = OpenById(Name, Select, IdColumn, Id);
  if (!ds) throw EDatabaseError(DB().fLastError);
  return *ds;
}

void tLWDoc::SetTermKey(std::int32_t& Key, std::int32_t Value) {
  // Called only for its exception: without a manager the key keeps its old value.
  if (!fDtEndSet) DB();
  // Key refers to one of the two fields read below, so it must be stored before the deadline is
  // calculated.
  Key = Value;
  if (!fDtEndSet) fDtEnd = CalcDtEnd(fDocTypeId, fServiceId);
}

void tLWDoc::SetIdTxt(const std::string& Value) { fIdTxt = TrimBlanks(Value); }

void tLWDoc::SetDirection(std::int32_t Value) {
  fDirection = Value;
  fICType = DirectionICType(fDirection, fParentId != 0);
}

void tLWDoc::SetParentId(std::int32_t Value) {
  fParentId = Value;
  // Stores the same direction again to derive the kind code anew: an incoming document goes from
  // 11 to 12 when it gets a parent.
  SetDirection(fDirection);
}

void tLWDoc::SetStr2(const std::string& Value) { fStr2 = Value; }
void tLWDoc::SetAbout(const std::string& Value) { fAbout = FirstChars(Value, 2048); }
void tLWDoc::SetExtra3(const std::string& Value) { fExtra[3] = FirstChars(Value, 50); }
void tLWDoc::SetCadNum(const std::string& Value) { fCadNum = FirstChars(Value, 50); }
void tLWDoc::SetClass(std::int32_t Value) { fClassId = Value; }
void tLWDoc::SetExtra4(const std::string& Value) { fExtra[4] = Value; }
void tLWDoc::SetDest(std::int32_t Value) { fDestId = Value; }

void tLWDoc::SetDocType(std::int32_t Value) { SetTermKey(fDocTypeId, Value); }

void tLWDoc::SetDtClose(TDateTime Value) { fDtClose = Value; }
void tLWDoc::SetDtCor(TDateTime Value) { fDtCor = Value; }

void tLWDoc::SetDtEnd(TDateTime Value) {
  fDtEnd = Value;
  // From here on SetDocType and SetService leave the deadline alone, until Clear.
  fDtEndSet = true;
}

void tLWDoc::SetExec(std::int32_t Value) { fExecId = Value; }
void tLWDoc::SetExtId(const std::string& Value) { fExtId = FirstChars(Value, 25); }
void tLWDoc::SetFlags(const std::string& Value) { fFlags = Value; }
void tLWDoc::SetFlName(const std::string& Value) { fFlName = Value; }
void tLWDoc::SetFNum(const std::string& Value) { fFNum = Value; }
void tLWDoc::SetGUID(const std::string& Value) { fGUID = Value; }

void tLWDoc::SetHow(TNumberingKind Value) {
  fHow = Value;
  fHowSet = Value > 0;
}

void tLWDoc::SetPlugId(std::int32_t Value) { fPlugId = Value; }
void tLWDoc::SetPD(std::int32_t Value) { fPD = Value; }
void tLWDoc::SetPrice(double Value) { fPrice = Value; }
void tLWDoc::SetRegIndex(std::int32_t Value) { fRegIndexId = Value; }
void tLWDoc::SetExtra2(const std::string& Value) { fExtra[2] = Value; }
void tLWDoc::SetExtra1(const std::string& Value) { fExtra[1] = FirstChars(Value, 50); }
void tLWDoc::SetExtra0(const std::string& Value) { fExtra[0] = Value; }
void tLWDoc::SetSID(std::int32_t Value) { fSID = Value; }

void tLWDoc::SetService(std::int32_t Value) { SetTermKey(fServiceId, Value); }

void tLWDoc::SetStr1(const std::string& Value) { fStr1 = Value; }
void tLWDoc::SetLoadedStr2(const std::string& Value) { fLoadedStr2 = Value; }
void tLWDoc::SetSubD(std::int32_t Value) { fSubDId = Value; }
void tLWDoc::SetZone(std::int32_t Value) { fZoneId = Value; }
void tLWDoc::SetUpdateFlag(bool Value) { fUpdateFlag = Value; }
void tLWDoc::SetWithClose(bool Value) { fWithClose = Value; }
void tLWDoc::SetUserId(std::int32_t Value) { fUserId = Value; }
void tLWDoc::SetPrefix(std::int32_t Value) { fPrefixId = Value; }
void tLWDoc::SetDocId(std::int32_t Value) { fDocId = Value; }
void tLWDoc::SetTag(std::int32_t Value) { fTag = Value; }

void tLWDoc::SetRegDate(TDateTime Value) {
  fRegDate = Value;
  fRegDateSet = true;
}

void tLWDoc::SetUser(std::int32_t UserId, bool StrictCheck) {
  fUserId = UserId;
  fStrictCheck = StrictCheck;
}

void tLWDoc::GetCorName(std::int32_t CorId, std::string& Name) {
  // Emptied first, so an unknown id gives an empty name and not the caller's old text.
  Name.clear();
  for (const auto& [name, id] : fCors)
    if (id == CorId) {
      Name = name;
      return;
    }
}

std::int32_t tLWDoc::CorCount() { return static_cast<std::int32_t>(fCors.size()); }

// The id identifies a correspondent: a known id is renamed in place, a new one goes to the end, so
// the order of adding is kept.
void tLWDoc::SetCor(std::int32_t CorId, const std::string& Name) {
  for (auto& [name, id] : fCors)
    if (id == CorId) {
      name = Name;
      return;
    }
  fCors.emplace_back(Name, CorId);
}

void tLWDoc::SetDBMan(TDBBaseMan* Manager) {
  // Checked before anything changes, so a null pointer leaves the earlier binding as it was.
  if (!Manager) throw ELWDocError("tLWDoc: no database manager");
  fDB = Manager;
  fInsertQuery = TDSRef();
  PrepareInsert(*Manager);
}

// Empties the document for reuse; the manager, the prepared query and its name stay, so SetDBMan
// need not be called again.
void tLWDoc::Clear() {
  fIdTxt.clear();
  fStr2.clear();
  fDirection = -1;
  fParentId = 0;
  fICType = 0;
  fAbout.clear();
  fDtCor = Now();
  // Date-times count in days, so this is 30 days ahead, a provisional deadline that the next
  // SetDocType or SetService replaces.
  fDtEnd = Now() + 30.0;
  fRegDate = Now();
  fDocTypeId = fClassId = fRegIndexId = fDestId = fExecId = 0;
  fFlName.clear();
  fBid = 0;
  fServiceId = 0;
  fHow = 0;
  fStr1.clear();
  fLoadedStr2.clear();
  fExtId.clear();
  fFNum.clear();
  fPrice = 0;
  fCadNum.clear();
  fPD = fSID = 0;
  fFlags = kNoFlags;
  for (std::string& extra : fExtra) extra.clear();
  fZoneId = 0;
  fGUID.clear();
  fPlugId = fSubDId = 0;
  fUpdateFlag = fWithClose = false;
  fCors.clear();
  fPrefixId = 0;
  fDocId = 0;
  fAllowIncomplete = false;
  fTxtType.clear();
  fExpress = -1;
  fEndUser = 0;
  // The cached classifier texts belong to the old row; kept, they would be returned for the next
  // one.
  fTexts.reset();
  fTag = 0;
  fDtEndSet = false;
  fRegDateSet = false;
}

}  // namespace keltrix
