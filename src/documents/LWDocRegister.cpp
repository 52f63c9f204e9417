// Registration of a registry document: the checks, the numbering kind, the
// prepared INSERT_NEW_DOC query with its deadlock retry, the follow-up
// update and the further correspondents, and the computed deadline.
#include "documents/DocDates.h"
#include "documents/DocText.h"
#include "documents/LWDoc.h"
#include "documents/WDfunc.h"
#include "foundation/Savepoint.h"
#include "platform/db/IBError.h"
#include "platform/os/Clock.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

// Registers a document by running a stored procedure through a prepared query, then completes the
// new row with what the procedure does not take. InsertNewDoc leads: it checks the data, settles
// the numbering kind, binds the parameters and has ExecuteInsert commit the row, retrying on
// deadlock. FollowUp then updates the row and adds the further correspondents. PrepareInsert must
// have built fInsertQuery beforehand, since a registration only reuses it. CalcDtEnd works
// separately, deriving a deadline from the service or document type.
const char kInsertProc[] = "INSERT_NEW_DOC";
const char kFollowUpQuery[] = "wq";
const char kAttemptSavepoint[] = "LWDOC_INSERT";
constexpr int kMaxRetries = 20;  // 21 attempts in all
constexpr unsigned kRetryPauseMs = 100;
// 30.12.1970 00:00: dates up to it count as no date.
constexpr TDateTime kNoDateLimit = 25932.0;

// Recognised by the message text in any letter case, so it covers both exceptions thrown by the
// query and the EDatabaseError that ExecuteInsert makes from fLastError.
bool IsDeadlock(const std::exception& Failure) {
  return UpperCaseAscii(Failure.what()).find("DEADLOCK") != std::string::npos;
}

bool IsInput(const TParam& Param) {
  return Param.ParamType() == ptInput || Param.ParamType() == ptInputOutput;
}

}  // namespace

bool tLWDoc::CanInsert() {
  const std::unique_ptr<TParams> params = DB().GetProcParams(kInsertProc);
  return params && params->Count() > 0;
}

// Returns 0 or the negative code of the first rule broken, so the order of the tests decides what
// is reported. In strict mode 10, with no index, link text or class, the result is -3; once an
// index is given it becomes -2. Code -6 stands for two cases: a link text without a parent, and a
// missing prefix in modes 13 and 14.
std::int32_t tLWDoc::CheckDoc() {
  const TNumberingMode mode = NumberingMode;
  if (fUserId < 0) return -100;
  if (!fAllowIncomplete && fDocTypeId == 0) return -1;
  if (!fStr2.empty() && fParentId == 0) return -6;
  if (fStrictCheck) {
    const bool indexMode =
        mode == 2 || mode == 4 || mode == 6 || mode == 7 || mode == 8 || mode == 10 || mode == 14;
    if (fRegIndexId == 0 && fStr2.empty() && indexMode) return -3;
    if (fClassId == 0 && mode == 10) return -2;
    if (fPrefixId <= 0 && (mode == 13 || mode == 14)) return -6;
  }
  if (!fAllowIncomplete && fDestId == 0) return -4;
  if (!fAllowIncomplete && fExecId == 0) return -5;
  return 0;
}

// Must run before BindInsertParams, which sends fHow and uses it to decide whether the number text
// goes along. A number text given by the caller leads to kind 4, one of the two kinds that send
// it.
void tLWDoc::ResolveHow() {
  if (fHowSet && fHow > 0) return;
  if (fHow < 0) {
    fHow = 0;
  } else if (!fIdTxt.empty()) {
    fHow = 4;
  } else {
    // A parent without a link text does not count as a link: parent 12 with an empty fStr2 passes
    // 0, and with a text it passes 12.
    const std::int32_t linked = fStr2.empty() && fParentId > 0 ? 0 : fParentId;
    fHow = NumberingKind(fRegIndexId, fServiceId, linked);
  }
}

