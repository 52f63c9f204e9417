// Loading a document row that exists already: its fields, correspondents
// and classifier texts, and the main document of a follow-up.
#include "documents/DocText.h"
#include "documents/LWDoc.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

// Fills a document's fields from its stored row and answers further questions about that row with
// queries of their own. LoadDoc copies the columns straight into the fields, then has LoadCors
// append the correspondents; the fDocId it sets first is also the key for LoadCors and
// GetDocTexts. Classifier texts wait until one is asked for and then stay in fTexts. GetMainDoc
// stands apart: it works on the id it is given, answers through its result and two output
// arguments, and changes no field.
std::int32_t IntOf(TDataSet& Row, const char* Column) {
  return static_cast<std::int32_t>(Row.FieldByName(Column).AsInteger());
}

}  // namespace

// Returns false when the row cannot be opened or does not exist; fDocId holds the new id by then,
// while the other fields keep their earlier values. The fields are assigned directly because
// setters such as SetDocType and SetDirection would derive a deadline or a kind over the stored
// one.
bool tLWDoc::LoadDoc(std::int32_t DocId) {
  DB();
  fDocId = DocId;
  TDataSet* ds = OpenById("wq", "select * from documents", "doc_id", DocId);
  if (!ds || ds->Eof()) return false;
  TDataSet& row = *ds;
  fDocTypeId = IntOf(row, "DOC_TYPE");
  fClassId = IntOf(row, "DOC_CLASS");
  fDestId = IntOf(row, "DOC_DEST");
  fExecId = IntOf(row, "DOC_EXEC");
  fDtCor = row.FieldByName("Doc_DTCOR").AsDateTime();
  fParentId = IntOf(row, "DOC_OLD_OUR");
  fRegDate = row.FieldByName("Doc_DTZAV").AsDateTime();
  fDtEnd = row.FieldByName("DOC_DTEND").AsDateTime();
  fDtClose = row.FieldByName("DOC_DTCLOSE").AsDateTime();
  fFlName = row.FieldByName("DOC_FLNAME").AsString();
  fICType = IntOf(row, "DOC_ICTYPE");
  fBid = IntOf(row, "DOC_BID");
  fEndUser = IntOf(row, "DOC_ENDUSER");
  fServiceId = IntOf(row, "DOC_SERVICE");
  fRegIndexId = IntOf(row, "DOC_REGID");
  fExtId = row.FieldByName("DOC_EXTID").AsString();
  fStr1 = row.FieldByName("DOC_STR1").AsString();
  // The stored link text has its own field; fStr2, which CheckDoc tests and a registration sends,
  // is not touched by loading.
  fLoadedStr2 = row.FieldByName("DOC_STR2").AsString();
  fHow = IntOf(row, "DOC_HOW");
  fDirection = fHow;
  // The stored requester stays apart from fUserId, the acting user that a registration sends as
  // D_REQ.
  fReqId = IntOf(row, "DOC_REQ");
  fTxtType = row.FieldByName("DOC_TXTTYPE").AsString();
  fPrice = row.FieldByName("DOC_PRICE").AsFloat();
  fCadNum = row.FieldByName("DOC_CADNUM").AsString();
  fAbout = row.FieldByName("DOC_ABOUT").AsString();
  fIdTxt = row.FieldByName("DOC_IDTXT").AsString();
  fFlags = row.FieldByName("DOC_FLAGS").AsString();
  fSID = IntOf(row, "DOC_SID");
  fSubDId = IntOf(row, "DOC_SUBD");
  fFNum = row.FieldByName("DOC_FNUM").AsString();
  fZoneId = IntOf(row, "DOC_ZONE");
  fGUID = row.FieldByName("DOC_GUID").AsString();
  fPlugId = IntOf(row, "DOC_PLUGID");
  fPrefixId = IntOf(row, "DOC_PREFIX");
  fExpress = IntOf(row, "DOC_EXPRESS");
  fPD = IntOf(row, "DOC_PD");
  // Loaded afresh: a second load must not list every correspondent twice.
  fCors.clear();
  // LoadCors opens its queries under the same name, wq, so it runs only after the last column has
  // been read from row.
  LoadCors();
  return true;
}

// Appends without emptying the list first, so a caller that wants a fresh list clears fCors
// itself, as LoadDoc does. With main correspondent 7 and DocCor rows 9 and 12, the list holds 7,
// 9, 12.
void tLWDoc::LoadCors() {
  TDataSet& main = OpenByIdOrRaise("wq",
                                   "select c.cor_name, d.doc_from from documents d "
                                   "left join coresp c on d.doc_from = c.Cor_Id",
                                   "d.doc_id", fDocId);
  // Without a row, an empty entry still takes index 0, so that no linked correspondent can move
  // into the main one's place.
  if (main.Eof())
    fCors.emplace_back("", 0);
  else
    fCors.emplace_back(main.FieldByName("cor_name").AsString(), IntOf(main, "doc_from"));

  TDataSet& links = OpenByIdOrRaise("wq",
                                    "select c.cor_id, c.cor_name from doccor dc "
                                    "join coresp c on dc.DC_CorID = c.Cor_ID",
                                    "dc.DC_DocID", fDocId);
  for (; !links.Eof(); links.Next())
    fCors.emplace_back(links.FieldByName("cor_name").AsString(), IntOf(links, "cor_id"));
}

