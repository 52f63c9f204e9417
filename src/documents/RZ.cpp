/*
 * Runs INSERT_NEW_RESOLUTION for a document and, for resolutions that are answered from the start,
 * fills in the answer with a separate update. CreateAnsweredResolution builds on CreateResolution:
 * the insert is committed and the hook called first, and the returned number then serves as part
 * of the key for the RESOLS update. The order matters, since each stage is committed before the
 * next begins and a failed answer does not remove the resolution.
 */
#include "documents/RZ.h"

#include "documents/DocDates.h"
#include "documents/UpdateList.h"
#include "platform/db/IBError.h"

namespace keltrix {

// Checked for null before use and run inside CreateResolution. For an answered resolution it
// therefore fires before the answer is recorded, and an exception from it stops the answer from
// being written.
TResolutionCreatedProc OnResolutionCreated = nullptr;

namespace {

const char kProcName[] = "INSERT_NEW_RESOLUTION";
const char kAnswerQuery[] = "WQ";

std::string ResolutionMark(bool MarkInput, std::int32_t Request, std::int32_t InputBy,
                           const std::string& Name, const std::string& FlName) {
  std::string mark;
  if (MarkInput && Request != InputBy) mark = "I" + Name + "@";
  if (!FlName.empty()) mark += "A" + FlName + "@";
  return mark;
}

// Frees a named query when it goes out of scope.
class TFreeDSOnExit {
 public:
  // Keeps a reference and a bare pointer, so the manager and the name's characters must outlive
  // the guard.
  TFreeDSOnExit(TDBBaseMan& DB, const char* Name) : db_(DB), name_(Name) {}
  // An exception leaving a destructor would end the program, so one from FreeDS is swallowed here.
  ~TFreeDSOnExit() {
    try {
      db_.FreeDS(name_);
    } catch (...) {  // a failure already on its way is the one to report
    }
  }
  TFreeDSOnExit(const TFreeDSOnExit&) = delete;
  TFreeDSOnExit& operator=(const TFreeDSOnExit&) = delete;

 private:
  TDBBaseMan& db_;
  const char* name_;
};

}  // namespace

std::int32_t CreateResolution(TDBBaseMan& DB, std::int32_t InputBy, const std::string& Name,
                              std::int32_t DocId, std::int32_t Request, std::int32_t Pers,
                              double Term, const std::string& Text, const std::string& FlName,
                              bool MarkInput, TDateTime EndDate, bool RaiseOnFail,
                              std::int32_t CompDesc) {
  DB.StartTransaction();
  const std::unique_ptr<TParams> params = DB.GetProcParams(kProcName);
  if (!params) return 0;

  params->ParamByName("R_Id").SetAsInteger(DocId);
  // Zero goes in; the number given to the resolution comes back in Res_Num.
  params->ParamByName("R_num").SetAsInteger(0);
  params->ParamByName("R_request").SetAsInteger(Request);
  params->ParamByName("R_pers").SetAsInteger(Pers);
  params->ParamByName("R_txt").SetAsString(Text);
  params->ParamByName("R_InputBy").SetAsInteger(InputBy);
  params->ParamByName("R_step").SetAsInteger(0);
  params->ParamByName("R_term").SetAsFloat(Term);
  params->ParamByName("R_EndDate").SetAsDateTime(EndDate);
  params->ParamByName("compdesc").SetAsInteger(CompDesc);
  const std::string mark = ResolutionMark(MarkInput, Request, InputBy, Name, FlName);
  if (!mark.empty()) params->ParamByName("R_flName").SetAsString(mark);

  // Stays 0 when the procedure fails without raising, which also keeps the hook from being called.
  std::int32_t result = 0;
  if (DB.ExecProc(kProcName, *params))
    result = static_cast<std::int32_t>(params->ParamByName("Res_Num").AsInteger());
  else if (RaiseOnFail)
    throw EDatabaseError(DB.fLastError);
  DB.Commit(true);
  if (OnResolutionCreated && result > 0) OnResolutionCreated(DB, DocId, result, Request, Pers);
  return result;
}

std::int32_t CreateAnsweredResolution(TDBBaseMan& DB, std::int32_t InputBy, const std::string& Name,
                                      std::int32_t DocId, std::int32_t Request, std::int32_t Pers,
                                      std::int32_t Term, const std::string& Text,
                                      const std::string& FlName, std::int32_t TruePers,
                                      const std::string& AnswerText, TDateTime AnswerDate,
                                      bool MarkInput, const std::string& Codes,
                                      std::int32_t CompDesc) {
  const std::int32_t resNum =
      CreateResolution(DB, InputBy, Name, DocId, Request, Pers, static_cast<double>(Term), Text,
                       FlName, MarkInput, AnswerDate + 1.0, true, CompDesc);
  if (resNum <= 0) return 0;

  TUpdateList answer;
  answer.Set("res_txt", ftString, AnswerText);
  answer.Set("true_pers", ftInteger, std::int64_t{TruePers});
  answer.Set("Data_ans", ftDateTime, TVarDateTime{ToSecond(AnswerDate)});
  // Codes may be shorter than three characters: "A%C" sets res_c1 and res_c3, while "AB" sets
  // res_c1 and res_c2 and leaves res_c3 alone.
  for (std::size_t i = 0; i < 3 && i < Codes.size(); ++i)
    if (Codes[i] != '%')
      answer.Set("res_c" + std::to_string(i + 1), ftString, std::string(1, Codes[i]));
  TParams params;
  // Both keys are needed, because the number identifies a resolution only within its document.
  const std::string sql =
      answer.Statement(DB, "RESOLS", {{"res_id", DocId}, {"res_num", resNum}}, params);

  TFreeDSOnExit freeQuery(DB, kAnswerQuery);
  // Committed at once: the caller goes on with updates of its own and rolls
  // back when one fails, which must not take the answer with it.
  if (!DB.ExecSQLParams(kAnswerQuery, sql, params) || !DB.Commit(true)) return 0;
  return resNum;
}

}  // namespace keltrix
