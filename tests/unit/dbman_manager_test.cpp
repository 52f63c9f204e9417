// The database manager against a real sample registry: named queries, the
// error convention, procedures, the long transaction and its reconnection,
// lock conflicts between two connections, and the debug-log lines.
#include <gtest/gtest.h>

#include <cstdint>

#include "TestText.h"
#include "dbman_fixture.h"
#include "platform/text/Cp1251.h"
#include "platform/db/IBError.h"

namespace keltrix::test {
namespace {

// Used where only part of a message is fixed and the server words the rest.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Adds nothing to the fixture but a suite name, and serves as the base of RefusedCommit.
class DbMan : public DbManFixture {};

TEST_F(DbMan, NamedQueryIsSharedWithoutRegardToCase) {
  auto db = Connect();
  TDataSet* first = db->GetDS("wq", "select 1 from rdb$database", true, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Fields(0).AsInteger(), 1);
  TDataSet* second = db->GetDS("WQ", "select 2, 3 from rdb$database", true, false);
  // The name owns one dataset object, and a new text replaces the old one inside it. After this
  // call `first` shows the second query's columns, so a caller must not hold on to a result while
  // its name is used again.
  EXPECT_EQ(second, first);
  EXPECT_EQ(db->FindDS("Wq"), first);
  EXPECT_EQ(second->FieldCount(), 2);
  EXPECT_EQ(second->Fields(0).AsInteger(), 2);
  std::string sql;
  db->GetDSSQL("wQ", sql);
  // The stored text is kept as lines, each ended by CR LF, so it is longer than the text passed
  // in.
  EXPECT_EQ(sql, "select 2, 3 from rdb$database\r\n");
  EXPECT_NE(db->GetDS("other", "select 4 from rdb$database", true, false), first);
}

TEST_F(DbMan, GetDSWithoutOpenLeavesTheQueryClosedAndLogsTheText) {
  auto db = Connect();
  ClearLines();
  TDataSet* ds = db->GetDS("wq", "select sys_str from system_strings where sys_id = :id", false, false);
  ASSERT_NE(ds, nullptr);
  EXPECT_FALSE(ds->Active());
  // The OpenDB line appears although Connect has already opened the connection: it marks the call
  // that ensures a connection, not an actual attach.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "IBXMan - > OpenDB",
                         "TIBXMan.GetDS  : select sys_str from system_strings where sys_id = :id"}));
  TParams* params = db->GetDSParams("wq");
  ASSERT_NE(params, nullptr);
  // The value must be set between GetDS and Open. The marker is written :id and found as ID, since
  // parameter names ignore case.
  params->ParamByName("ID").SetAsInteger(9);
  ds->Open();
  EXPECT_FALSE(ds->IsEmpty());
}

TEST_F(DbMan, FailureIsRecordedAndKeptAcrossLaterSuccesses) {
  auto db = Connect();
  ClearLines();
  EXPECT_FALSE(db->ExecSQL("wq", "update no_such_table set x = 1"));
  // Copied now, because the check at the end compares fLastError with it after two more calls.
  const std::string message = db->fLastError;
  EXPECT_TRUE(Has(message, "NO_SUCH_TABLE")) << message;
  EXPECT_TRUE(Has(message, "\r\n")) << "the whole status text: " << message;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"IBXMan - > OpenDB",
                                               "TIBXMan.ExecSQL > sql  : update no_such_table set x = 1",
                                               "TIBXMan.ExecSQL exception : " + message}));
  EXPECT_TRUE(db->ExecSQL("wq", "update t_counter set n = 5"));
  EXPECT_NE(db->GetDS("wq", "select n from t_counter", true, false), nullptr);
  // Success does not clear fLastError. Callers have to judge a call by what it returns, not by
  // whether this text is empty.
  EXPECT_EQ(db->fLastError, message);
}

