/*
 * Covers the two ways a document enters the workflow: starting the first step of a service, and
 * routing it to its executor. StartFirstStep leaves its row pending and reports failure by a false
 * result and LastErrorText, while CreateInitialRouting commits, along with whatever the caller had
 * pending. Both work on rows prepared in SetUp, addressed by id.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestText.h"
#include "documents/LWDoc.h"
#include "documents_fixture.h"
#include "platform/db/IBError.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Rows;

// Each document from 11 to 13 fails one routing condition: 11 has an executor with no name row, 12
// one with an empty name, and 13 a service that has a path. Service 8 has no path, so 14 and 15
// can be routed.
class Workflow : public test::DocumentsFixture {
 protected:
  void SetUp() override {
    reg_.Isql(
        "insert into resolutors_nom (res_id, res_txt) values (1, '50%s %d Ltd');\n"
        "insert into resolutors_nom (res_id, res_txt) values (2, '');\n"
        "insert into resolutors_nom (res_id, res_txt) values (3, 'Maria');\n"
        "insert into service_path (sp_id, sp_service_id, sp_step, sp_res_id) "
        "values (1, 7, 1, 3);\n"
        "insert into documents (doc_id, doc_exec, doc_service, doc_dtend) values "
        "(10, 3, 0, '2026-04-01 12:30:00');\n"
        "insert into documents (doc_id, doc_exec, doc_service) values (11, 5, 0);\n"
        "insert into documents (doc_id, doc_exec, doc_service) values (12, 2, 0);\n"
        "insert into documents (doc_id, doc_exec, doc_service) values (13, 3, 7);\n"
        "insert into documents (doc_id, doc_exec, doc_service, doc_dtend) values "
        "(14, 1, 8, '2026-05-02 00:00:00');\n"
        "insert into documents (doc_id, doc_exec, doc_service, doc_dtend) values "
        "(15, 3, 8, '2026-05-03 00:00:00');\n"
        "commit;\n");
    doc_.SetDBMan(&Db());
  }
  tLWDoc doc_;
};

TEST_F(Workflow, FirstStepIsStartedAndLeftPending) {
  doc_.SetUser(21, false);
  doc_.SetCompDesc(4);
  EXPECT_TRUE(doc_.StartFirstStep(10, 7));
  EXPECT_EQ(doc_.LastErrorText(), "");
  EXPECT_EQ(Committed("select count(*) from doc_steps"), (Rows{{"0"}}));
  Db().Commit(true);
  // The 3 in ds_res_id comes from the path row for service 7; the user and ds_compdesc come from
  // the object.
  EXPECT_EQ(Committed("select ds_docid, ds_service, ds_step, ds_userid, ds_compdesc, ds_res_id "
                      "from doc_steps"),
            (Rows{{"10", "7", "1", "21", "4", "3"}}));
}

TEST_F(Workflow, FailedFirstStepIsReportedInTheText) {
  PlanFailure("NEXT_STEP", 1, "no workflow");
  EXPECT_FALSE(doc_.StartFirstStep(10, 7));
  const std::string text = doc_.LastErrorText();
  const std::string head = Cp("Грешка при стартиране на първа стъпка от услуга!") + "\r";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // After the fixed sentence and a carriage return comes the database's own error text.
  EXPECT_EQ(text.substr(head.size()), Db().fLastError);
  EXPECT_NE(text.find("no workflow"), std::string::npos);

  Db().fRaiseErrors = true;
  PlanFailure("NEXT_STEP", 1, "again");
  EXPECT_THROW(doc_.StartFirstStep(10, 7), EDatabaseError);
  // When errors are raised, the exception carries the news and the text keeps its earlier value.
  EXPECT_EQ(doc_.LastErrorText(), text);

  Db().fRaiseErrors = false;
  Exec("drop procedure next_step");
  EXPECT_FALSE(doc_.StartFirstStep(10, 7));
  // Without the procedure there is no database error to add, so the sentence stands alone.
  EXPECT_EQ(doc_.LastErrorText(), Cp("Грешка при стартиране на първа стъпка от услуга!"));
}

// The name is inserted by plain replacement, not by a formatting call: "50%s %d Ltd" keeps its own
// percent signs, and a text without %s is stored unchanged.
TEST_F(Workflow, InitialRoutingConditions) {
  const std::string text = Cp("На вниманието на %s - първоначално насочване");
  struct Case {
    const char* what;
    std::int32_t docId;
    std::string text;
    std::int32_t result;
    Rows resolution;  // res_task, res_request, res_inputby, res_pers, res_term, res_enddate,
                      // res_flname
  } cases[] = {
      {"no document", 99, text, 0, {}},
      {"executor without a name row", 11, text, 0, {}},
      {"executor with an empty name", 12, text, 0, {}},
      {"service with a workflow path", 13, text, 0, {}},
      {"routed to the executor",
       10,
       text,
       1,
       {{Cp("На вниманието на Maria - първоначално насочване"), "0", "0", "3", "30",
         "01.04.2026 12:30:00", "<null>"}}},
      {"a name holding '%' is put in as it is",
       14,
       text,
       1,
       {{Cp("На вниманието на 50%s %d Ltd - първоначално насочване"), "0", "0", "1", "30",
         "02.05.2026", "<null>"}}},
      {"a text without the mark stays",
       15,
       "Route %d 100%",
       1,
       {{"Route %d 100%", "0", "0", "3", "30", "03.05.2026", "<null>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(doc_.CreateInitialRouting(c.docId, c.text), c.result);
    // The resolution has the same id as its document. Refused cases must leave no row at all.
    EXPECT_EQ(Committed("select res_task, res_request, res_inputby, res_pers, res_term, "
                        "res_enddate, res_flname from resols where res_id = " +
                        std::to_string(c.docId)),
              c.resolution);
  }
}

TEST_F(Workflow, RoutingCommitsTheCallersPendingWork) {
  ASSERT_TRUE(doc_.StartFirstStep(15, 8));
  ASSERT_EQ(doc_.CreateInitialRouting(15, "x"), 1);
  // The step was pending until the routing committed it, so a caller cannot roll it back
  // afterwards.
  EXPECT_EQ(Committed("select ds_docid from doc_steps"), (Rows{{"15"}}));
}

}  // namespace
}  // namespace keltrix
