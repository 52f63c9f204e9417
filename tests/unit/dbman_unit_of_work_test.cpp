// The unit of work over a real manager: what a commit keeps, what a failure
// and an early return take back, and where a failing rollback goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "dbman_fixture.h"
#include "foundation/UnitOfWork.h"
#include "platform/db/IBError.h"

namespace keltrix::test {
namespace {

// A manager whose rollbacks fail while `refuseRollback` is set, as those
// of a broken connection can; it counts the rollbacks it was asked for.
class RollbackRefusingMan : public TIBXMan {
 public:
  using TIBXMan::TIBXMan;
  void Rollback(bool Retaining) override {
    ++rollbacks;
    if (refuseRollback) throw EDatabaseError("rollback refused");
    TIBXMan::Rollback(Retaining);
  }
  bool refuseRollback = false;
  int rollbacks = 0;
};

class UnitOfWork : public DbManFixture {
 protected:
  void SetUp() override {
    DbManFixture::SetUp();
    db_ = std::make_unique<RollbackRefusingMan>(reg_.path(), "", "");
    db_->fRaiseErrors = true;  // as the importer runs it
  }

  void AddItem(int id) {
    TParams params;
    params.CreateParam(ftInteger, "A_ID", ptInput).SetAsInteger(id);
    db_->ExecProc("ADD_ITEM", params);
  }
  // The items that the manager's transaction sees.
  std::int64_t Items() {
    return db_->GetDS("wq", "select count(*) from t_items", true, false)->Fields(0).AsInteger();
  }
  // The items committed, as another connection sees them.
  std::int64_t CommittedItems() {
    return Connect()->GetDS("wq", "select count(*) from t_items", true, false)->Fields(0).AsInteger();
  }
  // Adds item `id` in a unit that returns before its commit.
  void AddAndReturnEarly(int id) {
    TUnitOfWork unit(*db_);
    unit.Start();
    AddItem(id);
  }

  std::unique_ptr<RollbackRefusingMan> db_;
};

TEST_F(UnitOfWork, CommitKeepsTheWorkAndLeavesNothingToRollBack) {
  {
    TUnitOfWork unit(*db_);
    unit.Start();
    AddItem(1);
    EXPECT_TRUE(unit.Commit());
  }
  EXPECT_EQ(db_->rollbacks, 0);
  EXPECT_EQ(CommittedItems(), 1);
  EXPECT_TRUE(db_->TransactionForTest().InTransaction()) << "committed retaining";
}

TEST_F(UnitOfWork, StartConnectsAfterACommitThatClosedTheConnection) {
  ASSERT_TRUE(db_->Commit(false));
  TUnitOfWork unit(*db_);
  unit.Start();
  EXPECT_TRUE(db_->TransactionForTest().InTransaction());
}

TEST_F(UnitOfWork, FailureRolledBackInTheCatchTakesTheUnitsWorkBack) {
  TUnitOfWork unit(*db_);
  try {
    unit.Start();
    AddItem(1);
    AddItem(1);  // the same key: fails
    unit.Commit();
    FAIL() << "no exception";
  } catch (const EIBError&) {
    unit.Rollback();
  }
  EXPECT_EQ(Items(), 0);
  EXPECT_EQ(db_->rollbacks, 1) << "the destructor rolls back no second time";
}

TEST_F(UnitOfWork, RollbackThatFailsInTheCatchRaisesToTheCaller) {
  try {
    TUnitOfWork unit(*db_);
    try {
      unit.Start();
      AddItem(1);
      throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
      db_->refuseRollback = true;
      unit.Rollback();
    }
    FAIL() << "the rollback's failure did not propagate";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "rollback refused");
  }
  EXPECT_EQ(db_->rollbacks, 1) << "the destructor rolls back no second time";
}

TEST_F(UnitOfWork, EarlyReturnIsRolledBackByTheDestructor) {
  AddAndReturnEarly(1);
  EXPECT_EQ(db_->rollbacks, 1);
  EXPECT_EQ(Items(), 0);
}

TEST_F(UnitOfWork, TravellingFailureWinsOverAFailingRollback) {
  try {
    TUnitOfWork unit(*db_);
    unit.Start();
    db_->refuseRollback = true;
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "step failed");
  }
  EXPECT_EQ(db_->rollbacks, 1);
  const auto lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TUnitOfWork exception : rollback refused"), lines.end());
}

TEST_F(UnitOfWork, UnitThatWasNeverStartedRollsNothingBack) {
  ASSERT_TRUE(db_->ExecSQL("wq", "update t_counter set n = 1"));  // the caller's pending work
  { TUnitOfWork unit(*db_); }
  EXPECT_EQ(db_->rollbacks, 0);
  EXPECT_EQ(db_->GetDS("wq", "select n from t_counter", true, false)->Fields(0).AsInteger(), 1);
}

}  // namespace
}  // namespace keltrix::test
