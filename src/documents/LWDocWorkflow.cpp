// After registration: the first step of the document's service workflow
// and the initial routing resolution.
#include "documents/LWDoc.h"
#include "documents/RZ.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

// Every "%s" of Text replaced by Name; nothing else of either is read as a
// format, and a "%s" inside Name stays as it is.
std::string ReplaceNameMarks(const std::string& Text, const std::string& Name) {
  std::string result;
  std::size_t from = 0;
  for (std::size_t at; (at = Text.find("%s", from)) != std::string::npos; from = at + 2)
    result += Text.substr(from, at - from) + Name;
  return result + Text.substr(from);
}

}  // namespace

bool tLWDoc::StartFirstStep(std::int32_t DocId, std::int32_t ServiceId) {
  TDBBaseMan& db = DB();
  static const std::string failed =
      Utf8ToCp1251("Грешка при стартиране на първа стъпка от услуга!");
  // The manager gives an empty set when it cannot give the procedure's.
  const std::unique_ptr<TParams> params = db.GetProcParams("NEXT_STEP");
  if (!params || params->Count() == 0) {
    fLastErrorText = failed;
    return false;
  }
  params->ParamByName("R_id").SetAsInteger(DocId);
  params->ParamByName("S_serv").SetAsInteger(ServiceId);
  params->ParamByName("S_Num").SetAsInteger(1);
  params->ParamByName("USERID").SetAsInteger(fUserId);
  params->ParamByName("CompDesc").SetAsInteger(fCompDesc);
  const bool done = db.ExecProc("NEXT_STEP", *params);
  if (!done) fLastErrorText = failed + "\r" + db.fLastError;
  return done;
}

std::int32_t tLWDoc::CreateInitialRouting(std::int32_t DocId, const std::string& Text) {
  TDBBaseMan& db = DB();
  TDataSet& row = OpenByIdOrRaise(
      "wq",
      "select d.doc_exec, rn.res_txt, sp.sp_service_id, d.doc_dtend from documents d "
      "left join resolutors_nom rn on rn.res_id = d.doc_exec "
      "left join service_path sp on sp.sp_service_id = d.doc_service",
      "d.doc_id", DocId);
  if (row.Eof()) return 0;
  const std::string name = row.Fields(1).AsString();
  if (name.empty() || !row.Fields(2).IsNull()) return 0;
  const auto exec = static_cast<std::int32_t>(row.Fields(0).AsInteger());
  const TDateTime deadline = row.Fields(3).AsDateTime();
  static const std::string router = Utf8ToCp1251("Маршрутизатор");
  return CreateResolution(db, 0, router, DocId, 0, exec, 30.0, ReplaceNameMarks(Text, name), "",
                          true, deadline, true, 0);
}

}  // namespace keltrix