TEST_F(DbMan, RaiseErrorsRaisesTheSameFailureAfterRecordingIt) {
  auto db = Connect();
  db->fRaiseErrors = true;
  // With fRaiseErrors set, the failure is stored first and then thrown, so the exception's text
  // and fLastError agree inside the handler.
  try {
    db->ExecSQL("wq", "selec 1 from rdb$database");
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    EXPECT_EQ(db->fLastError, e.what());
    EXPECT_TRUE(Has(e.what(), "Token unknown")) << e.what();
  }
  EXPECT_THROW(db->GetDS("wq", "select nope from rdb$database", true, false), EIBError);
  EXPECT_TRUE(Has(db->fLastError, "NOPE"));
}

TEST_F(DbMan, FailedGetDSLogsTheMessageAndTheStoredText) {
  auto db = Connect();
  ClearLines();
  EXPECT_EQ(db->GetDS("wq", "select nope\nfrom rdb$database", true, false), nullptr);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "TIBXMan.GetDS  : select nope\nfrom rdb$database");
  EXPECT_EQ(lines[2], "GetDS exception : " + db->fLastError);
  EXPECT_EQ(lines[3], "GetDS : select nope\r\nfrom rdb$database\r\n");
}

TEST_F(DbMan, MarkerMissingFromTheSetFailsAsAHandledFailure) {
  auto db = Connect();
  TParams params;
  params.CreateParam(ftInteger, "A", ptInput).SetAsInteger(1);
  ClearLines();
  // The marker :a finds A, but nothing answers to :b, so the call fails. The message spells the
  // name as the statement does.
  EXPECT_FALSE(db->ExecSQLParams("wq", "update t_counter set n = :a where id = :b", params));
  EXPECT_EQ(db->fLastError, "Parameter 'b' not found");
  // ExecSQLParams writes no exception line.
  for (const auto& line : Lines()) EXPECT_FALSE(Has(line, "exception")) << line;
}

TEST_F(DbMan, ExecSQLParamsLogsItsDump) {
  auto db = Connect();
  TParams params;
  params.CreateParam(ftInteger, "A", ptInput).SetAsInteger(1);
  params.CreateParam(ftString, "B", ptInput).SetAsString("x");
  ClearLines();
  EXPECT_TRUE(db->ExecSQLParams("wq", "update t_items set name = :b where id = :a", params));
  // The dump starts with a blank and a line feed, then joins name=value pairs with CR LF. An empty
  // set leaves just the prefix, as the last check shows.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"IBXMan - > OpenDB", "Getds : wq params  :  \nA=1\r\nB=x"}));
  ClearLines();
  TParams none;
  EXPECT_TRUE(db->ExecSQLParams("wq", "update t_counter set n = 0", none));
  EXPECT_EQ(Lines().back(), "Getds : wq params  : ");
}

TEST_F(DbMan, GetDSWithParamsLogsItsDumpAndKeepsTheValues) {
  auto db = Connect();
  TParams params;
  params.CreateParam(ftInteger, "A", ptInput).SetAsInteger(1);
  params.CreateParam(ftString, "B", ptInput).SetAsString("x");
  ClearLines();
  const std::string sql = "select cast(:b as varchar(9)) || cast(:a as varchar(9)) from rdb$database";
  TDataSet* ds = db->GetDSWithParams("wq", sql, params, true, false);
  ASSERT_NE(ds, nullptr);
  ASSERT_TRUE(ds->Active()) << db->fLastError;
  // The set holds A then B while the text uses :b first. Binding by position would give "1x"; "x1"
  // shows that values go by name.
  EXPECT_EQ(ds->Fields(0).AsString(), "x1");
  // This dump differs from the one ExecSQLParams writes: name and value stand together without a
  // sign, and pairs are split by semicolons. No OpenDB line comes before it, as this call does not
  // connect.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"GetDS : " + sql,
                                               "Getds : wq params  :  A1;Bx"}));
}

