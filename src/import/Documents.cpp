// Document import: a walked document becomes a registry document through
// INSERT_NEW_DOC, with its deletion mark, extra information, closing or end
// date and optional columns; an answer document becomes an answer line.
#include <exception>

#include "documents/UpdateList.h"
#include "foundation/UnitOfWork.h"
#include "foundation/strAndcode.h"
#include "import/ImportXML.h"
#include "platform/os/Clock.h"
#include "platform/os/MessageSink.h"
#include "platform/text/Cp1251.h"
#include "platform/text/DateFormat.h"
#include "platform/text/Trim.h"

namespace keltrix {

namespace {

const char kQuery[] = "WQ";

// A deleted document moves to its id + this.
constexpr int kDeletedIdOffset = 999000000;
// INSERT_NEW_DOC runs at most this many times when it meets deadlocks.
constexpr int kMaxDeadlockAttempts = 20;
// Registration numbers are kept to this many characters.
constexpr std::size_t kNumberCut = 21;
// Imported documents may get an end date this many days ahead.
constexpr int kEndDateDays = 30;

struct DocTexts {
  const std::string answerType = Utf8ToCp1251("Резол");
  const std::string defaultType = Utf8ToCp1251("Писмо");
  const std::string towards = Utf8ToCp1251("Към");
  const std::string autoRegistered = Utf8ToCp1251("Автоматично заведен документ от XML");
  const std::string registerFailed = Utf8ToCp1251("Грешка при въвеждане на документ ");
  const std::string markedDeleted = Utf8ToCp1251("Документът е маркиран като изтрит");
  const std::string closed = Utf8ToCp1251("XMLAutoImport - Документът е приключен");
  const std::string columnsFailed = Utf8ToCp1251("Грешка при запис на допълнително данни към документ");
};

const DocTexts& Texts() {
  static const DocTexts texts;
  return texts;
}

// Kinds of documents (ICTYPE); a follow-up document's kind is one more.
constexpr int kIncoming = 11;
// The kinds lie three apart, so a follow-up kind such as 12 or 15 does not meet the next one. An
// internal document stays 17 even with a parent.
constexpr int kOutgoing = 14;
constexpr int kInternal = 17;

// Sets ICTYPE and d_direction in List, which holds PARENTID already, by the
// document's DocInputType: "IN", "OUT" (either case), else internal.
void SetKind(TStrings& List, const std::string& InputType) {
  const std::string type = UpperCaseCp1251(InputType);
  int kind = kInternal, direction = 2;
  if (type == "IN") kind = kIncoming, direction = 0;
  if (type == "OUT") kind = kOutgoing, direction = 1;
  // An absent PARENTID ("[]") counts as a parent.
  if (kind != kInternal && List.Value("PARENTID") != "0") ++kind;
  List.SetValue("ICTYPE", std::to_string(kind));
  List.SetValue("d_direction", std::to_string(direction));
}

// One comma-separated text of the lines; an item with a blank, a control
// character, a comma or a double quote goes in double quotes, its quotes
// doubled.
std::string CommaText(const TStrings& lines) {
  std::string out;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& item = lines[i];
    bool quote = false;
    // The unsigned char keeps CP1251 letters above 0x7F from counting as control characters. The
    // item a "b" comes out as "a ""b""", and an empty item leaves nothing between the commas.
    for (unsigned char c : item) quote = quote || c <= ' ' || c == ',' || c == '"';
    if (i > 0) out += ",";
    if (!quote) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

}  // namespace

// Registers first and refines afterwards: InsertNewDoc commits the document, then MarkDeleted,
// WriteExtraInfo and WriteColumns each work in a transaction of their own. A failure in one of
// them leaves the registered document in place. When the registration itself fails, the result is
// 0 and none of these steps run.
int TLWImport::ImportDocument(int CorId, const std::string& /*SubDevName*/, TXMLRecord& Record) {
  if (!ReadyFor("document")) return 0;
  const std::string docType = Record.Get("DocType");
  // The test finds the text anywhere in the type and minds case. Such a record makes no document
  // row; it goes to fAnswers instead.
  if (docType.find(Texts().answerType) != std::string::npos) {
    Log("Redirected to DocRes : " + docType + " : " + Record.Get("DocNumber"));
    return AddResolutionAnswer(Record);
  }
  Log("Start parsing for : " + docType + " : " + Record.Get("DocNumber"));

  int docId = 0;
  try {
    const std::string number = std::string(Trim(Record.Get("DocNumber"), kBlank)).substr(0, kNumberCut);
    // The trimmed and cut number goes back into the record, so later log lines show the number
    // that NewDocValues receives.
    Record.Set("DocNumber", number);
    // NewDocValues finishes before InsertNewDoc opens a unit, which matters because its lookups
    // end the running transaction. An exception from either leaves docId at 0.
    docId = InsertNewDoc(NewDocValues(CorId, docType, number, Record));
  } catch (const std::exception& e) {
    ShowMessage(Texts().registerFailed + e.what());
  }
  if (docId == 0) {
    Log("Error saving Document No: " + Record.Get("DocNumber") + " -- " + std::to_string(docId));
    return 0;
  }

  // Set before WriteColumns, which reads the date from the record. A date that came with the
  // record is kept.
  if (fCloseOnImport && Record.Get("DocdateClose").empty()) Record.Set("DocdateClose", DateToText(Now()));
  // The move changes the id, so it comes before the steps that write by id: document 120 is then
  // 999000120, and its DocExtInfo row gets that number.
  const bool moved = MarkDeleted(docId, Record);
  WriteExtraInfo(moved ? docId + kDeletedIdOffset : docId, Record);
  return WriteColumns(docId, moved, Record);
}

// Collects the parameters of INSERT_NEW_DOC as name and text pairs. The order counts: SetKind
// reads PARENTID and D_HOW depends on D_IDTXT, so both must be set before. The names must be those
// of the procedure's parameters, since InsertNewDoc looks each one up.
TStrings TLWImport::NewDocValues(int CorId, const std::string& DocType, const std::string& Number,
                                 const TXMLRecord& Record) {
  TStrings list;
  const std::string related = Record.Get("DocRelatedTo");
  if (related.empty()) {
    list.SetValue("PARENTID", "0");
    list.SetValue("D_IDTXT", Number);
  } else if (related[0] == '[') {
    // The id between the brackets; without a closing one there is none.
    const std::size_t close = related.find(']');
    // "[ 123 ]" gives the parent id 123 without a query; "[123" gives 0.
    list.SetValue("PARENTID", close == std::string::npos
                                  ? std::string("0")
                                  : std::string(Trim(related.substr(1, close - 1), kBlank)));
    list.SetValue("D_IDTXT", Number);
  } else {
    // A reference without brackets is looked up by number and, if it has one, date; 0 means that
    // no parent was found. A document without a number that relates to "77/05.03.2024" is named by
    // the text towards followed by "77".
    list.SetValue("PARENTID", std::to_string(FindRelatedDoc(related)));
    list.SetValue("D_IDTXT", Number.empty() ? Texts().towards + BeforeSlash(related) : Number);
  }
  list.SetValue("WAIT_STATUS", "F");
  SetKind(list, Record.Get("DocInputType"));

  const auto id = [](int value) { return std::to_string(value); };
  list.SetValue("D_ABOUT", Record.Get("DocAbout").substr(0, 600));
  list.SetValue("D_FROM", id(CorId == 0 ? 1 : CorId));
  list.SetValue("D_EXTID", Record.Get("DocNumberExternal").substr(0, 30));
  list.SetValue("D_PRICE", Record.Get("DocPrice").substr(0, 12));
  list.SetValue("D_FNUM", Record.Get("DocFNUM").substr(0, 50));
  // Holds the place of D_STR1 until "DocComment" replaces it.
  list.SetValue("D_STR1", Record.Get("DocStr1").substr(0, 150));
  // The first filled one wins: correspondent date, input date, today.
  std::string corDate = Record.Get("DocCorDate");
  if (corDate.empty()) corDate = Record.Get("DocDateInput");
  if (corDate.empty()) corDate = DateToText(Now());
  list.SetValue("D_DTCOR", corDate);
  list.SetValue("D_DTEND", Record.Get("DocDateEnd"));
  list.SetValue("D_TYPE", id(nmGetDocType(DocType.empty() ? Texts().defaultType : DocType)));
  const std::string docClass = Record.Get("DocClass");
  list.SetValue("D_Class", docClass.empty() ? "0" : id(nmGetClass(docClass)));
  const std::string trgSubDev = Record.Get("DocTRGSUBD");
  list.SetValue("D_TRGSUBDEV", trgSubDev.empty() ? "0" : id(SubDevForRow(trgSubDev)));
  const std::string regIndex = Record.Get("DocRegistryIndex");
  // Without an index the list has no D_REGID line, so the parameter stays null after InsertNewDoc
  // has cleared it.
  if (!regIndex.empty()) list.SetValue("D_REGID", id(nmGetRegInd("", regIndex)));
  list.SetValue("D_DEST", id(nmGetDest(Record.Get("DocDestination"))));
  list.SetValue("D_Exec", id(nmGetRes(Record.Get("DocExecutor"), fDefaultDestName)));
  list.SetValue("D_FLNAME", Texts().autoRegistered);
  list.SetValue("D_BLOB", "0");
  const std::string service = Record.Get("DocService");
  list.SetValue("D_SERVICE", service.empty() ? "0" : id(nmGetService(service)));
  list.SetValue("D_HOW", list.Value("D_IDTXT").empty() ? "0" : "4");
  const std::string inputPerson = Record.Get("DocInputPerson");
  list.SetValue("D_REQ", id(inputPerson.empty() ? fRouterResId : nmGetRes(inputPerson, fDefaultDestName)));
  list.SetValue("D_STR1", Record.Get("DocComment"));
  return list;
}

// True only after the move is committed. On a failure the document keeps its id, and the caller
// goes on as with one that was not deleted. The offset is written out in the statement and must
// stay equal to kDeletedIdOffset, which the callers add to reach the moved row.
bool TLWImport::MarkDeleted(int DocId, const TXMLRecord& Record) {
  if (!SameText(Record.Get("DocState"), "Deleted")) return false;
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TParams params;
    params.CreateParam(ftString, "prmDoc_FlName", ptInput).SetAsString(Texts().markedDeleted);
    params.CreateParam(ftInteger, "prmdoc_id", ptInput).SetAsInteger(DocId);
    fDB->ExecSQLParams(kQuery,
                       "update documents set Doc_FlName = :prmDoc_FlName, Doc_DTClose = 'Now', "
                       "Doc_endUser = 0, Doc_id = Doc_id + 999000000 where doc_id = :prmdoc_id",
                       params);
    unit.Commit();
  } catch (const std::exception& e) {
    LogUnitFailure(e, DocId);
    unit.Rollback();
    return false;
  }
  Log(Record.Get("DocNumber") + " " + Texts().markedDeleted + " ");
  return true;
}

// A record without an address history writes nothing here, not even its DocUID. DocId must be the
// id after any move.
void TLWImport::WriteExtraInfo(int DocId, const TXMLRecord& Record) {
  const std::string history = Record.Get("DocAddrHistory");
  if (history.empty()) return;
  // Not a TUnitOfWork: this unit commits also after a failed step, so that
  // the row stays when its BLOB cannot be set.
  try {
    fDB->StartTransaction();
    try {
      TParams row;
      row.CreateParam(ftInteger, "prmDEI_ID", ptInput).SetAsInteger(DocId);
      row.CreateParam(ftInteger, "prmDEI_NUM", ptInput).SetAsInteger(0);
      row.CreateParam(ftString, "prmDEI_Flags", ptInput).SetAsString(std::string(20, 'X'));
      row.CreateParam(ftString, "prmDEI_String", ptInput).SetAsString("Parsing XML");
      fDB->ExecSQLParams(kQuery,
                         "insert into DocExtInfo (DEI_ID, DEI_NUM, DEI_Flags, DEI_String) "
                         "values (:prmDEI_ID, :prmDEI_NUM, :prmDEI_Flags, :prmDEI_String)",
                         row);
      TParams blob;
      blob.CreateParam(ftMemo, "prmDei_BLOB", ptInput)
          .SetAsString("DOC_UID=" + Record.Get("DocUID") + "\r" + "DocAddrHistory=" + history);
      blob.CreateParam(ftInteger, "prmDEI_ID", ptInput).SetAsInteger(DocId);
      blob.CreateParam(ftInteger, "prmDEI_NUM", ptInput).SetAsInteger(0);
      fDB->ExecSQLParams(kQuery,
                         "update DocExtInfo set Dei_BLOB = :prmDei_BLOB "
                         "where DEI_ID = :prmDEI_ID and DEI_NUM = :prmDEI_NUM",
                         blob);
    } catch (const std::exception&) {
      // The rethrow hands the failure to the outer handler, which logs it; the rollback there
      // comes after this commit and no longer touches the row.
      fDB->Commit(true);
      throw;
    }
    fDB->Commit(true);
  } catch (const std::exception& e) {
    LogUnitFailure(e, DocId);
    fDB->Rollback(true);
  }
}

// Runs up to two updates in one unit, so the end date and the other columns are kept or lost
// together. The end date setting goes before closing: with fEndDateIn30Days set, a closing date in
// the record is not written.
int TLWImport::WriteColumns(int DocId, bool Moved, const TXMLRecord& Record) {
  // Looked up first: a lookup commits or rolls back the whole transaction,
  // which must not cut into the unit below.
  const std::string zone = Record.Get("DocZone");
  // A blank zone leaves doc_zone out of the update altogether, while an empty DocSUBD writes 0.
  const int zoneId = IsBlank(zone, kBlank) ? 0 : nmGetZone(zone);
  const std::string subDev = Record.Get("DocSUBD");
  const int subDevId = subDev.empty() ? 0 : SubDevForRow(subDev);
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TUpdateList columns;
    const std::string dateClose = Record.Get("DocdateClose");
    if (fEndDateIn30Days) {
      // On the id as registered: a document just moved gets no end date.
      TParams params;
      // TDateTime counts days, so 1 March gives 31 March.
      params.CreateParam(ftString, "prmdoc_DTEnd", ptInput).SetAsString(DateToText(Now() + kEndDateDays));
      params.CreateParam(ftInteger, "prmdoc_id", ptInput).SetAsInteger(DocId);
      fDB->ExecSQLParams(kQuery, "update documents set doc_DTEnd = :prmdoc_DTEnd where doc_id = :prmdoc_id",
                         params);
    } else if (!dateClose.empty() || fCloseOnImport) {
      columns.Set("Doc_FlName", ftString, Texts().closed);
      columns.Set("Doc_DTClose", ftString, dateClose);
      columns.Set("Doc_endUser", ftInteger, std::int64_t{fRouterResId});
      // Needs the kind of an open document: 11 becomes 1 and 15 becomes 5, and a second run would
      // take off 10 more.
      columns.SetExpression("Doc_Ictype", "Doc_Ictype - 10");
    }
    const std::string dateInput = Record.Get("DocDateInput");
    if (fUseInputDate && !IsBlank(dateInput, kBlank)) columns.Set("doc_dtzav", ftString, dateInput);
    const std::string cadNum = Record.Get("DocCadNum");
    // The column is named once: "DocCadNum" replaces "DocAddNum" in it.
    if (!IsBlank(cadNum, kBlank)) columns.Set("doc_cadnum", ftString, Record.Get("DocAddNum").substr(0, 50));
    if (!IsBlank(zone, kBlank)) columns.Set("doc_zone", ftInteger, std::int64_t{zoneId});
    // Set in each case, so the statement below has at least one column to write.
    columns.Set("doc_subd", ftInteger, std::int64_t{subDevId});
    const std::string doc153 = Record.Get("Doc153");
    if (!IsBlank(doc153, kBlank)) columns.Set("doc_153", ftString, doc153);
    if (!IsBlank(cadNum, kBlank)) columns.Set("DOC_CADNUM", ftString, cadNum);
    // Raised only here because the end date update above goes by the old id. The sum fits an int
    // up to a DocId of 1148483647.
    if (Moved) DocId += kDeletedIdOffset;
    TParams params;
    const std::string sql = columns.Statement(*fDB, "documents", {{"doc_id", DocId}}, params);
    fDB->ExecSQLParams(kQuery, sql, params);
    unit.Commit();
  } catch (const std::exception&) {
    // The document stays registered, as InsertNewDoc committed it earlier; only the updates of
    // this unit are undone.
    unit.Rollback();
    ShowMessage(Texts().columnsFailed);
  }
  return DocId;
}

