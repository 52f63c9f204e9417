// Completion and saving of a document row that exists already.
#include "documents/DocDates.h"
#include "documents/LWDoc.h"
#include "foundation/Savepoint.h"
#include "foundation/strAndcode.h"
#include "platform/db/IBError.h"
#include "platform/os/Clock.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

const char kSetNewDoc[] = "SET_NEW_DOC";
// The doc_bid read in RegistrationColumns and the update in CompleteRegistration both run under
// this name, so the query is freed only in CompleteRegistration, after its last use.
const char kCompletionQuery[] = "wqinsdoc";
const char kCompletionSavepoint[] = "LWDOC_COMPLETE";

}  // namespace

// Builds the SET list that CompleteRegistration writes ahead of the procedure call. It always
// holds doc_old_our and doc_how, so the SET part is never empty; doc_ictype and doc_str2 join only
// when fICType is positive and fStr2 is not empty, and otherwise keep their stored values.
TUpdateList tLWDoc::RegistrationColumns() {
  TUpdateList columns;
  columns.Set("doc_old_our", ftInteger, std::int64_t{fParentId});
  columns.Set("doc_how", ftInteger, std::int64_t{fDirection});
  if (fICType > 0) {
    TDataSet& row =
        OpenByIdOrRaise(kCompletionQuery, "select doc_bid from documents", "doc_id", fDocId);
    // The shift changes the member as well as the column, so a later SaveDoc writes the shifted
    // value too. The upper bound lets it happen only once: with a positive doc_bid, 5 becomes 27,
    // and a second pass leaves 27 alone because it is above 22.
    if (row.FieldByName("doc_bid").AsInteger() > 0 && fICType <= 22) fICType += 22;
    columns.Set("doc_ictype", ftInteger, std::int64_t{fICType});
  }
  if (!fStr2.empty()) columns.Set("doc_str2", ftString, fStr2);
  return columns;
}

void tLWDoc::CompleteRegistration(TDBBaseMan& DB, const TUpdateList& Columns, TParams& SetNewDoc) {
  DB.StartTransaction();
  try {
    // Declared inside the try block, so after a throw its destructor has already run when the
    // handler frees the query.
    TSavepoint step(DB, kCompletionSavepoint);
    TParams params;
    // The update goes first, in the same transaction, so that SET_NEW_DOC works on a row that
    // already carries the new column values.
    if (!DB.ExecSQLParams(kCompletionQuery,
                          Columns.Statement(DB, "documents", {{"doc_id", fDocId}}, params), params))
      throw EDatabaseError(DB.fLastError);
    SetNewDoc.ParamByName("d_id").SetAsInteger(fDocId);
    SetNewDoc.ParamByName("d_idtxt").SetAsString(fIdTxt);
    SetNewDoc.ParamByName("dtend").SetAsDateTime(fDtEnd);
    SetNewDoc.ParamByName("D_Class").SetAsInteger(fClassId);
    SetNewDoc.ParamByName("D_RegId").SetAsInteger(fRegIndexId);
    SetNewDoc.ParamByName("D_Type").SetAsInteger(fDocTypeId);
    SetNewDoc.ParamByName("D_Service").SetAsInteger(fServiceId);
    SetNewDoc.ParamByName("D_prefix").SetAsInteger(fPrefixId);
    SetNewDoc.ParamByName("D_how").SetAsInteger(fHow);
    SetNewDoc.ParamByName("UserID").SetAsInteger(fUserId);
    SetNewDoc.ParamByName("Compdesc").SetAsInteger(fCompDesc);
    if (!DB.ExecProc(kSetNewDoc, SetNewDoc)) throw EDatabaseError(DB.fLastError);
    DB.FreeDS(kCompletionQuery);
    // Ends the transaction and closes the connection; the next statement
    // connects again.
    if (!DB.Commit(false)) throw EDatabaseError(DB.fLastError);
    // Reached only after a successful commit; on a throw above, step is destroyed unreleased.
    step.Release();
  } catch (...) {
    DB.FreeDS(kCompletionQuery);
    throw;
  }
}