// After a commit without retaining, as after registering a document.
TEST_F(DbMan, GetProcParamsConnectsWhenNeededAndWritesNoLine) {
  auto db = Connect();
  // A commit without retaining also closes the connection, so GetProcParams has to open it and
  // start a transaction before it can read the parameters.
  ASSERT_TRUE(db->Commit(false));
  ClearLines();
  auto params = db->GetProcParams("ADD_ITEM");
  EXPECT_EQ(params->Count(), 5) << db->fLastError;
  EXPECT_TRUE(db->TransactionForTest().InTransaction());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(DbMan, OpenDSWithParamsConnectsBindsByNameAndClosesTheEarlierResult) {
  auto db = Connect();
  TDataSet* earlier = db->GetDS("wq", "select 1 from rdb$database", true, false);
  ASSERT_TRUE(db->Commit(false));
  TParams params;
  // The set is in the opposite order to the markers and has one entry the text never uses. The
  // extra entry is no error, but it still shows in the log dump.
  params.CreateParam(ftString, "B", ptInput).SetAsString(Cp("ж"));
  params.CreateParam(ftInteger, "A", ptInput).SetAsInteger(7);
  params.CreateParam(ftInteger, "UNUSED", ptInput).SetAsInteger(0);
  ClearLines();
  const std::string sql =
      "select cast(:a as varchar(9)) || cast(:b as varchar(9)) from rdb$database "
      "union all select cast(:A as varchar(9)) || 'x' from rdb$database";
  TDataSet* ds = db->OpenDSWithParams("WQ", sql, params, false);
  // The dataset opened as wq comes back under WQ, with its earlier result gone and the new one
  // open.
  ASSERT_EQ(ds, earlier) << db->fLastError;
  ASSERT_TRUE(ds->Active());
  EXPECT_EQ(Hex(ds->Fields(0).AsString()), Hex("7" + Cp("ж")));
  ds->Next();
  // :a and :A are one parameter, so the single value 7 serves both halves of the union: the first
  // row reads 7ж, the second 7x.
  EXPECT_EQ(ds->Fields(0).AsString(), "7x");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"IBXMan - > OpenDB", "TIBXMan.GetDS  : " + sql,
                                               "Getds : WQ params  :  \nB=" + Cp("ж") +
                                                   "\r\nA=7\r\nUNUSED=0"}));
}

TEST_F(DbMan, OpenDSWithParamsRefusesAMarkerTheSetLacks) {
  auto db = Connect();
  TParams params;
  params.CreateParam(ftInteger, "A", ptInput).SetAsInteger(1);
  const std::string sql = "select cast(:a as integer), cast(:b as integer) from rdb$database";
  // A missing value gives a null pointer here, so nothing can be read from the earlier state of
  // the query.
  EXPECT_EQ(db->OpenDSWithParams("wq", sql, params, true), nullptr);
  EXPECT_EQ(db->fLastError, "Parameter 'b' not found");
  db->fRaiseErrors = true;
  // Emptied so that the last check proves the raising call recorded the message itself.
  db->fLastError.clear();
  EXPECT_THROW(db->OpenDSWithParams("wq", sql, params, false), EDatabaseError);
  EXPECT_EQ(db->fLastError, "Parameter 'b' not found");
}

TEST_F(DbMan, ExecProcGivesOutputsInNewParameterObjects) {
  auto db = Connect();
  std::unique_ptr<TParams> params = db->GetProcParams("ADD_ITEM");
  ASSERT_EQ(params->Count(), 5);
  params->ParamByName("A_ID").SetAsInteger(10);
  params->ParamByName("A_NAME").SetAsString(Cp("Иван"));
  // The address is kept as a number because ExecProc replaces the parameter objects, and a pointer
  // or reference taken earlier would then dangle. Callers must look outputs up again after the
  // call, as the test does with O_COUNT.
  const auto before = reinterpret_cast<std::uintptr_t>(&params->ParamByName("O_COUNT"));
  ClearLines();
  ASSERT_TRUE(db->ExecProc("ADD_ITEM", *params)) << db->fLastError;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"IBXMan - > OpenDB", "IBXMan - ExecProc -> ADD_ITEM"}));
  TParam& count = params->ParamByName("O_COUNT");
  EXPECT_NE(reinterpret_cast<std::uintptr_t>(&count), before);
  EXPECT_EQ(count.AsInteger(), 1);
  EXPECT_EQ(count.ParamType(), ptOutput);
  EXPECT_EQ(Hex(params->ParamByName("O_NAME").AsString()), Hex(Cp("Иван")));
  EXPECT_EQ(params->ParamByName("A_ID").AsInteger(), 10);  // inputs as sent
  // A_AMOUNT was never given a value; it goes in as NULL and is still NULL afterwards.
  EXPECT_TRUE(params->ParamByName("A_AMOUNT").IsNull());
}