// The texts describe the stored row, not classifier ids changed in memory since. The returned
// reference lasts only as long as fTexts keeps its object.
const TDocTXTs& tLWDoc::GetDocTexts() {
  if (fTexts) return *fTexts;
  TDataSet& row = OpenByIdOrRaise(
      "wq",
      "select classt_txt, dest_txt, regind_txt, zn_txt, service_txt, rn.res_txt, rn1.res_txt, "
      "sd_text, pref_txt, rn2.res_txt from documents d "
      "left join doctype_nom on doct_id = d.doc_type "
      "left join classtype_nom on classt_id = d.doc_class "
      "left join destination_nom on dest_id = d.doc_dest "
      "left join regind_nom on regind_id = d.doc_regid "
      "left join zone_nom on zn_id = d.doc_zone "
      "left join services on service_id = d.doc_service "
      "left join resolutors_nom rn on rn.res_id = d.doc_exec "
      "left join resolutors_nom rn1 on rn1.res_id = d.doc_enduser "
      "left join subdev on sd_id = d.doc_subd "
      "left join prefixes on pref_id = d.doc_prefix "
      "left join resolutors_nom rn2 on rn2.res_id = d.doc_req",
      "d.doc_id", fDocId);
  auto texts = std::make_unique<TDocTXTs>();
  // This order must match the select list, because the columns are read by position: res_txt
  // occurs three times, for executor, end user and requester, and a name could not tell them
  // apart.
  std::string* members[] = {&texts->ClassTxt,   &texts->DestTxt,    &texts->RegIndTxt,
                            &texts->ZoneTxt,    &texts->ServiceTxt, &texts->ExecTxt,
                            &texts->EndUserTxt, &texts->SubDTxt,    &texts->PrefixTxt,
                            &texts->ReqTxt};
  if (!row.Eof())
    for (int i = 0; i < 10; ++i) *members[i] = row.Fields(i).AsString();
  // Stored only once complete: if the query or a read throws, fTexts stays empty and the next call
  // tries again.
  fTexts = std::move(texts);
  return *fTexts;
}

std::string tLWDoc::GetClassText() { return GetDocTexts().ClassTxt; }
std::string tLWDoc::GetDestText() { return GetDocTexts().DestTxt; }
std::string tLWDoc::GetEndUserText() { return GetDocTexts().EndUserTxt; }
std::string tLWDoc::GetPrefixText() { return GetDocTexts().PrefixTxt; }
std::string tLWDoc::GetRegIndText() { return GetDocTexts().RegIndTxt; }
std::string tLWDoc::GetReqText() { return GetDocTexts().ReqTxt; }
std::string tLWDoc::GetExecText() { return GetDocTexts().ExecTxt; }
std::string tLWDoc::GetServiceText() { return GetDocTexts().ServiceTxt; }
std::string tLWDoc::GetSubDText() { return GetDocTexts().SubDTxt; }
std::string tLWDoc::GetZoneText() { return GetDocTexts().ZoneTxt; }

// Returns the parent's id for a follow-up and DocId itself otherwise. Closed tells of the document
// asked about, not of its main document. When no row is found, MainText keeps what the caller had
// in it.
std::int32_t tLWDoc::GetMainDoc(std::int32_t DocId, std::string& MainText, bool& Closed) {
  Closed = false;
  if (DocId == 0) {
    MainText.clear();
    return 0;
  }
  TDataSet& row = OpenByIdOrRaise("wqR",
                                  "select d1.doc_idtxt, d1.doc_how, d1.doc_old_our, "
                                  "d2.doc_idtxt as Main_idTxt, d1.doc_dtclose, d1.doc_str2 "
                                  "from documents d1 "
                                  "left join documents d2 on d2.doc_id = d1.doc_old_our",
                                  "d1.doc_id", DocId);
  if (row.Eof()) return DocId;
  Closed = !row.FieldByName("doc_dtclose").IsNull();
  const std::string idTxt = row.FieldByName("doc_idtxt").AsString();
  const std::int32_t parent = IntOf(row, "doc_old_our");
  if (parent <= 0) {
    MainText = idTxt;
    return DocId;
  }
  const std::string mainIdTxt = row.FieldByName("Main_idTxt").AsString();
  static const std::string to = Utf8ToCp1251("Към");
  const TField& str2 = row.FieldByName("doc_str2");
  // For kinds below 2, the document's own number is the answer unless it contains the marker word;
  // only then is the link text consulted.
  if (IntOf(row, "doc_how") >= 2) {
    MainText = mainIdTxt;
  } else if (idTxt.find(to) == std::string::npos) {
    MainText = idTxt;
  } else if (str2.IsNull()) {
    MainText = mainIdTxt;
  } else {
    // A routed follow-up's link text carries the main number from its 15th
    // character on.
    MainText = str2.AsString();
    // The size test matters because substr throws when the start lies beyond the end. A marked
    // text of 20 characters yields its last 6; one of 14 or fewer yields nothing, and the joined
    // main number is used below.
    if (MainText.find("[R>") != std::string::npos)
      MainText = MainText.size() > 14 ? MainText.substr(14, 99) : std::string();
    if (TrimBlanks(MainText).empty()) MainText = mainIdTxt;
  }
  return parent;
}

}  // namespace keltrix