std::string tLWDoc::SaveRegDoc() {
  TDBBaseMan& db = DB();
  // Fetched before anything is written: when the set is missing or empty, the error leaves both
  // the row and fICType as they were.
  const std::unique_ptr<TParams> setNewDoc = db.GetProcParams(kSetNewDoc);
  // The manager gives an empty set when it cannot give the procedure's.
  if (!setNewDoc || setNewDoc->Count() == 0)
    throw ELWDocError("SaveRegDoc - onCreatingStoredProc -->except -- e: " + db.fLastError);
  // Commits on its own, so a failure in the second update below does not undo the registration.
  CompleteRegistration(db, RegistrationColumns(), *setNewDoc);

  TUpdateList columns;
  if (!fAbout.empty()) columns.Set("doc_about", ftString, fAbout);
  columns.Set("doc_type", ftInteger, std::int64_t{fDocTypeId});
  columns.Set("Doc_dest", ftInteger, std::int64_t{fDestId});
  columns.Set("doc_exec", ftInteger, std::int64_t{fExecId});
  columns.Set("doc_txttype", ftString, fTxtType);
  // Appended last, so where BuildUpdateSet names a column already set above, its value wins.
  columns.Append(BuildUpdateSet(fWithClose));
  TParams params;
  db.ExecSQLParams("wq", columns.Statement(db, "documents", {{"doc_id", fDocId}}, params), params);
  if (OnDocSaved) OnDocSaved(fDocId, true);
  return "";
}

std::string tLWDoc::SaveDoc() {
  TDBBaseMan& db = DB();
  // Doc_from is taken from fCors.front(), which is undefined on an empty list. The first entry
  // goes into the document row; the loop from index 1 turns the rest into doccor rows.
  if (fCors.empty()) throw ELWDocError("tLWDoc.SaveDoc: no main correspondent");
  TUpdateList columns;
  columns.Set("doc_str2", ftString, "--[Ready]-- : " + DateToText(Now()));
  if (!fExtId.empty()) columns.Set("doc_extid", ftString, fExtId);
  columns.Set("doc_class", ftInteger, std::int64_t{fClassId});
  if (!fAbout.empty()) columns.Set("doc_about", ftString, fAbout);
  if (fServiceId != 0) columns.Set("doc_service", ftInteger, std::int64_t{fServiceId});
  columns.Set("doc_type", ftInteger, std::int64_t{fDocTypeId});
  columns.Set("Doc_dest", ftInteger, std::int64_t{fDestId});
  columns.Set("doc_exec", ftInteger, std::int64_t{fExecId});
  columns.Set("doc_txttype", ftString, fTxtType);
  columns.Set("Doc_from", ftInteger, std::int64_t{fCors.front().second});
  columns.Set("doc_dtend", ftDateTime, TVarDateTime{DateOnly(fDtEnd)});
  columns.Append(BuildUpdateSet(fWithClose));
  // Set after the append, so fHow and fICType override anything BuildUpdateSet gives for these two
  // columns.
  columns.Set("doc_how", ftInteger, std::int64_t{fHow});
  columns.Set("doc_ictype", ftInteger, std::int64_t{fICType});
  TParams params;
  if (!db.ExecSQLParams("wq", columns.Statement(db, "documents", {{"doc_id", fDocId}}, params),
                        params))
    return Utf8ToCp1251("Грешка") + " - SaveDoc";

  // A link already there (the document was loaded, or saved before) is not
  // added again.
  for (std::size_t i = 1; i < fCors.size(); ++i) {
    TParams link;
    std::string docCond, corCond;
    db.BuildCondition(link, "DC_DocID", ftInteger, std::int64_t{fDocId}, 2, docCond);
    db.BuildCondition(link, "DC_CorID", ftInteger, std::int64_t{fCors[i].second}, 2, corCond);
    // Parameters in a select list need their type spelt out.
    const std::string values = "cast(" + db.fParamPrefix + "prmDC_DocID as integer), cast(" +
                               db.fParamPrefix + "prmDC_CorID as integer)";
    // rdb$database has exactly one row, so the select yields one link or none. With correspondent
    // ids 7, 12, 12, the 7 goes to Doc_from, the first 12 is inserted, and the second finds that
    // link and adds nothing.
    db.ExecSQLParams("wq",
                     "insert into doccor (DC_DocID, DC_CorID) select " + values +
                         " from rdb$database where not exists (select 1 from doccor where " +
                         docCond + " and " + corCond + ")",
                     link);
  }
  if (OnDocSaved) OnDocSaved(fDocId, true);
  return "";
}

}  // namespace keltrix