TEST_F(DbMan, FailedProcedureRecordsTheMessageWithTheProcedureName) {
  auto db = Connect();
  auto params = db->GetProcParams("ADD_ITEM");
  params->ParamByName("A_ID").SetAsInteger(1);
  ASSERT_TRUE(db->ExecProc("ADD_ITEM", *params));
  EXPECT_FALSE(db->ExecProc("ADD_ITEM", *params));  // the same key again
  EXPECT_TRUE(Has(db->fLastError, "PRIMARY or UNIQUE KEY")) << db->fLastError;
  // The manager adds the procedure's name at the very end of the message. "in ADD_ITEM" has 11
  // characters, hence the 11.
  EXPECT_EQ(db->fLastError.substr(db->fLastError.size() - 11), "in ADD_ITEM");
}

// A registry's own message in Cyrillic reaches fLastError in CP1251.
TEST_F(DbMan, CyrillicMessageOfTheRegistryArrivesInCp1251) {
  reg_.PlanFailure("INSERT_NEW_DOC", 1, Cp("Грешка в регистъра"));
  auto db = Connect();
  auto params = db->GetProcParams("INSERT_NEW_DOC");
  EXPECT_FALSE(db->ExecProc("INSERT_NEW_DOC", *params));
  EXPECT_TRUE(Has(db->fLastError, Cp("Грешка в регистъра"))) << Hex(db->fLastError);
}

TEST_F(DbMan, MissingProcedurePropagatesFromExecProcAndIsHandledByGetProcParams) {
  auto db = Connect();
  TParams params;
  try {
    // An unknown procedure throws even though fRaiseErrors is off, and fLastError stays empty.
    // Callers of ExecProc need a handler as well as the check of its result.
    db->ExecProc("NO_SUCH_PROC", params);
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    EXPECT_TRUE(Has(UpperCaseCp1251(e.what()), "PROCEDURE UNKNOWN")) << e.what();
  }
  EXPECT_EQ(db->fLastError, "");
  auto none = db->GetProcParams("no_such_proc");
  ASSERT_NE(none, nullptr);
  // GetProcParams follows the usual convention instead: it returns an empty set, not a null
  // pointer, and records the message. A count of 0 is therefore the sign to look at fLastError.
  EXPECT_EQ(none->Count(), 0);
  EXPECT_TRUE(Has(db->fLastError, "NO_SUCH_PROC")) << db->fLastError;
  db->fRaiseErrors = true;
  EXPECT_THROW(db->GetProcParams("no_such_proc"), EIBError);
}

// Inputs the caller's set does not hold go as NULL, whether the procedure
// object is kept between calls or not.
TEST_F(DbMan, InputsMissingFromTheSetGoAsNullCachedOrNot) {
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "not cached");
    auto db = Connect();
    db->fCacheProcs = cached;
    TParams full;
    full.CreateParam(ftInteger, "A", ptInput).SetAsInteger(1);
    full.CreateParam(ftString, "B", ptInput).SetAsString("x");
    ASSERT_TRUE(db->ExecProc("ECHO_ARGS", full));
    EXPECT_EQ(full.ParamByName("A_IS_NULL").AsInteger(), 0);
    // The call before this one sent A=1. If a kept procedure carried its old inputs over,
    // A_IS_NULL would be 0 here; each call must clear what the set does not supply.
    TParams onlyB;
    onlyB.CreateParam(ftString, "b", ptInput).SetAsString("y");
    ClearLines();
    ASSERT_TRUE(db->ExecProc("echo_args", onlyB));
    EXPECT_EQ(onlyB.ParamByName("A_IS_NULL").AsInteger(), 1);
    EXPECT_EQ(onlyB.ParamByName("B_OUT").AsString(), "y");
    // The set went in with one entry and comes back with the procedure's full list, inputs and
    // outputs together.
    EXPECT_EQ(onlyB.Count(), 5);
    // A kept procedure answers to its first spelling.
    EXPECT_EQ(Lines().back(), cached ? "IBXMan - ExecProc -> ECHO_ARGS" : "IBXMan - ExecProc -> echo_args");
  }
}

