/*
 * Drives CreateResolution and CreateAnsweredResolution against the fixture's database and checks
 * what they leave behind. A typical test calls one of them through Db(), then uses Committed to
 * read the rows back, so return value, stored columns and transaction outcome are checked
 * together. Failures are provoked by PlanFailure, an oversized answer, or a replaced or dropped
 * INSERT_NEW_RESOLUTION procedure. The hook tests also share the global OnResolutionCreated and
 * the hookCalls vector, which must be set up before the call under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/RZ.h"
#include "documents_fixture.h"
#include "platform/db/IBError.h"
#include "platform/text/DateTime.h"

namespace keltrix {
namespace {

using test::Rows;

// Built on first use: the date routines' own constants are not ready while
// other files' globals are initialised.
TDateTime kEndDate() { return EncodeDateTime({2026, 3, 20, 9, 15, 0, 0}); }

class Resolutions : public test::DocumentsFixture {
 protected:
  // OnResolutionCreated is a global that outlives the fixture object; without this reset,
  // RecordHook would go on receiving calls from whichever test runs next.
  void TearDown() override { OnResolutionCreated = nullptr; }

  // Work of the caller left pending in the transaction before the call
  // (a correspondent of its own name: names are unique within a town).
  void PendingWork(int corId) {
    const std::string id = std::to_string(corId);
    // A failed ASSERT_TRUE returns from this helper only, so the calling test carries on. The id
    // is part of the name to keep names distinct: 101 gives 'pending 101'.
    ASSERT_TRUE(Db().ExecSQL("__pending", "insert into coresp (cor_id, cor_name) values (" + id + ", 'pending " +
                                              id + "')"));
  }
  bool PendingCommitted(int corId) {
    return !Committed("select cor_id from coresp where cor_id = " + std::to_string(corId)).empty();
  }
};

// Each case gets a document id of its own, starting at 101, which also serves as the id of its
// pending correspondent. Rows of different cases therefore can't be confused, and each created
// resolution is the first of its document.
TEST_F(Resolutions, MarksCodesFailuresTable) {
  enum Outcome { kCreated, kZero, kRaises };
  // The flag answered picks the function. codes reaches only CreateAnsweredResolution and
  // raiseOnFail only CreateResolution, so either value is ignored by the other kind of case. The
  // input mark depends on request and inputBy differing, not on markInput alone.
  struct Case {
    const char* what;
    bool answered, markInput;
    int request, inputBy;
    std::string name, flName, codes;
    bool planFailure, raiseOnFail;
    Outcome outcome;
    bool pendingCommitted;
    std::string flNameColumn, c1, c2, c3;
  };
  // Committed shows SQL NULL as this text, which keeps an unset column distinct from an empty
  // string.
  const std::string n = "<null>";
  const Case cases[] = {
      {"mark due but requester entered it, no file", false, true, 7, 7, "Ann", "", "", false, false,
       kCreated, true, n, n, n, n},
      {"file only", false, false, 7, 3, "Ann", "F.pdf", "", false, false, kCreated, true, "AF.pdf@",
       n, n, n},
      {"input mark then file", false, true, 7, 3, "Ann", "F.pdf", "", false, false, kCreated, true,
       "IAnn@AF.pdf@", n, n, n},
      {"input mark with an empty name", false, true, 7, 3, "", "", "", false, false, kCreated, true,
       "I@", n, n, n},
      {"no mark asked", false, false, 7, 3, "Ann", "", "", false, false, kCreated, true, n, n, n,
       n},
      {"answered, '%' skips the first code", true, false, 7, 7, "", "", "%b", false, false,
       kCreated, true, n, n, "b", n},
      {"answered, no codes", true, false, 7, 7, "", "", "", false, false, kCreated, true, n, n, n,
       n},
      {"answered, only three codes count", true, false, 7, 7, "", "", "abcd", false, false,
       kCreated, true, n, "a", "b", "c"},
      {"answered, marks as unanswered", true, true, 7, 3, "Ann", "F", "x%z", false, false, kCreated,
       true, "IAnn@AF@", "x", n, "z"},
      {"failure without raising: 0 and committed", false, false, 7, 3, "", "", "", true, false,
       kZero, true, n, n, n, n},
      {"failure raising: nothing committed", false, false, 7, 3, "", "", "", true, true, kRaises,
       false, n, n, n, n},
      {"answered failure always raises", true, false, 7, 3, "", "", "abc", true, false, kRaises,
       false, n, n, n, n},
  };
  int docId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++docId;
    if (c.planFailure) PlanFailure("INSERT_NEW_RESOLUTION", 1, "no resolutions today");
    // Inserted in the caller's transaction before the call, so its fate shows whether the call
    // committed that transaction.
    PendingWork(docId);
    auto run = [&] {
      if (c.answered)
        return CreateAnsweredResolution(Db(), c.inputBy, c.name, docId, c.request, 11, 30, "task",
                                        c.flName, 12, "answer", kEndDate(), c.markInput, c.codes,
                                        0);
      return CreateResolution(Db(), c.inputBy, c.name, docId, c.request, 11, 30.0, "task", c.flName,
                              c.markInput, kEndDate(), c.raiseOnFail, 0);
    };
    if (c.outcome == kRaises) {
      try {
        run();
        ADD_FAILURE() << "no exception";
      } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("no resolutions today"), std::string::npos)
            << e.what();
      }
    } else {
      EXPECT_EQ(run(), c.outcome == kCreated ? 1 : 0);
    }
    // A plain 0 result still commits the caller's pending work; an exception leaves it
    // uncommitted.
    EXPECT_EQ(PendingCommitted(docId), c.pendingCommitted);
    const Rows rows = Committed(
        "select res_flname, res_c1, res_c2, res_c3, res_task, res_request, res_pers, "
        "res_inputby from resols where res_id = " +
        std::to_string(docId));
    if (c.outcome != kCreated) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    // Must be fatal, because rows[0] is read next; it also ends the remaining cases.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{c.flNameColumn, c.c1, c.c2, c.c3, "task",
                                                 std::to_string(c.request), "11",
                                                 std::to_string(c.inputBy)}));
  }
}

TEST_F(Resolutions, EndDateTermAndAnswerDate) {
  const TDateTime answered = EncodeDateTime({2026, 3, 14, 14, 20, 30, 500});
  ASSERT_EQ(CreateResolution(Db(), 0, "", 5, 0, 11, 30.0, "t", "", true, kEndDate(), true, 4), 1);
  ASSERT_EQ(CreateAnsweredResolution(Db(), 0, "", 6, 1, 11, 30, "t", "", 12, "yes", answered, true,
                                     "", 0),
            1);
  // The timestamp text stops at seconds, so milliseconds are extracted separately. Ordering by
  // res_id puts document 5, the unanswered one, in rows[0].
  const Rows rows = Committed(
      "select res_id, res_term, res_enddate, extract(millisecond from res_enddate), data_ans, "
      "extract(millisecond from data_ans), res_txt, true_pers, res_compdesc "
      "from resols order by res_id");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"5", "30", "20.03.2026 09:15:00", "0", "<null>",
                                               "<null>", "<null>", "<null>", "4"}));
  // The deadline is the answer's time one day later, milliseconds kept;
  // the answer itself is kept to the second.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"6", "30", "15.03.2026 14:20:30", "500",
                                               "14.03.2026 14:20:30", "0", "yes", "12", "0"}));
}

// Numbers run within one document: document 1 gets 1 and 2, then document 2 starts again at 1.
TEST_F(Resolutions, NumberedPerDocument) {
  EXPECT_EQ(CreateResolution(Db(), 0, "", 1, 0, 11, 1, "a", "", false, kEndDate(), true, 0), 1);
  EXPECT_EQ(CreateResolution(Db(), 0, "", 1, 0, 11, 1, "b", "", false, kEndDate(), true, 0), 2);
  EXPECT_EQ(CreateResolution(Db(), 0, "", 2, 0, 11, 1, "c", "", false, kEndDate(), true, 0), 1);
}

TEST_F(Resolutions, AnswerSurvivesTheCallersLaterRollback) {
  ASSERT_EQ(CreateAnsweredResolution(Db(), 0, "", 8, 1, 11, 3, "t", "", 12, "done", kEndDate(),
                                     false, "ab", 0),
            1);
  // The caller's own follow-up update fails and it rolls back its unit.
  Db().Rollback(true);
  // The answer and codes are still there after the rollback, so they must have been committed
  // before the call returned.
  EXPECT_EQ(Committed("select res_txt, true_pers, res_c1, res_c2 from resols where res_id = 8"),
            (Rows{{"done", "12", "a", "b"}}));
}

// The resolution is committed before the answer is written. An answer of 8001 characters fails the
// second step, and the call returns 0 although row 9 exists with number 1 and a null text. A
// result of 0 therefore doesn't prove that nothing was stored.
TEST_F(Resolutions, FailedAnswerUpdateKeepsTheResolution) {
  const std::string tooLong(8001, 'x');  // res_txt holds 8000
  EXPECT_EQ(CreateAnsweredResolution(Db(), 0, "", 9, 1, 11, 3, "t", "", 12, tooLong, kEndDate(),
                                     false, "", 0),
            0);
  EXPECT_FALSE(Db().fLastError.empty());
  EXPECT_EQ(Db().FindDS("WQ"), nullptr);
  EXPECT_EQ(Committed("select res_num, res_txt from resols where res_id = 9"),
            (Rows{{"1", "<null>"}}));
}

// Same oversized answer, but with fRaiseErrors set the failure arrives as an exception. The query
// "WQ" must be gone on this path too, and the resolution stays committed.
TEST_F(Resolutions, RaisingManagerFreesTheAnswerQuery) {
  Db().fRaiseErrors = true;
  EXPECT_THROW(CreateAnsweredResolution(Db(), 0, "", 9, 1, 11, 3, "t", "", 12,
                                        std::string(8001, 'x'), kEndDate(), false, "", 0),
               EDatabaseError);
  EXPECT_EQ(Db().FindDS("WQ"), nullptr);
  EXPECT_EQ(Committed("select count(*) from resols where res_id = 9"), (Rows{{"1"}}));
}

// fRaiseErrors wins over the call's own false for raising: the table's equivalent case returns 0
// and commits, while here the call throws and the pending row 500 stays uncommitted.
TEST_F(Resolutions, RaisingManagerFailureCommitsNothing) {
  Db().fRaiseErrors = true;
  PlanFailure("INSERT_NEW_RESOLUTION", 1, "refused");
  PendingWork(500);
  try {
    CreateResolution(Db(), 0, "", 3, 0, 11, 1, "a", "", false, kEndDate(), false, 0);
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(PendingCommitted(500));
}

struct HookCall {
  TDBBaseMan* db;
  std::int32_t docId, resNum, request, pers;
};
// Lives at namespace scope because RecordHook is a free function with no access to the fixture. It
// keeps its contents between tests, so each test that uses it clears it first.
std::vector<HookCall> hookCalls;
void RecordHook(TDBBaseMan& DB, std::int32_t DocId, std::int32_t ResNum, std::int32_t Request,
                std::int32_t Pers) {
  hookCalls.push_back({&DB, DocId, ResNum, Request, Pers});
}

TEST_F(Resolutions, HookSeesEachCreatedResolutionOnce) {
  hookCalls.clear();
  OnResolutionCreated = RecordHook;
  ASSERT_EQ(CreateResolution(Db(), 0, "", 4, 21, 22, 1, "a", "", false, kEndDate(), true, 0), 1);
  // Planned only after the first call has succeeded, so the second one is refused and must not
  // reach the hook. Request 21 and person 22 differ so that swapped arguments would show.
  PlanFailure("INSERT_NEW_RESOLUTION", 1, "refused");
  ASSERT_EQ(CreateResolution(Db(), 0, "", 4, 21, 22, 1, "a", "", false, kEndDate(), false, 0), 0);
  ASSERT_EQ(hookCalls.size(), 1u);
  EXPECT_EQ(hookCalls[0].db, &Db());
  EXPECT_EQ(hookCalls[0].docId, 4);
  EXPECT_EQ(hookCalls[0].resNum, 1);
  EXPECT_EQ(hookCalls[0].request, 21);
  EXPECT_EQ(hookCalls[0].pers, 22);
}

TEST_F(Resolutions, NoNumberFromTheProcedureRecordsNoAnswer) {
  // The replacement reports number 0 without any error and inserts nothing. It keeps the parameter
  // list, since parameters are looked up by name. The terminator is switched to ^ because the body
  // itself contains semicolons.
  reg_.Isql(
      "SET TERM ^ ;\n"
      "ALTER PROCEDURE insert_new_resolution (r_id INTEGER, r_num INTEGER, r_request INTEGER,\n"
      "  r_pers INTEGER, r_txt VARCHAR(8000), r_inputby INTEGER, r_step INTEGER,\n"
      "  r_term DOUBLE PRECISION, r_enddate TIMESTAMP, compdesc INTEGER,\n"
      "  r_flname VARCHAR(1024)) RETURNS (res_num INTEGER)\n"
      "AS BEGIN res_num = 0; END^\n"
      "SET TERM ; ^\n");
  hookCalls.clear();
  OnResolutionCreated = RecordHook;
  EXPECT_EQ(CreateAnsweredResolution(Db(), 0, "", 4, 1, 11, 3, "t", "", 12, "yes", kEndDate(),
                                     false, "abc", 0),
            0);
  EXPECT_EQ(Db().FindDS("WQ"), nullptr);
  EXPECT_TRUE(hookCalls.empty());
}

// With the procedure dropped, the parameter lookup throws even though the call asks for no raising
// and fRaiseErrors isn't set here.
TEST_F(Resolutions, SetWithoutTheProcedureParametersRaises) {
  Exec("drop procedure insert_new_resolution");
  try {
    CreateResolution(Db(), 0, "", 3, 0, 11, 1, "a", "", false, kEndDate(), false, 0);
    ADD_FAILURE() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'R_Id' not found");
  }
}

}  // namespace
}  // namespace keltrix