// Fills the shared parameter set once, after clearing what the previous document left, and uses it
// for each attempt. Each attempt has its own unit, so a rolled back deadlock does not carry over
// into the next run. Returns the DOCID the procedure gave, or 0 after a failure that is no
// deadlock or after the last attempt.
int TLWImport::InsertNewDoc(const TStrings& List) {
  TParams& p = *fDocParams;
  for (int i = 0; i < p.Count(); ++i) p[i].Clear();
  for (int i = 0; i < List.Count(); ++i) p.ParamByName(List.Name(i)).SetAsString(List.ValueFromIndex(i));
  for (int attempts = 0;;) {
    TUnitOfWork unit(*fDB);
    try {
      unit.Start();
      fDB->ExecProc("INSERT_NEW_DOC", p);
      unit.Commit();
      return static_cast<int>(p.ParamByName("DOCID").AsInteger());
    } catch (const std::exception& e) {
      unit.Rollback();
      const std::string fence = "===" + List.Value("D_IDTXT") + "==";
      Log(fence);
      for (const std::string& line : List) Log(line);
      Log(fence);
      // A deadlock is tried again at once; anything else ends here.
      if (UpperCaseCp1251(e.what()).find("DEADLOCK") == std::string::npos) return 0;
      if (++attempts >= kMaxDeadlockAttempts) return 0;
    }
  }
}

