// Resolution import driven through the walker against a real sample
// registry: persons, terms and dates, the answer split into resolutions
// with nothing lost, and the further RESOLS columns. The clock stands at
// 10.05.2024 12:00; set-up made resolutors 10000 (person), 10001 (router).
#include "importer_fixture.h"
#include "platform/text/DateTime.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Fields;
using test::Rows;
using test::XmlFields;
using test::XmlItem;

class ResolutionImport : public test::ImporterFixture {
 protected:
  void SetUp() override {
    ImporterFixture::SetUp();
    SetClockForTest(EncodeDate(2024, 5, 10) + 0.5);
    ASSERT_EQ(Init(), "");
  }
};

// A document with the given resolutions; `inner` goes inside each record
// (its attachments).
std::string DocWithResolutions(const std::string& number, const std::vector<Fields>& resolutions,
                               const std::string& inner = "") {
  std::string list = "<Resolutions>";
  for (const Fields& r : resolutions) list += XmlItem(r, inner);
  return "<Doc>" + XmlFields({{"DocNumber", number}}) + list + "</Resolutions></Doc>";
}

TEST_F(ResolutionImport, NumberedPerDocumentWithPersonsLookedUpInOrder) {
  ASSERT_TRUE(Walk(DocWithResolutions("N1", {{{"ResTaskText", "t1"}},
                                             {{"ResTaskText", "t2"},
                                              {"ResRequest", Cp("Петров")},
                                              {"ResInputBy", Cp("Иванов")},
                                              {"ResIzpalnitel", Cp("Георгиев")},
                                              {"ResTruePerson", Cp("Стоянов")}}}) +
                   DocWithResolutions("N2", {{{"ResTaskText", "t3"}}})));
  EXPECT_EQ(Select("select res_id, res_num, res_task, res_request, res_inputby, res_pers, res_flname "
                   "from resols order by res_id, res_num"),
            (Rows{{"1", "1", "t1", "10001", "10001", "10000", "<null>"},
                  {"1", "2", "t2", "10002", "10003", "10004", "I@"},
                  {"2", "1", "t3", "10001", "10001", "10000", "<null>"}}));
  EXPECT_EQ(reg_.Value("select res_txt from resolutors_nom where res_id = 10005"), Cp("Стоянов"));
}

TEST_F(ResolutionImport, AnswerIsSplitIntoResolutionsWithNothingLost) {
  // An answer of `length` letters with a separator at each given position
  // (counted from 1).
  const auto answer = [](std::size_t length, std::vector<std::size_t> separators) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    for (std::size_t p : separators) text[p - 1] = p % 2 ? '.' : ' ';
    return text;
  };
  struct Case {
    std::string answer;
    std::vector<std::size_t> parts;
  } cases[] = {
      {"short \"quoted\" answer", {21}},
      {answer(500, {100}), {500}},
      {answer(501, {500}), {500, 1}},
      {answer(600, {}), {600}},
      {answer(620, {503}), {503, 117}},
      {answer(1600, {510}), {510, 500, 500, 90}},
  };
  std::string docs;
  int n = 0;
  for (const Case& c : cases) {
    docs += DocWithResolutions("A" + std::to_string(++n),
                               {{{"ResTaskText", "task"},
                                 {"ResAnswerText", c.answer},
                                 {"ResDateGeneration", "02.03.2009 10:15"},
                                 {"ResDateAnswer", "05.03.2009"}}},
                               // recorded under the number the handler returns
                               "<ResAttachments><F><FileName>f.pdf</FileName></F></ResAttachments>");
  }
  ASSERT_TRUE(Walk(docs));
  importer_.reset();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const std::string doc = std::to_string(k + 1);
    SCOPED_TRACE(doc);
    const Rows rows = reg_.Select("select res_txt, cast(res_term as integer), data_req, data_ans, true_pers from resols where res_id = " +
                                  doc + " order by res_num");
    ASSERT_EQ(rows.size(), c.parts.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string part = c.answer.substr(at, c.parts[i]);
      at += c.parts[i];
      std::string doubled;
      for (char ch : part) doubled += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      EXPECT_EQ(rows[i], (std::vector<std::string>{doubled, "3", "2009-03-02 10:15:00.0000",
                                                   "2009-03-05 00:00:00.0000", "10001"}))
          << i;
    }
    EXPECT_EQ(at, c.answer.size()) << "every character stored";
    EXPECT_EQ(reg_.Value("select ftps_num from ftp_storage where ftps_id = " + doc),
              std::to_string(c.parts.size()))
        << "the number of the last resolution";
  }
}