TEST_F(DbMan, CommitRetainingKeepsTheTransactionAndMakesWorkVisible) {
  auto db = Connect();
  auto other = Connect();
  ASSERT_TRUE(db->StartTransaction());
  ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 41"));
  ASSERT_TRUE(db->Commit(true));
  EXPECT_TRUE(db->TransactionForTest().InTransaction());
  EXPECT_TRUE(db->GetDatabase()->Connected());
  TDataSet* ds = other->GetDS("wq", "select n from t_counter", true, false);
  ASSERT_NE(ds, nullptr);
  // The other connection was open before the update was made, and it still reads 41 once the work
  // is committed.
  EXPECT_EQ(ds->Fields(0).AsInteger(), 41);
}

TEST_F(DbMan, CommitWithoutRetainingClosesAndTheNextStatementReconnects) {
  auto db = Connect();
  db->fCacheProcs = true;
  // One set serves both BUMP calls: the first raises the counter to 1 and its commit makes that
  // lasting, the second, after the reconnection, returns 2 in N.
  TParams params;
  ASSERT_TRUE(db->ExecProc("BUMP", params));
  TDataSet* ds = db->GetDS("wq", "select n from t_counter", true, false);
  ASSERT_TRUE(db->Commit(false));
  EXPECT_FALSE(db->GetDatabase()->Connected());
  EXPECT_FALSE(db->TransactionForTest().InTransaction());
  // GetDSWithParams does not connect first: a handled failure.
  EXPECT_EQ(db->GetDSWithParams("wq", "select 1 from rdb$database", TParams(), true, false), ds);
  // The call returns the dataset, not null, though it could not open it. With GetDSWithParams a
  // caller must test Active as well as the pointer.
  EXPECT_FALSE(ds->Active());
  // The named query and the kept procedure are used again after reconnecting.
  ClearLines();
  // GetDS does connect first. The named dataset outlives the closed connection and comes back as
  // the same object, so pointers to it stay usable once it is open again.
  EXPECT_EQ(db->GetDS("wq", "select n from t_counter", true, false), ds);
  EXPECT_EQ(Lines().front(), "IBXMan - > OpenDB");
  EXPECT_TRUE(db->GetDatabase()->Connected());
  EXPECT_EQ(ds->Fields(0).AsInteger(), 1);
  ASSERT_TRUE(db->ExecProc("bump", params)) << db->fLastError;
  EXPECT_EQ(params.ParamByName("N").AsInteger(), 2);
}

TEST_F(DbMan, RollbackRetainingUndoesAndRollbackClosesTheConnection) {
  auto db = Connect();
  ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 7"));
  db->Rollback(true);
  EXPECT_TRUE(db->TransactionForTest().InTransaction());
  // The counter is back at the sample's 0, read in the transaction that the retaining rollback
  // kept going.
  EXPECT_EQ(db->GetDS("wq", "select n from t_counter", true, false)->Fields(0).AsInteger(), 0);
  db->Rollback(false);
  EXPECT_FALSE(db->GetDatabase()->Connected());
  // StartTransaction reconnects by itself after the closing rollback.
  EXPECT_TRUE(db->StartTransaction());
  EXPECT_TRUE(db->TransactionForTest().InTransaction());
}