// "12/7/05.03.2024" is split at the last slash into the number "12/7" and a date; the query then
// takes documents from 04.03.2024 00:00:00 to 06.03.2024 00:00:00. When the text after the last
// slash is no date, the whole reference is searched as a number.
int TLWImport::FindRelatedDoc(const std::string& Reference) {
  const std::size_t slash = Reference.rfind('/');
  TDateTime date = 0;
  if (slash == std::string::npos || !TryStrToDate(Reference.substr(slash + 1, 999), date))
    return FindDocByNumber(Reference);
  TParams params;
  params.CreateParam(ftString, "prmdoc_idtxt", ptInput).SetAsString(Reference.substr(0, slash));
  params.CreateParam(ftString, "prmFrom", ptInput).SetAsString(DateTimeToText(date - 1));
  params.CreateParam(ftString, "prmTo", ptInput).SetAsString(DateTimeToText(date + 1));
  return SelectDocId(
      "select doc_id from documents where doc_idtxt = :prmdoc_idtxt "
      "and doc_dtzav between :prmFrom and :prmTo",
      params);
}

// When several documents share the number, max picks the highest id.
int TLWImport::FindDocByNumber(const std::string& Number) {
  TParams params;
  params.CreateParam(ftString, "prmdoc_idtxt", ptInput).SetAsString(Number);
  return SelectDocId("select max(doc_id) from documents where doc_idtxt = :prmdoc_idtxt", params);
}

