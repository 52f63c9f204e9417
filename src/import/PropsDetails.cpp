// Property-detail import: a "PropsDetail" record becomes one DOCPROPDETAIL
// row of its non-blank values and its user.
#include <exception>

#include "foundation/UnitOfWork.h"
#include "import/ImportXML.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Trim.h"

namespace keltrix {

// Returns nothing to the caller: a skipped record and a failed insert both let the import go on.
void TLWImport::ImportPropsDetail(int DocId, TXMLRecord& Fields) {
  static const char* const kColumns[][2] = {
      {"Address", "DPD_ADDRESS"},       {"Street", "DPD_STREET"},         {"CadRajon", "DPD_CADRAJON"},
      {"CadProp", "DPD_CADPROP"},       {"CadBuild", "DPD_CADBUILD"},     {"CadObj", "DPD_CADOBJ"},
      {"CadOldRNum", "DPD_CADOLDRNUM"}, {"RegSection", "DPD_REGSECTION"}, {"RegParcel", "DPD_REGPARCEL"},
  };
  if (!ReadyFor("property detail")) return;
  const std::string user(Trim(Fields.Get("User"), kBlankTabLineEnds));
  // A record without its user is no property detail of anyone's.
  if (user.empty() || SkipForAnswer(DocId, "property detail")) return;
  TParams params;
  std::string columns, values;
  // Blank elements are left out of the statement altogether, so an address alone gives three
  // columns: DPD_ADDRESS, DPD_USERID and DPD_DOCID.
  for (const auto& [element, column] : kColumns) {
    const std::string value(Trim(Fields.Get(element), kBlankTabLineEnds));
    if (!value.empty()) fDB->AddInsertField(params, column, ftString, value, columns, values);
  }
  // This lookup may add a resolutor, and does so before the unit below begins, so that unit's
  // rollback does not cover it. A failed lookup gives 0, which is written as the user.
  fDB->AddInsertField(params, "DPD_USERID", ftInteger, std::int64_t{nmGetRes(user, fDefaultDestName)}, columns,
                      values);
  fDB->AddInsertField(params, "DPD_DOCID", ftInteger, std::int64_t{DocId}, columns, values);
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    fDB->ExecSQLParams("wqProps", "Insert into DOCPROPDETAIL (" + columns + ") values (" + values + ")  ", params);
    unit.Commit();
  } catch (const std::exception&) {
    // Rolls back this one row; the log line names the document it belonged to.
    unit.Rollback();
    Log(Utf8ToCp1251("Грешка при въвеждане на данни за имот DocID = ") + std::to_string(DocId));
  }
}

}  // namespace keltrix