// Builds the call from the procedure's own parameter list; inputs A and B give "select * from
// INSERT_NEW_DOC( :A,:B)". It returns quietly when it cannot do so, and InsertNewDoc finds out by
// testing Alive.
void tLWDoc::PrepareInsert(TDBBaseMan& Manager) {
  const std::unique_ptr<TParams> procParams = Manager.GetProcParams(kInsertProc);
  if (!procParams) return;
  std::string refs;
  for (int i = 0; i < procParams->Count(); ++i) {
    const TParam& param = (*procParams)[i];
    if (!IsInput(param)) continue;
    if (!refs.empty()) refs += ",";
    refs += ":" + param.Name();
  }
  if (refs.empty()) return;
  Manager.GetDS(fQueryName, std::string("select * from ") + kInsertProc + "( " + refs + ")", false,
                false);
  fInsertQuery = Manager.GetDSRef(fQueryName);
  if (!fInsertQuery.Alive()) return;
  TParams& queryParams = fInsertQuery.Params();
  // Types are copied by name, because the query's parameters need not have the same positions as
  // the procedure's, whose list may hold outputs too.
  for (int i = 0; i < queryParams.Count(); ++i)
    if (const TParam* source = procParams->FindParam(queryParams[i].Name()))
      queryParams[i].SetDataType(source->DataType());
}

void tLWDoc::BindInsertParams(TParams& Params) const {
  // The query is reused from one registration to the next, so old values are wiped first. Whatever
  // is not set below goes as null, such as D_FROM when there is no correspondent.
  for (int i = 0; i < Params.Count(); ++i) {
    Params[i].Clear();
    Params[i].SetBound(true);
  }
  Params.ParamByName("PARENTID").SetAsInteger(fParentId);
  Params.ParamByName("WAIT_STATUS").SetAsString("F");
  Params.ParamByName("ICTYPE").SetAsInteger(fICType);
  // Other kinds send an empty number even if fIdTxt holds one.
  Params.ParamByName("D_IDTXT").SetAsString(fHow == 4 || fHow == 12 ? fIdTxt : std::string());
  Params.ParamByName("D_ABOUT").SetAsString(fAbout);
  Params.ParamByName("D_Direction").SetAsInteger(fDirection);
  if (!fCors.empty()) Params.ParamByName("D_FROM").SetAsInteger(fCors.front().second);
  Params.ParamByName("D_DTCOR").SetAsDateTime(fDtCor);
  Params.ParamByName("D_DTEND").SetAsDateTime(fDtEnd);
  Params.ParamByName("D_TYPE").SetAsInteger(fDocTypeId);
  Params.ParamByName("D_CLASS").SetAsInteger(fClassId);
  Params.ParamByName("D_REGID").SetAsInteger(fRegIndexId);
  Params.ParamByName("D_DEST").SetAsInteger(fDestId);
  Params.ParamByName("D_EXEC").SetAsInteger(fExecId);
  Params.ParamByName("D_FLNAME").SetAsString("");
  Params.ParamByName("D_BLOB").SetAsInteger(0);
  Params.ParamByName("D_SERVICE").SetAsInteger(fServiceId);
  Params.ParamByName("D_HOW").SetAsInteger(fHow);
  Params.ParamByName("D_REQ").SetAsInteger(fUserId);
  Params.ParamByName("D_STR1").SetAsString(fStr1);
  Params.ParamByName("D_STR2").SetAsString(fStr2);
  Params.ParamByName("D_EXTID").SetAsString(fExtId);
  Params.ParamByName("D_FNUM").SetAsString(fFNum);
  Params.ParamByName("D_PRICE").SetAsFloat(fPrice);
  Params.ParamByName("D_CADNUM").SetAsString(fCadNum);
  Params.ParamByName("D_PREFIX").SetAsInteger(fPrefixId);
  Params.ParamByName("CompDesc").SetAsInteger(fCompDesc);
}