// Gives the first column of the first row. 0 covers a null fDB, an empty result and a failed query
// alike, so callers cannot tell an error from an absent document.
int TLWImport::SelectDocId(const std::string& SQL, const TParams& Params) {
  if (!fDB) return 0;
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TDataSet* ds = fDB->OpenDSWithParams(kQuery, SQL, Params, false);
    const int id = ds->IsEmpty() ? 0 : static_cast<int>(ds->Fields(0).AsInteger());
    unit.Commit();
    return id;
  } catch (const std::exception&) {
    unit.Rollback();
    return 0;
  }
}

int TLWImport::AddResolutionAnswer(TXMLRecord& Record) {
  std::string number = Record.Get("DocNumber");
  if (number.empty()) number = Record.Get("DocRelatedTo");
  // Either failure stops the import: the walker takes 0 as a failed document.
  if (number.empty()) {
    Log("Answer document without DocNumber or DocRelatedTo: not recorded");
    return 0;
  }
  const int id = FindDocByNumber(number);
  if (id == 0) {
    Log("Answer document " + number + ": no document has this number; not recorded");
    return 0;
  }
  try {
    TStrings answer;
    answer.SetValue("ResAnswerText", Record.Get("DocAbout"));
    answer.SetValue("DocID", std::to_string(id));
    answer.SetValue("ResTruePerson", Record.Get("DocInputPerson"));
    answer.SetValue("DocNumber", number);
    // The name and value pairs become one text, so an answer takes one entry in fAnswers;
    // CommaText's quoting keeps commas inside a value apart from the separators.
    fAnswers.Add(CommaText(answer));
    return -(fAnswers.Count() - 1);
  } catch (const std::exception&) {
    return 0;
  }
}

// Without a slash find gives npos, and substr then returns the whole text; "77/05.03.2024" gives
// "77".
std::string TLWImport::BeforeSlash(const std::string& Text) { return Text.substr(0, Text.find('/')); }

}  // namespace keltrix