TEST_F(DbMan, LockConflictFailsAtOnceWithDeadlockInTheMessage) {
  auto first = Connect();
  auto second = Connect();
  // The first connection holds the document counter INSERT_NEW_DOC updates.
  ASSERT_TRUE(first->ExecSQL("wq", "update reg_counters set rc_value = rc_value where rc_name = 'DOCUMENTS'"));
  // Setting rc_value to itself changes no number but holds the row until the first connection ends
  // its transaction.
  auto params = second->GetProcParams("INSERT_NEW_DOC");
  ASSERT_GT(params->Count(), 0) << second->fLastError;
  params->ParamByName("D_HOW").SetAsInteger(4);
  params->ParamByName("D_IDTXT").SetAsString("A-1");
  params->ParamByName("D_DIRECTION").SetAsInteger(0);
  // The conflict must be reported at once. Both connections run in this one thread, so a call that
  // waited for the row would never return.
  EXPECT_FALSE(second->ExecProc("INSERT_NEW_DOC", *params));
  EXPECT_TRUE(Has(UpperCaseCp1251(second->fLastError), "DEADLOCK")) << second->fLastError;
  // The order matters: the second connection drops its failed work, the first commits and so
  // releases the row, and then the retry gets through. The retry uses the same set, whose inputs
  // survive the failed call.
  second->Rollback(true);
  ASSERT_TRUE(first->Commit(true));
  ASSERT_TRUE(second->ExecProc("INSERT_NEW_DOC", *params)) << second->fLastError;
  EXPECT_GT(params->ParamByName("DOCID").AsInteger(), 0);
  EXPECT_EQ(params->ParamByName("IDTXT").AsString(), "A-1");
}

// The registration's road: the procedure selected through a named query
// whose parameters are filled through GetDSParams, values given as texts.
TEST_F(DbMan, InsertNewDocRunsAsASelectOnANamedQuery) {
  auto db = Connect();
  auto procParams = db->GetProcParams("INSERT_NEW_DOC");
  // Only inputs become markers, as the outputs come back as columns of the select. Two inputs X
  // and Y would give ":X, :Y", in the order the procedure declares them.
  std::string marks;
  for (int i = 0; i < procParams->Count(); ++i)
    if ((*procParams)[i].ParamType() == ptInput) marks += (marks.empty() ? ":" : ", :") + (*procParams)[i].Name();
  // Opened with false, since the parameters must be filled before the procedure runs; Open further
  // down is what executes it.
  TDataSet* ds = db->GetDS("__Ind1", "select * from INSERT_NEW_DOC(" + marks + ")", false, false);
  ASSERT_NE(ds, nullptr);
  TParams* params = db->GetDSParams("__ind1");
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->Count(), 28);
  // Number, date and price are given as texts, as on a form. Inputs not set here have no value,
  // and the procedure accepts that.
  params->ParamByName("D_HOW").SetAsString("4");
  params->ParamByName("D_IDTXT").SetAsString(Cp("Вх-12"));
  params->ParamByName("D_DIRECTION").SetAsInteger(0);
  params->ParamByName("D_DTCOR").SetAsString("25.12.2008");
  params->ParamByName("D_PRICE").SetAsString("12.50");
  ds->Open();
  ASSERT_FALSE(ds->IsEmpty());
  // Output columns are found without regard to case: DocId here is the DOCID that ExecProc
  // returns.
  EXPECT_GT(ds->FieldByName("DocId").AsInteger(), 0);
  EXPECT_EQ(Hex(ds->FieldByName("idtxt").AsString()), Hex(Cp("Вх-12")));
}

TEST_F(DbMan, DestructionCommitsUnlessToldOtherwise) {
  {
    // Each block ends its manager before the next one connects, so the destructor decides the fate
    // of the update. The 3 is committed and the 4 is dropped; reading 3 at the end proves both.
    auto db = Connect();
    ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 3"));
  }
  {
    auto db = Connect();
    db->fCommitOnDestroy = false;
    ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 4"));
  }
  auto db = Connect();
  EXPECT_EQ(db->GetDS("wq", "select n from t_counter", true, false)->Fields(0).AsInteger(), 3);
}

// A commit the database refuses: a trigger on commit raises while the
// counter holds 99.
class RefusedCommit : public DbMan {
 protected:
  void SetUp() override {
    DbMan::SetUp();
    // The trigger's body contains semicolons of its own, so isql is told to end statements at ^
    // while it reads the body and is then set back. Commits with another counter value pass as
    // usual.
    reg_.Isql(
        "CREATE EXCEPTION e_no_commit 'commit refused by the registry';\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER refuse_commit ON TRANSACTION COMMIT AS BEGIN\n"
        "  IF (EXISTS (SELECT 1 FROM t_counter WHERE n = 99)) THEN EXCEPTION e_no_commit;\n"
        "END^\n"
        "SET TERM ; ^\n");
  }
};