TEST_F(ResolutionImport, AnswerWithoutAnswerDateStaysUnstoredInOneResolution) {
  ASSERT_TRUE(Walk(DocWithResolutions("U1", {{{"ResAnswerText", "done"}}}) +
                   DocWithResolutions("U2", {{{"ResTaskText", "t"}, {"ResAnswerText", std::string(1600, 'x') + " y"}}})));
  EXPECT_EQ(Select("select res_id, res_task, res_txt from resols order by res_id, res_num"),
            (Rows{{"1", Cp("Първоначално насочване"), "<null>"}, {"2", "t", "<null>"}}));
}

TEST_F(ResolutionImport, TermDatesAndFurtherColumns) {
  struct Case {
    Fields fields;
    std::vector<std::string> row;  // term, end date, data_req, doc153, accepted
  } cases[] = {
      {{{"ResTaskText", "a"}, {"ResDateTerm", "10"}, {"ResDateGeneration", "02.03.2009 10:15"}},
       {"10", "2009-03-12 10:15:00.0000", "2009-03-02 10:15:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "b"}, {"ResDateTerm", "abc"}, {"ResDateGeneration", "02.03.2009 10:15"},
        {"ResDateAnswer", "05.03.2009"}},
       {"3", "2009-03-06 00:00:00.0000", "2009-03-02 10:15:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "c"}, {"ResDateGeneration", "05.03.2009 12:00"}, {"ResDateAnswer", "04.03.2009"}},
       {"0", "2009-03-05 00:00:00.0000", "2009-03-05 12:00:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "d"}, {"Res153", "   "}},
       {"1", "2024-05-11 00:00:00.0000", "2024-05-10 00:00:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "e"}, {"Res153", " 153 "}, {"ResDateEnd", "20.05.2024"}, {"ResDateAccepted", "11.05.2024 08:30"}},
       {"1", "2024-05-20 00:00:00.0000", "2024-05-10 00:00:00.0000", " 153 ", "2024-05-11 08:30:00.0000"}},
      // The term is read as the walker reads its integers: blanks, tabs and
      // line ends around it, and one sign.
      {{{"ResTaskText", "f"}, {"ResDateTerm", " 10"}},
       {"10", "2024-05-20 00:00:00.0000", "2024-05-10 00:00:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "g"}, {"ResDateTerm", "10\t\r\n"}},
       {"10", "2024-05-20 00:00:00.0000", "2024-05-10 00:00:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "h"}, {"ResDateTerm", "+10"}},
       {"10", "2024-05-20 00:00:00.0000", "2024-05-10 00:00:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "i"}, {"ResDateTerm", "-3"}},
       {"-3", "2024-05-07 00:00:00.0000", "2024-05-10 00:00:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "j"}, {"ResDateTerm", "+-3"}},
       {"1", "2024-05-11 00:00:00.0000", "2024-05-10 00:00:00.0000", "<null>", "<null>"}},
      {{{"ResTaskText", "k"}, {"ResDateTerm", "1 0"}},
       {"1", "2024-05-11 00:00:00.0000", "2024-05-10 00:00:00.0000", "<null>", "<null>"}},
  };
  std::string docs;
  int n = 0;
  for (const Case& c : cases) docs += DocWithResolutions("T" + std::to_string(++n), {c.fields});
  ASSERT_TRUE(Walk(docs));
  const Rows rows =
      Select("select cast(res_term as integer), res_enddate, data_req, res_doc153, res_accepted from resols order by res_id");
  ASSERT_EQ(rows.size(), std::size(cases));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].row) << i;
}

TEST_F(ResolutionImport, FailedColumnUpdateIsLoggedAndKeepsTheAnswer) {
  ASSERT_TRUE(Walk(DocWithResolutions("F1", {{{"ResTaskText", "t"},
                                              {"ResAnswerText", "kept"},
                                              {"ResDateAnswer", "05.03.2009"},
                                              {"ResDateEnd", "garbage"}},
                                             {{"ResTaskText", "next"}}})));
  const auto line = std::find_if(log_.begin(), log_.end(), [](const std::string& l) {
    return l.find(" | doc_id = 1 res_num = 1") != std::string::npos;
  });
  EXPECT_NE(line, log_.end());
  EXPECT_EQ(Select("select res_num, res_txt, data_req from resols order by res_num"),
            (Rows{{"1", "kept", "<null>"}, {"2", "<null>", "2024-05-10 00:00:00.0000"}}));
}

TEST_F(ResolutionImport, RecordWithoutTaskOrAnswerEndsTheImport) {
  EXPECT_FALSE(Walk(DocWithResolutions("E1", {{{"ResFlName", "x"}}}) + DocWithResolutions("E2", {})));
  EXPECT_EQ(Select("select count(*) from resols"), (Rows{{"0"}}));
  EXPECT_EQ(reg_.Value("select count(*) from documents"), "1") << "the second document was not read";
}

}  // namespace
}  // namespace keltrix
