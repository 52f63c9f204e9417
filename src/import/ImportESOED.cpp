// Exchange-message documents: the document of one exchange message becomes
// a registry document with the values of its service's preset, linked to
// the earlier document of the same exchange, started on its service's
// workflow, routed, and given the first state of its service's state
// algorithm.
#include <exception>
#include <stdexcept>

#include "documents/LWDoc.h"
#include "documents/statparser.h"
#include "foundation/XSDateTime.h"
#include "foundation/hownum.h"
#include "import/ESOEDMessage.h"
#include "import/ImportXML.h"
#include "platform/os/Clock.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

const char kQuery[] = "wq";
const char kPresetQuery[] = "wqPD";
const char kDocumentQuery[] = "qrInpInfo";

// The preset of a service URI that no preset names.
constexpr int kDefaultPreset = 1;
// An exchange document is incoming, also when it follows an earlier one.
constexpr std::int32_t kIncomingKind = 11;
// The StateLog entry of a document's first state.
constexpr int kFirstStateEntry = 3;

struct ESOEDTexts {
  const std::string noPreset = Utf8ToCp1251("Не е намерен PREDEF запис с УРИ ");
  const std::string byDefault = Utf8ToCp1251(". Завеждане по подразбиране");
  const std::string failed = Utf8ToCp1251("Грешка при завеждане на документ URI ");
  const std::string routing = Utf8ToCp1251("На вниманието на %s - първоначално насочване");
};

const ESOEDTexts& Texts() {
  static const ESOEDTexts texts;
  return texts;
}

const char kPresetSelect[] =
    "select PD_ID, PD_SERVICE, PD_DESTINATION, PD_EXECUTOR, PD_CLASS, PD_REGIND, PD_COUNT, "
    "PD_FLAGS, PD_PREFIX, PD_CLRNAME, PD_DTYPE, PD_TERM, PD_AUTONUMBER, PD_PAYDESTINATION, "
    "PD_PAYEXECUTOR, PD_WEBSERVICE, PD_PREFIXID from PREDEF where ";

// The values a preset gives its documents; 0 for a null column, and for
// every value when there is no preset at all.
struct TPreset {
  std::int32_t Id = 0, Service = 0, Destination = 0, Executor = 0, Class = 0, RegIndex = 0,
               DocType = 0, TermDays = 0, PrefixId = 0;
};

std::int32_t IntColumn(TDataSet& DS, const char* Name) {
  const TField& field = DS.FieldByName(Name);
  return field.IsNull() ? 0 : static_cast<std::int32_t>(field.AsInteger());
}

// Opens SQL on the named query with the one parameter it names.
TDataSet& OpenWith(TDBBaseMan& DB, const char* Query, const std::string& SQL, TFieldType Type,
                   const std::string& Param, TVariant Value) {
  TParams params;
  params.CreateParam(Type, Param, ptInput).SetValue(std::move(Value));
  TDataSet* ds = DB.OpenDSWithParams(Query, SQL, params, false);
  if (!ds) throw std::runtime_error(DB.fLastError);
  return *ds;
}

// The document of an earlier message of the same exchange; 0 when there is
// none or the correlation id is empty.
std::int32_t EarlierDocId(TDBBaseMan& DB, const std::string& CorrelationID) {
  if (CorrelationID.empty()) return 0;
  TDataSet& ds = OpenWith(DB, kQuery,
                          "select DEI_ID from DOCEXTINFO where DEI_ESOEDCORRELATION = :prmDEI_ESOEDCORRELATION",
                          ftString, "prmDEI_ESOEDCORRELATION", CorrelationID);
  return ds.Eof() ? 0 : IntColumn(ds, "DEI_ID");
}

TPreset ReadPreset(TDataSet& DS) {
  TPreset preset;
  if (DS.Eof()) return preset;
  preset.Id = IntColumn(DS, "PD_ID");
  preset.Service = IntColumn(DS, "PD_SERVICE");
  preset.Destination = IntColumn(DS, "PD_DESTINATION");
  preset.Executor = IntColumn(DS, "PD_EXECUTOR");
  preset.Class = IntColumn(DS, "PD_CLASS");
  preset.RegIndex = IntColumn(DS, "PD_REGIND");
  preset.DocType = IntColumn(DS, "PD_DTYPE");
  preset.TermDays = IntColumn(DS, "PD_TERM");
  preset.PrefixId = IntColumn(DS, "PD_PREFIXID");
  return preset;
}