TEST_F(RefusedCommit, CommitRecordsTheFailureAndRaisesItOnlyWhenAsked) {
  auto db = Connect();
  ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 99"));
  ClearLines();
  EXPECT_FALSE(db->Commit(true));
  EXPECT_TRUE(Has(db->fLastError, "commit refused by the registry")) << db->fLastError;
  // A refused commit leaves the transaction open with the work still in it, so the caller can roll
  // back or try again. It writes no log line; the message is only in fLastError.
  EXPECT_TRUE(db->TransactionForTest().InTransaction());
  EXPECT_TRUE(Lines().empty());
  db->fRaiseErrors = true;
  db->fLastError.clear();
  // The second refusal shows that the 99 is still pending. It also means that this manager is
  // destroyed with a commit that will fail and fRaiseErrors on, which must not throw either.
  EXPECT_THROW(db->Commit(false), EIBError);
  EXPECT_TRUE(Has(db->fLastError, "commit refused by the registry"));
  EXPECT_TRUE(db->GetDatabase()->Connected()) << "a failed commit keeps the connection";
}

TEST_F(RefusedCommit, DestructionNeverThrowsAndRollsBackWhatItCouldNotCommit) {
  {
    auto db = Connect();
    ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 99"));
    ClearLines();
    EXPECT_NO_THROW(db.reset());
    // The count is checked first so that indexing is valid. The failed commit is the only thing
    // the destructor logs.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_TRUE(Has(Lines()[0], "TIBXMan.destroy  exception : ")) << Lines()[0];
  }
  auto db = Connect();
  // The 99 is gone and the counter reads 0, so the destructor rolled back after its commit was
  // refused.
  EXPECT_EQ(db->GetDS("wq", "select n from t_counter", true, false)->Fields(0).AsInteger(), 0);
}

// The connection opens, then the transaction cannot start: creation fails
// with its log line, and the file opens again at once.
TEST_F(DbMan, CreationFailingAfterTheConnectionOpenedIsLoggedAndRaised) {
  ClearLines();
  try {
    // The bad option is only noticed once the database is open. C++ does not run the destructor of
    // an object whose constructor throws, so creation has to release the connection by itself; the
    // Connect below shows that the file is free again.
    TIBXMan db(reg_.path(), "", "no_such_option");
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Unknown transaction parameter no_such_option");
  }
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "IBXMan - > OpenDB",
                         "TIBXMan.create  exception : Unknown transaction parameter no_such_option"}));
  auto db = Connect();
  EXPECT_TRUE(db->ExecSQL("wq", "update t_counter set n = 1"));
}

TEST_F(DbMan, UnknownNamesGiveTheirMessages) {
  auto db = Connect();
  // Each call uses its own name, so a message left by the previous call cannot satisfy the next
  // check. RefreshDS says "query" where the others say "dataset".
  EXPECT_EQ(db->RefreshDS("nope"), nullptr);
  EXPECT_EQ(db->fLastError, "nope query not found");
  EXPECT_EQ(db->GetDSParams("nope1"), nullptr);
  EXPECT_EQ(db->fLastError, "nope1 dataset not found");
  EXPECT_FALSE(db->ReopenDS("nope2"));
  EXPECT_EQ(db->fLastError, "nope2 dataset not found");
  EXPECT_FALSE(db->SetDSDataSource("nope3", nullptr));
  EXPECT_EQ(db->fLastError, "nope3 dataset not found");
  EXPECT_EQ(db->FindDS("nope"), nullptr);
  // The old content must go: for an unknown name GetDSSQL empties the string instead of leaving it
  // alone.
  std::string sql = "left over";
  db->GetDSSQL("nope", sql);
  EXPECT_EQ(sql, "");
  try {
    db->Unsupported();
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "IBX - unsupported feature");
  }
  // Three markers give two parameters, because :a and :A are the same name.
  EXPECT_EQ(db->GetSQLParams("select :a, :b, :A from t")->Count(), 2);
}

