// Savepoints through the manager and the TSavepoint guard: a failed step
// takes back only its own work, never the caller's earlier pending work.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dbman_fixture.h"
#include "foundation/Savepoint.h"
#include "platform/db/IBError.h"

namespace keltrix::test {
namespace {

class Savepoints : public DbManFixture {
 protected:
  void SetUp() override {
    DbManFixture::SetUp();
    db_ = Connect();
    db_->fRaiseErrors = true;  // as the importer runs it
  }

  std::int64_t Counter() {
    return db_->GetDS("wq", "select n from t_counter", true, false)->Fields(0).AsInteger();
  }
  std::int64_t Items() {
    return db_->GetDS("wq", "select count(*) from t_items", true, false)->Fields(0).AsInteger();
  }
  void AddItem(int id) {
    TParams params;
    params.CreateParam(ftInteger, "A_ID", ptInput).SetAsInteger(id);
    db_->ExecProc("ADD_ITEM", params);
  }

  std::unique_ptr<TIBXMan> db_;
};

TEST_F(Savepoints, FailedStepUndoesOnlyItsOwnWork) {
  ASSERT_TRUE(db_->ExecSQL("wq", "update t_counter set n = 1"));  // the caller's pending work
  try {
    TSavepoint step(*db_, "REGISTER_DOC");
    AddItem(1);
    AddItem(1);  // the same key: fails
    step.Release();
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    EXPECT_NE(std::string(e.what()).find("PRIMARY or UNIQUE KEY"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Items(), 0);
  ASSERT_TRUE(db_->Commit(true));
  db_.reset();
  auto other = Connect();
  EXPECT_EQ(other->GetDS("wq", "select n from t_counter", true, false)->Fields(0).AsInteger(), 1);
}

TEST_F(Savepoints, ReleasedStepKeepsItsWork) {
  {
    TSavepoint step(*db_, "step");
    AddItem(1);
    step.Release();
    step.Release();
  }
  EXPECT_EQ(Items(), 1);
  EXPECT_FALSE(db_->TransactionForTest().HasSavepoint("STEP"));
}

TEST_F(Savepoints, InnerStepFailingKeepsTheOuterStepsWork) {
  TSavepoint outer(*db_, "OUTER_STEP");
  AddItem(1);
  try {
    TSavepoint inner(*db_, "INNER_STEP");
    AddItem(2);
    throw std::runtime_error("later failure");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Items(), 1);
  outer.Release();
  EXPECT_EQ(Items(), 1);
}

// A retry loop: each attempt rolls back to its savepoint, which stays set.
TEST_F(Savepoints, RollingBackTwiceToOneSavepointIsAllowed) {
  db_->SetSavepoint("ATTEMPT");
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(db_->ExecSQL("wq", "update t_counter set n = n + 10"));
    db_->RollbackToSavepoint("attempt");
    EXPECT_EQ(Counter(), 0);
  }
  db_->ReleaseSavepoint("Attempt");
  EXPECT_FALSE(db_->TransactionForTest().HasSavepoint("ATTEMPT"));
}

// The commit keeps the work and ends the savepoint; the guard then has
// nothing left to undo or release.
TEST_F(Savepoints, CommitEndsTheSavepointAndTheGuardLeavesTheWork) {
  {
    TSavepoint step(*db_, "REGISTER_DOC");
    AddItem(1);
    ASSERT_TRUE(db_->Commit(true));
    EXPECT_FALSE(db_->TransactionForTest().HasSavepoint("REGISTER_DOC"));
  }
  EXPECT_EQ(Items(), 1);
  EXPECT_NO_THROW(db_->RollbackToSavepoint("REGISTER_DOC"));
  EXPECT_NO_THROW(db_->ReleaseSavepoint("REGISTER_DOC"));
  EXPECT_EQ(Items(), 1);
}

TEST_F(Savepoints, SettingConnectsAndStartsTheTransactionWhenNeeded) {
  ASSERT_TRUE(db_->Commit(false));
  ClearLines();
  TSavepoint step(*db_, "STEP");
  EXPECT_TRUE(db_->TransactionForTest().InTransaction());
  EXPECT_EQ(Lines(), (std::vector<std::string>{"IBXMan - > savepoint STEP"}));
  ClearLines();
  step.Release();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"IBXMan - > release savepoint STEP"}));
}

TEST_F(Savepoints, NameThatIsNotAPlainIdentifierIsRefused) {
  for (const char* name : {"", "1st", "a b", "x; commit", "\"Q\"", "step-1",
                           "a_name_of_thirty_two_characters_"}) {
    SCOPED_TRACE(name);
    try {
      db_->SetSavepoint(name);
      FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid savepoint name '") + name + "'");
    }
  }
  EXPECT_NO_THROW(db_->SetSavepoint("a_name_of_thirty_one_characters"));
  EXPECT_NO_THROW(db_->SetSavepoint("Step$2"));
}

// The connection dies under the step: the server has undone the work, the
// guard raises nothing, and the next unit of work reconnects.
TEST_F(Savepoints, GuardOfALostConnectionRaisesNothing) {
  TDataSet* ds = db_->GetDS("id", "select current_connection from rdb$database", true, false);
  TParams id;
  id.CreateParam(ftInteger, "ID", ptInput).SetAsInteger(ds->Fields(0).AsInteger());
  try {
    TSavepoint step(*db_, "STEP");
    AddItem(1);
    auto admin = Connect();
    ASSERT_TRUE(admin->ExecSQLParams("wq", "delete from mon$attachments where mon$attachment_id = :id", id));
    ASSERT_TRUE(admin->Commit(true));
    AddItem(2);
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    EXPECT_TRUE(e.ConnectionLost()) << e.what();
  }
  EXPECT_FALSE(db_->GetDatabase()->Connected());
  EXPECT_EQ(Items(), 0);
}

}  // namespace
}  // namespace keltrix::test