// Leaves the query open on the procedure's row, from which InsertNewDoc reads the id and number. A
// failure other than a deadlock passes through with its own type.
void tLWDoc::ExecuteInsert(TDBBaseMan& DB) {
  for (int retries = 0;; ++retries) {
    DB.StartTransaction();
    try {
      // A failed attempt takes back only its own work: the caller's earlier
      // pending statements stay in the transaction.
      TSavepoint attempt(DB, kAttemptSavepoint);
      TDataSet& query = fInsertQuery.DataSet();
      query.Close();
      query.Open();  // the procedure runs as its row is fetched
      // A commit that reports failure becomes an exception, so a deadlock found at commit is
      // retried like one found while fetching.
      if (!DB.Commit(true)) throw EDatabaseError(DB.fLastError);
      attempt.Release();
      return;
    } catch (const std::exception& e) {
      if (!IsDeadlock(e)) throw;
      // The savepoint object is destroyed before this handler is entered, so the pause begins
      // after the attempt's cleanup. If every attempt deadlocks, the 21 pauses of 100 ms add up to
      // 2.1 seconds.
      fPause(kRetryPauseMs);
      if (retries == kMaxRetries) {
        static const std::string text = Utf8ToCp1251("Грешка при запис на документ");
        throw ELWDocError(text + " -- Deadlock -20");
      }
    }
  }
}

// Mode 12 excuses a missing destination and executor, but not a missing type or correspondent.
// With one correspondent, type 3 and destination 0, the result is false in mode 12 and true in any
// other.
bool tLWDoc::LacksData() const {
  const bool mode12 = NumberingMode == 12;
  return fCors.empty() || fDocTypeId <= 0 || (fDestId <= 0 && !mode12) || (fExecId <= 0 && !mode12);
}

void tLWDoc::FollowUp(TDBBaseMan& DB, std::int32_t DocId) {
  TUpdateList columns;
  if (fAllowIncomplete && LacksData()) columns.Set("Doc_str2", ftString, "--[ForFill]--");
  columns.Append(BuildUpdateSet(fWithClose));
  if (!columns.Empty()) {
    TParams params;
    const std::string sql = columns.Statement(DB, "documents", {{"doc_id", DocId}}, params);
    DB.ExecSQLParams(kFollowUpQuery, sql, params);
  }
  // Starts at 1 because entry 0 was already sent as D_FROM. Three correspondents give two rows,
  // and an id listed twice is inserted twice.
  for (std::size_t i = 1; i < fCors.size(); ++i) {
    TParams params;
    std::string fields, values;
    DB.AddInsertField(params, "dc_docid", ftInteger, std::int64_t{DocId}, fields, values);
    DB.AddInsertField(params, "dc_corid", ftInteger, std::int64_t{fCors[i].second}, fields, values);
    DB.ExecSQLParams(kFollowUpQuery, "insert into DocCor (" + fields + ") values (" + values + ")",
                     params);
  }
}

// The steps depend on each other: the kind is resolved only for data that passed CheckDoc, and
// binding needs the resolved kind. The procedure's id is returned as it came, even when it is 0 or
// less and the follow-up was skipped.
std::int32_t tLWDoc::InsertNewDoc(bool Notify) {
  TDBBaseMan& db = DB();
  if (!CanInsert()) throw ELWDocError(Utf8ToCp1251("Не може да се записват нови документи"));
  const std::int32_t code = CheckDoc();
  if (code < 0)
    throw ELWDocError(Utf8ToCp1251("Липсват задължителни данни за документ") + " : [" +
                      std::to_string(code) + "]");
  ResolveHow();
  if (!fInsertQuery.Alive()) throw ELWDocError(Utf8ToCp1251("LWDoc : Липсва insert_new-doc !!!"));
  BindInsertParams(fInsertQuery.Params());
  ExecuteInsert(db);

  TDataSet& row = fInsertQuery.DataSet();
  const auto docId = static_cast<std::int32_t>(row.FieldByName("DocId").AsInteger());
  const std::string idTxt = row.FieldByName("idtxt").AsString();
  if (docId > 0) {
    try {
      // fIdTxt still holds the caller's number here and is replaced only afterwards, because
      // BuildUpdateSet may write it to the row.
      FollowUp(db, docId);
    } catch (const std::exception& e) {
      // The row is committed: the caller must learn which document it is.
      fIdTxt = idTxt;
      throw ELWDocRegistered(e.what(), docId, idTxt);
    }
  }
  fIdTxt = idTxt;
  if (Notify && OnDocSaved) OnDocSaved(docId, !fIdTxt.empty());
  return docId;
}