// The preset that names ServiceURI, else the default preset (logged). It
// stays open under its own name.
TPreset FindPreset(TDBBaseMan& DB, const std::string& ServiceURI, const TLWImport& Importer) {
  const std::string select = kPresetSelect;
  TDataSet* row = &OpenWith(DB, kPresetQuery, select + "PD_ESOEDSERVICEURI = :prmPD_ESOEDSERVICEURI",
                            ftString, "prmPD_ESOEDSERVICEURI", ServiceURI);
  if (row->Eof()) {
    Importer.Log(Texts().noPreset + ServiceURI + Texts().byDefault);
    row = &OpenWith(DB, kPresetQuery, select + "PD_ID = :prmPD_ID", ftInteger, "prmPD_ID",
                    std::int64_t{kDefaultPreset});
  }
  return ReadPreset(*row);
}

// The registration values of an exchange document: those of Preset, the
// parent EarlierDocId, the message's date as the correspondent's date, and
// the numbering kind that they give.
void FillFromPreset(tLWDoc& Doc, const TPreset& Preset, std::int32_t EarlierDocId, TDateTime MessageDate) {
  Doc.SetParentId(EarlierDocId);
  Doc.SetUserId(0);
  Doc.SetCompDesc(0);
  Doc.SetPD(Preset.Id);
  Doc.SetDest(Preset.Destination);
  Doc.SetExec(Preset.Executor);
  Doc.SetRegIndex(Preset.RegIndex);
  Doc.SetClass(Preset.Class);
  Doc.SetService(Preset.Service);
  Doc.SetDocType(Preset.DocType);
  Doc.SetRegDate(Now());
  Doc.SetPrefix(Preset.PrefixId);
  Doc.SetDtCor(MessageDate);
  Doc.SetDtEnd(Now() + Preset.TermDays);
  Doc.SetDirection(0);
  Doc.SetExtra4("");
  Doc.SetICType(kIncomingKind);
  Doc.SetHow(NumberingKind(Doc.RegIndexId(), Doc.ServiceId(), EarlierDocId));
}

// What the registered document's row says of its number and its service.
struct TRegisteredRow {
  bool HasIdTxt = false;
  std::string IdTxt;
  std::int32_t Service = 0;
  bool HasStateAlg = false;
  std::int32_t StateAlg = 0;
};

TRegisteredRow ReadRegisteredRow(TDBBaseMan& DB, std::int32_t DocId) {
  TDataSet& ds = OpenWith(
      DB, kDocumentQuery,
      "select Doc_IDTXT, Doc_dtzav, Doc_bid, DocT_IDTID, doc_how, doc_exec, doc_dest, doc_service, "
      "doc_flags, doc_from, Service_IDTID, doc_type, DEI_Flags, DOC_GUID, service_statealg "
      "from documents left join DocExtInfo on DEI_ID = Doc_Id and DEI_Num = 0 "
      "left join doctype_nom on doct_id = Doc_type left join services on service_id = doc_service "
      "where doc_id = :prmdoc_id",
      ftInteger, "prmdoc_id", std::int64_t{DocId});
  TRegisteredRow row;
  if (ds.Eof()) return row;
  const TField& idTxt = ds.FieldByName("Doc_IDTXT");
  row.HasIdTxt = !idTxt.IsNull();
  row.IdTxt = idTxt.AsString();
  row.Service = IntColumn(ds, "doc_service");
  const TField& stateAlg = ds.FieldByName("service_statealg");
  row.HasStateAlg = !stateAlg.IsNull();
  row.StateAlg = IntColumn(ds, "service_statealg");
  return row;
}

bool HasResolution(TDBBaseMan& DB, std::int32_t DocId) {
  TDataSet& ds = OpenWith(DB, kQuery, "select res_num from resols where res_id = :prmres_id", ftInteger,
                          "prmres_id", std::int64_t{DocId});
  return !ds.Eof() && !ds.Fields(0).IsNull();
}