TEST_F(DbMan, RefreshReturnsToTheRecordItStoodOn) {
  auto db = Connect();
  TDataSet* ds = db->GetDS("wq",
                           "select r from (select 1 r from rdb$database union all select 2 from "
                           "rdb$database union all select 3 from rdb$database) order by r",
                           true, false);
  // Two steps put the cursor on row 3. A plain reopening would leave it on row 1, so the checks
  // show that RefreshDS moves it back.
  ds->Next();
  ds->Next();
  ASSERT_EQ(db->RefreshDS("WQ"), ds);
  EXPECT_EQ(ds->RecNo(), 3);
  EXPECT_EQ(ds->Fields(0).AsInteger(), 3);
}

TEST_F(DbMan, SmallOperationsWriteTheirLines) {
  auto db = Connect();
  db->GetDS("wq", "select 1 from rdb$database", true, false);
  ClearLines();
  db->FreeDS("WQ");
  // Freeing a name that was never used is no error, and it is logged like any other, in the
  // caller's spelling.
  db->FreeDS("never_used");
  EXPECT_EQ(db->FindDS("wq"), nullptr);
  EXPECT_TRUE(db->OpenDB());
  // This flag governs CloseDB itself: when it is false the call just logs its refusal and the
  // connection stays up.
  db->fcloseDBonFreeDS = false;
  db->CloseDB();
  EXPECT_TRUE(db->GetDatabase()->Connected());
  db->fcloseDBonFreeDS = true;
  db->CloseDB();
  EXPECT_FALSE(db->GetDatabase()->Connected());
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "IBXMan -> freeds WQ", "IBXMan -> freeds never_used", "IBXMan - > OpenDB",
                         "IBXMan - > CloseDB ->  fcloseDBonFreeDS = false => not CloseDB",
                         "IBXMan - > CloseDB"}));
  // The result has a blank at each end so it can be joined to other conditions, and the two bounds
  // are inserted as given, colons included.
  EXPECT_EQ(db->BetweenCond("doc_dtzav", ":a", ":b"), " doc_dtzav between :a and :b ");
}

TEST_F(DbMan, WrongDatabaseNameRaisesFromCreationAndIsLogged) {
  ClearLines();
  try {
    // A constructor has no result to return, so it raises whatever fRaiseErrors would say. The
    // failure is logged before it leaves.
    TIBXMan db(reg_.path() + ".missing", "", "");
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    EXPECT_TRUE(Has(e.what(), ".missing")) << e.what();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"IBXMan - > OpenDB",
                                                 std::string("TIBXMan.create  exception : ") + e.what()}));
  }
}

TEST_F(DbMan, RefusedLoginRaisesTheServersTextAndLogsNoPassword) {
  // The refusal comes from a connect trigger and not from a password check. The test logs in as
  // "intruder" and the trigger compares with INTRUDER, so the name arrives in upper case.
  reg_.Isql(
      "CREATE EXCEPTION e_refused 'login refused for this user';\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER refuse_intruder ON CONNECT AS BEGIN\n"
      "  IF (CURRENT_USER = 'INTRUDER') THEN EXCEPTION e_refused;\n"
      "END^\n"
      "SET TERM ; ^\n");
  ClearLines();
  try {
    TIBXMan::CreateWithLogin(reg_.path(), "intruder", "pw-secret-1", "", "");
    FAIL() << "no exception";
  } catch (const EIBError& e) {
    EXPECT_TRUE(Has(e.what(), "login refused for this user")) << e.what();
  }
  // The two lines are the OpenDB line and the exception line. Both are searched for the password,
  // since either could have carried the login details.
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_TRUE(Has(Lines()[1], "TIBXMan.create  exception : "));
  for (const auto& line : Lines()) EXPECT_FALSE(Has(line, "pw-secret-1")) << line;
  // Another user gets in, with or without a password line.
  EXPECT_NO_THROW(TIBXMan::CreateWithLogin(reg_.path(), "clerk", "", "", ""));
  EXPECT_NO_THROW(TIBXMan::CreateWithLogin(reg_.path(), "clerk", "pw", "", ""));
}

}  // namespace
}  // namespace keltrix::test