// Lists mostly columns whose field differs from its empty value, so that unset fields do not
// overwrite what the row already has. It is not const: it may replace fRegDate.
TUpdateList tLWDoc::BuildUpdateSet(bool WithClose) {
  TUpdateList list;
  if (fPlugId != 0) list.Set("Doc_plugId", ftInteger, std::int64_t{fPlugId});
  if (!fGUID.empty()) list.Set("Doc_GUID", ftString, fGUID);
  if (fSID != 0) list.Set("DOC_SID", ftInteger, std::int64_t{fSID});
  if (fFlags != kNoFlags) list.Set("DOC_flags", ftString, fFlags);
  if (fSubDId != 0) list.Set("DOC_SUBD", ftInteger, std::int64_t{fSubDId});
  if (fPD != 0) list.Set("Doc_PD", ftInteger, std::int64_t{fPD});
  if (!fFNum.empty()) list.Set("Doc_FNUM", ftString, TrimBlanks(fFNum));
  if (!fCadNum.empty()) list.Set("Doc_CadNum", ftString, TrimBlanks(fCadNum));
  if (!TrimBlanks(fFlName).empty())
    list.Set("Doc_FlName", ftString, "XMLAutoImport - " + Utf8ToCp1251("Документът е приключен"));
  if (fExpress >= 0) list.Set("doc_express", ftInteger, std::int64_t{fExpress});
  if (!fStr1.empty()) list.Set("doc_str1", ftString, fStr1);
  if (fZoneId > 0) list.Set("Doc_Zone", ftInteger, std::int64_t{fZoneId});
  if (fRegDateSet) {
    // A missing registration date falls back to the correspondence date, then to the present: with
    // fRegDate 0 and fDtCor 45000 it becomes 45000. It is stored in the field so that RegDate()
    // and the mode 12 branch below see the same date.
    if (fRegDate < kNoDateLimit) fRegDate = fDtCor > kNoDateLimit ? fDtCor : Now();
    list.Set("doc_dtzav", ftDateTime, TVarDateTime{ToMinute(fRegDate)});
  }
  if (WithClose && !fIdTxt.empty()) list.Set("doc_idtxt", ftString, fIdTxt.substr(0, 25));
  if (WithClose && fDtClose > kNoDateLimit) {
    list.Set("Doc_DTClose", ftDateTime, TVarDateTime{DateOnly(fDtClose)});
    list.Set("Doc_endUser", ftInteger, std::int64_t{0});
    // Computed by the server from the stored value, 11 becoming 1, so applying it twice would
    // subtract 20.
    list.SetExpression("Doc_Ictype", "Doc_Ictype - 10");
  }
  if (NumberingMode == 12) {
    list.Set("doc_idtxt", ftString, fIdTxt);
    // A date of 0 would overwrite the registration date with 30.12.1899.
    if (fRegDate > kNoDateLimit)
      list.Set("doc_dtzav", ftDateTime, TVarDateTime{DateOnly(fRegDate)});
  }
  return list;
}

// The service's term takes precedence over the document type's, and only a null passes the choice
// on; a term of 0 still counts. If service_term is null and doct_term is 14, the deadline is today
// plus WorkTermDays(14, today). Without a usable result or term it is today plus 30 days.
TDateTime tLWDoc::CalcDtEnd(std::int32_t DocTypeId, std::int32_t ServiceId) {
  TDBBaseMan& db = DB();
  const TDateTime today = DateOnly(Now());
  TParams params;
  std::string service, docType;
  db.BuildCondition(params, "service_id", ftInteger, std::int64_t{ServiceId}, 2, service);
  db.BuildCondition(params, "doct_id", ftInteger, std::int64_t{DocTypeId}, 2, docType);
  TDataSet* ds =
      db.OpenDSWithParams("wq",
                          "select service_term, doct_term from doctype_nom, services where " +
                              service + " and " + docType,
                          params, false);
  if (!ds || !ds->Active()) return today + 30;
  for (const char* column : {"service_term", "doct_term"}) {
    const TField& term = ds->FieldByName(column);
    if (!term.IsNull())
      return today + WorkTermDays(static_cast<std::int32_t>(term.AsInteger()), today);
  }
  return today + 30;
}

}  // namespace keltrix
