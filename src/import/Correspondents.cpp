// Correspondent import: the "Corespondents" records of a document become
// CORESP rows through INSERT_NEW_COR, the further ones linked in DocCor.
#include <exception>
#include <stdexcept>

#include "foundation/UnitOfWork.h"
#include "foundation/strAndcode.h"
#include "import/ImportXML.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Trim.h"

namespace keltrix {

namespace {

const char kQuery[] = "wq";

struct CorTexts {
  const std::string missingName = Utf8ToCp1251("Липсващ кореспондент!!!");
  const std::string noTown = Utf8ToCp1251("Неизвестен");
  const std::string defaultTown = Utf8ToCp1251("София");
  const std::string added = Utf8ToCp1251("Коренспондент :");
  const std::string failed = Utf8ToCp1251("Грешка при въвеждане на коренспондент ");
};

// Builds the texts at the first call and keeps them, so the conversions run once.
const CorTexts& Texts() {
  static const CorTexts texts;
  return texts;
}


// The town of a record whose own town is blank: that of correspondent 1.
// Runs outside the unit of work: its failure leaves the handler.
std::string DefaultTown(TDBBaseMan& db) {
  // Two fallbacks apply: no row for correspondent 1 gives noTown, a row with an empty town gives
  // defaultTown.
  TDataSet* ds = db.GetDS(kQuery, "Select COR_CITY from CORESP where COR_ID = 1", true, false);
  const std::string town = ds->IsEmpty() ? Texts().noTown : ds->Fields(0).AsString();
  return town.empty() ? Texts().defaultTown : town;
}

}  // namespace

// Gives the correspondent's id, at least 1; -1 when the import is not ready or the unit fails, and
// 0 when a town must be looked up while fInitialized is false.
int TLWImport::ImportCorrespondent(TXMLRecord& Record) {
  if (!ReadyFor("correspondent")) return -1;
  std::string name = Record.Get("CorespondentName");
  // The cleared name is only the test: "- ." clears to nothing and gets the replacement, while
  // "A-1" is stored as written.
  if (NormalizeName(name).empty()) name = Texts().missingName;
  std::string town = Record.Get("CorespondentTown");
  if (IsBlank(town, kBlank)) {
    if (!fInitialized) return 0;
    town = DefaultTown(*fDB);
  }
  const std::string egn(Trim(Record.Get("CorespondentEGNBULSTAT"), kBlank));
  // Name and address are held outside the try block so that the handler can still log them.
  const std::string address = Record.Get("CorespondentAddress");

  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TParams& p = *fCorParams;
    // The parameters outlive the call, so the values of the previous correspondent have to go
    // first. C_EGN then stays null when the trimmed text is empty.
    for (int i = 0; i < p.Count(); ++i) p[i].Clear();
    // The cuts count bytes, which equal characters in CP1251.
    p.ParamByName("C_name").SetAsString(name.substr(0, 200));
    p.ParamByName("C_city").SetAsString(town.substr(0, 20));
    p.ParamByName("C_addr").SetAsString(address.substr(0, 255));
    p.ParamByName("C_phone").SetAsString(Record.Get("CorespondentTel").substr(0, 15));
    p.ParamByName("C_pcode").SetAsString(Record.Get("CorespondentZipCode").substr(0, 4));
    if (!egn.empty()) p.ParamByName("C_EGN").SetAsString(egn.substr(0, 15));
    p.ParamByName("C_PData").SetAsString(Record.Get("CorespondentPasportInfo").substr(0, 15));
    p.ParamByName("C_Coment").SetAsString("");
    p.ParamByName("FROMLBD").SetAsInteger(0);
    p.ParamByName("C_MOL").SetAsString("");
    p.ParamByName("c_email").SetAsString(Record.Get("CorespondentEmail"));
    fDB->ExecProc("INSERT_NEW_COR", p);
    // A missing id would send the document to correspondent 1 (or none).
    const TParam& corId = p.ParamByName("CorId");
    if (corId.IsNull() || corId.AsInteger() < 1)
      throw std::runtime_error("INSERT_NEW_COR gave no correspondent id");
    const int id = static_cast<int>(corId.AsInteger());
    if (p.ParamByName("foundold").AsInteger() == 0) Log(Texts().added + name + " | " + address);
    unit.Commit();
    return id;
  } catch (const std::exception&) {
    Log(Texts().failed + name + " | " + address);
    unit.Rollback();
    return -1;
  }
}

// The correspondent is committed in its own unit before the link begins. A failed link is logged
// and undone alone, and the caller still gets the id, so the return value does not tell whether
// the DocCor row exists.
int TLWImport::ImportExtraCorrespondent(int DocId, TXMLRecord& Record) {
  const int corId = ImportCorrespondent(Record);
  // No link is tried without a real id; 0 and -1 pass through unchanged.
  if (corId == 0 || corId == -1) return corId;
  if (SkipForAnswer(DocId, "the link of correspondent " + std::to_string(corId))) return corId;
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TParams params;
    params.CreateParam(ftInteger, "prmDC_DocID", ptInput).SetAsInteger(DocId);
    params.CreateParam(ftInteger, "prmDC_CorId", ptInput).SetAsInteger(corId);
    fDB->ExecSQLParams(kQuery, "insert into DocCor (DC_DocID, DC_CorId) values (:prmDC_DocID, :prmDC_CorId)",
                       params);
    unit.Commit();
  } catch (const std::exception& e) {
    LogUnitFailure(e, DocId, "cor_id = " + std::to_string(corId));
    unit.Rollback();
  }
  return corId;
}

}  // namespace keltrix