// The first state of state algorithm StateAlg for document DocId: the state
// of the algorithm's row with the lowest step number, else the manual
// change of state.
void RecordFirstState(TDBBaseMan& DB, std::int32_t DocId, std::int32_t StateAlg) {
  tstatparser parser;
  TDataSet& ds = OpenWith(
      DB, kQuery,
      "select g.pndstgr_groupnum, s.pndst_id, g.PNDSTGR_SPUID, g.pndstgr_nextstgrp, "
      "g.pndstgr_stnum, s.pndst_txt, s.pndst_color, s.pndst_icon, g.pndstgr_actionid "
      "from PNDSTGROUPS g left join PNDSTATES s on g.PNDSTGR_STID = s.PNDST_ID "
      "where s.PNDST_GRPFL = 0 and g.PNDSTGR_ALGID = :prmPNDSTGR_ALGID and g.pndstgr_use = 2 "
      "order by g.PNDSTGR_STNUM",
      ftInteger, "prmPNDSTGR_ALGID", std::int64_t{StateAlg});
  parser.Parse(ds);
  if (parser.NameCount() == 0) return;
  TParams row;
  row.CreateParam(ftInteger, "prmSTL_Docid", ptInput).SetAsInteger(DocId);
  row.CreateParam(ftInteger, "prmSTL_Type", ptInput).SetAsInteger(kFirstStateEntry);
  row.CreateParam(ftInteger, "prmSTL_User", ptInput).SetAsInteger(0);
  row.CreateParam(ftInteger, "prmSTL_State", ptInput).SetAsInteger(parser.NameId(0));
  DB.ExecSQLParams(kQuery,
                   "insert into StateLog (STL_Docid, STL_Type, STL_User, STL_State) "
                   "values (:prmSTL_Docid, :prmSTL_Type, :prmSTL_User, :prmSTL_State)",
                   row);
}

}  // namespace

TDataSet* TLWImport::GetDS(const std::string& SQL, bool /*Flag*/) {
  return fDB ? fDB->GetDS(kQuery, SQL, true, false) : nullptr;
}

int TLWImport::ImportESOEDDocument(int CorId, const std::string& /*SubDevName*/, TXMLRecord& Fields,
                                   const std::string& ServiceURI) {
  static const TESOEDMessage noMessage;
  const TESOEDMessage& message = fESOEDMessage ? *fESOEDMessage : noMessage;
  int result = 0;
  try {
    if (!fDB) throw std::runtime_error("no database manager");
    TDBBaseMan& db = *fDB;
    db.StartTransaction();
    const std::int32_t earlierDocId = EarlierDocId(db, Utf16ToCp1251(message.CorrelationID));

    const TPreset preset = FindPreset(db, ServiceURI, *this);

    LoadNumberingMode([this](const std::string& SQL, bool Flag) { return GetDS(SQL, Flag); });
    TDateTime messageDate = ParseXSDateTime(message.MessageDate);
    if (messageDate == 0) messageDate = Now();

    tLWDoc doc;
    doc.SetDBMan(&db);
    FillFromPreset(doc, preset, earlierDocId, messageDate);
    doc.SetAbout(Fields.Get("DocAbout"));
    doc.AddCor("", CorId);

    // A document whose row is committed is never hidden from the host, even
    // when a later statement of its registration or a later step fails.
    std::int32_t docId = 0;
    try {
      docId = doc.InsertNewDoc(false);
    } catch (const ELWDocRegistered& registered) {
      result = registered.DocId();
      fRegisteredDocs.push_back({registered.IdTxt(), registered.DocId()});
      throw;
    }
    if (docId > 0) {
      result = docId;
      fRegisteredDocs.push_back({doc.IdTxt(), docId});
    }

    const TRegisteredRow row = ReadRegisteredRow(db, docId);
    if (docId <= 0) fRegisteredDocs.push_back({row.IdTxt, docId});
    // Read before the first step, which may give the document a resolution.
    const bool hasResolution = HasResolution(db, docId);
    if (row.Service > 0) doc.StartFirstStep(docId, row.Service);
    if (!hasResolution) doc.CreateInitialRouting(docId, Texts().routing);
    if (row.HasIdTxt && row.HasStateAlg) RecordFirstState(db, docId, row.StateAlg);
    db.Commit(true);
  } catch (const std::exception&) {
    Log(Texts().failed + Utf16ToCp1251(message.DocumentURI));
    // Nothing is undone: what was written before the failure is committed
    // and kept, so this road has no TUnitOfWork, which would roll it back.
    try {
      if (fDB) fDB->Commit(true);
    } catch (const std::exception&) {
    }
  }
  return result;
}

}  // namespace keltrix
