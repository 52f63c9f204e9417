// Resolution import: a resolution record becomes one resolution of its
// document through the resolution routines, or several answered ones when
// a long answer text is split, and then gets its further RESOLS columns.
#include <cmath>
#include <exception>
#include <vector>

#include "documents/RZ.h"
#include "documents/UpdateList.h"
#include "foundation/UnitOfWork.h"
#include "foundation/strAndcode.h"
#include "import/ImportXML.h"
#include "platform/os/Clock.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Trim.h"

namespace keltrix {

namespace {

const char kQuery[] = "wq";
// An answer is split into parts of about this many characters.
constexpr std::size_t kAnswerPart = 500;

std::string Trimmed(const std::string& text) { return std::string(Trim(text, kBlankTabLineEnds)); }

// The term in days as the walker reads its integers; 0 when it is absent
// or refused.
int TermOrZero(const std::string& text) {
  if (text.empty()) return 0;  // absent, the usual case: no exception for it
  try {
    return ReadInteger(text);
  } catch (const EXMLDocError&) {
    return 0;
  }
}

// The answer in the parts that answered resolutions carry: up to the first
// blank, "." or ";" from the 500th character on, then pieces of at most 500
// characters. Without such a separator the answer stays whole.
std::vector<std::string> AnswerParts(const std::string& answer) {
  if (answer.size() <= kAnswerPart) return {answer};
  const std::size_t cut = answer.find_first_of(" .;", kAnswerPart - 1);
  if (cut == std::string::npos) return {answer};
  std::vector<std::string> parts{answer.substr(0, cut + 1)};
  for (std::size_t at = cut + 1; at < answer.size(); at += kAnswerPart) parts.push_back(answer.substr(at, kAnswerPart));
  return parts;
}

}  // namespace

int TLWImport::ImportResolution(int DocId, TXMLRecord& Fields) {
  if (!ReadyFor("resolution")) return 0;
  // The walk goes on for an answer document, whose resolutions have no
  // document to belong to.
  if (SkipForAnswer(DocId, "resolution")) return 1;
  std::string task = DoubleQuotes(Trimmed(Fields.Get("ResTaskText")));
  const std::string answer = Trimmed(Fields.Get("ResAnswerText"));
  if (task.empty() && answer.empty()) {
    Log("Resolution of document " + std::to_string(DocId) + " without ResTaskText and ResAnswerText: not created");
    return 0;
  }
  if (task.empty()) task = Utf8ToCp1251("Първоначално насочване");

  // In this order: a lookup may add a resolutor and so fixes its id.
  const auto person = [&](const char* element, int otherwise) {
    const std::string name = Fields.Get(element);
    return name.empty() ? otherwise : nmGetRes(name, fDefaultDestName);
  };
  const int request = person("ResRequest", fRouterResId);
  const int inputBy = person("ResInputBy", request);
  const int executor = person("ResIzpalnitel", fPersonResId);
  const int truePerson = person("ResTruePerson", fRouterResId);

  const TDateTime generated = ParseDateTimeText(Fields.Get("ResDateGeneration"));
  const std::string genText = generated != 0 ? DateTimeToText(generated) : DateToText(Now());
  const std::string answerDate = Fields.Get("ResDateAnswer");
  const TDateTime answered = answerDate.empty() ? 0 : ParseDateTimeText(answerDate);
  const std::string ansText = answered != 0 ? DateTimeToText(answered) : genText;
  int termDays = TermOrZero(Fields.Get("ResDateTerm"));
  if (termDays == 0)
    termDays = static_cast<int>(std::trunc(ParseDateTimeText(ansText) - ParseDateTimeText(genText))) + 1;
  const std::string flName = Fields.Get("ResFlName");

  if (answerDate.empty()) {
    const int resNum = CreateResolution(*fDB, inputBy, "", DocId, request, executor, termDays, task, flName, true,
                                        ParseDateTimeText(genText) + termDays, false, 0);
    if (resNum != 0) WriteResolutionColumns(DocId, resNum, genText, Fields);
    return resNum;
  }
  // Each part of the answer in a resolution of its own, so none of it is lost.
  int resNum = 0;
  for (const std::string& part : AnswerParts(answer)) {
    resNum = CreateAnsweredResolution(*fDB, inputBy, "", DocId, request, executor, termDays, task, flName,
                                      truePerson, DoubleQuotes(part), ParseDateTimeText(ansText), true, "", 0);
    if (resNum == 0) return 0;
    WriteResolutionColumns(DocId, resNum, genText, Fields);
  }
  return resNum;
}

void TLWImport::WriteResolutionColumns(int DocId, int ResNum, const std::string& GenText,
                                       const TXMLRecord& Fields) {
  TUpdateList columns;
  const std::string endDate = Fields.Get("ResDateEnd");
  if (!endDate.empty()) columns.Set("RES_ENDDATE", ftString, endDate);
  const std::string accepted = Fields.Get("ResDateAccepted");
  if (!accepted.empty()) columns.Set("RES_ACCEPTED", ftString, accepted);
  columns.Set("DATA_REQ", ftString, GenText);
  const std::string doc153 = Fields.Get("Res153");
  if (!IsBlank(doc153, kBlankTabLineEnds)) columns.Set("RES_DOC153", ftString, doc153);
  TUnitOfWork unit(*fDB);
  try {
    unit.Start();
    TParams params;
    const std::string sql = columns.Statement(*fDB, "RESOLS", {{"RES_ID", DocId}, {"RES_NUM", ResNum}}, params);
    fDB->ExecSQLParams(kQuery, sql, params);
    unit.Commit();
  } catch (const std::exception& e) {
    // The resolution and its answer are committed already and stay.
    LogUnitFailure(e, DocId, "res_num = " + std::to_string(ResNum));
    unit.Rollback();
  }
}

}  // namespace keltrix
