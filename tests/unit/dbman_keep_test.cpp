// What a connection keeps for the next call, seen through the calls the
// manager makes to the client library (the statement trace): a procedure's
// parameter set read once per connection, statements prepared once per
// connection and text, the keep's bound, and what is never kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbman_fixture.h"
#include "platform/db/StatementKeep.h"
#include "platform/db/StatementTrace.h"

namespace keltrix::test {
namespace {

using Kind = TTraceEvent::Kind;
using Calls = std::vector<TTraceEvent>;

// The client-library calls `run` makes.
Calls CallsOf(const std::function<void()>& run) {
  TStatementTrace::Start();
  try {
    run();
  } catch (...) {
    TStatementTrace::Stop();
    throw;
  }
  return TStatementTrace::Stop();
}

int Count(const Calls& calls, Kind kind) {
  int n = 0;
  for (const TTraceEvent& e : calls) n += e.kind == kind;
  return n;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char kSelectItems[] = "select id from t_items order by id";

class Keep : public DbManFixture {
 protected:
  std::unique_ptr<TIBXMan> ConnectWithItems() {
    auto db = Connect();
    for (int id = 1; id <= 3; ++id)
      EXPECT_TRUE(db->ExecSQL("wq", "insert into t_items (id) values (" + std::to_string(id) + ")"));
    db->FreeDS("wq");
    return db;
  }

  // The ids of the rest of an open result, from its current row on.
  static std::vector<std::int64_t> Rest(TDataSet& ds) {
    std::vector<std::int64_t> ids;
    for (; !ds.Eof(); ds.Next()) ids.push_back(ds.Fields(0).AsInteger());
    return ids;
  }

  // Two results of kSelectItems under the names a and b, read in turns.
  void ReadTwoAtOnce(TIBXMan& db, const std::string& a, const std::string& b) {
    TDataSet* first = db.GetDS(a, kSelectItems, true, false);
    ASSERT_NE(first, nullptr) << db.fLastError;
    ASSERT_EQ(first->Fields(0).AsInteger(), 1);
    first->Next();
    TDataSet* second = db.GetDS(b, kSelectItems, true, false);
    ASSERT_NE(second, nullptr) << db.fLastError;
    EXPECT_EQ(Rest(*second), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(Rest(*first), (std::vector<std::int64_t>{2, 3}));
  }
};

// ADD_ITEM's parameters as the registry declares them, without values.
void ExpectAddItemSet(const TParams& set) {
  const struct {
    const char* name;
    TFieldType type;
    TParamType kind;
  } expected[] = {{"A_ID", ftInteger, ptInput},
                  {"A_NAME", ftString, ptInput},
                  {"A_AMOUNT", ftFloat, ptInput},
                  {"O_COUNT", ftInteger, ptOutput},
                  {"O_NAME", ftString, ptOutput}};
  ASSERT_EQ(set.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(set[i].Name(), expected[i].name);
    EXPECT_EQ(set[i].DataType(), expected[i].type);
    EXPECT_EQ(set[i].ParamType(), expected[i].kind);
    EXPECT_TRUE(set[i].IsNull());
    EXPECT_FALSE(set[i].Bound());
  }
}

TEST_F(Keep, ParameterSetIsReadOncePerConnectionAndEachCallerGetsItsOwn) {
  int id = 0;
  for (const auto& closer : kConnectionClosers) {
    SCOPED_TRACE(closer.what);
    auto db = Connect();
    std::unique_ptr<TParams> first, second, third;
    EXPECT_GT(Count(CallsOf([&] { first = db->GetProcParams("ADD_ITEM"); }), Kind::Prepare), 0);
    ExpectAddItemSet(*first);
    first->ParamByName("A_ID").SetAsInteger(++id);
    first->ParamByName("A_NAME").SetAsString("one");
    ASSERT_TRUE(db->ExecProc("ADD_ITEM", *first)) << db->fLastError;

    EXPECT_TRUE(CallsOf([&] { second = db->GetProcParams("add_item"); }).empty());
    ExpectAddItemSet(*second);

    closer.close(*this, *db);
    const Calls calls = CallsOf([&] { third = db->GetProcParams("ADD_ITEM"); });
    EXPECT_EQ(Count(calls, Kind::Attach), 1);
    EXPECT_GT(Count(calls, Kind::Prepare), 0) << "read again on the new connection";
    ExpectAddItemSet(*third);
    third->ParamByName("A_ID").SetAsInteger(++id);
    third->ParamByName("A_NAME").SetAsString("two");
    ASSERT_TRUE(db->ExecProc("ADD_ITEM", *third)) << db->fLastError;
    EXPECT_EQ(third->ParamByName("O_NAME").AsString(), "two");
    EXPECT_TRUE(CallsOf([&] { db->GetProcParams("ADD_ITEM"); }).empty());
  }
}

TEST_F(Keep, FailedParameterFetchIsNotKept) {
  auto db = Connect();
  EXPECT_EQ(db->GetProcParams("LATER_PROC")->Count(), 0);
  EXPECT_TRUE(Has(db->fLastError, "LATER_PROC")) << db->fLastError;
  auto admin = Connect();
  ASSERT_TRUE(admin->ExecSQL("wq", "create procedure later_proc (a integer) returns (b integer) as begin b = a; end"))
      << admin->fLastError;
  ASSERT_TRUE(admin->Commit(true));
  EXPECT_EQ(db->GetProcParams("LATER_PROC")->Count(), 2) << db->fLastError;
  EXPECT_TRUE(CallsOf([&] { db->GetProcParams("LATER_PROC"); }).empty());
}

// A change of the registry's objects made through the connection itself is
// seen by the next call.
TEST_F(Keep, DdlOfTheConnectionDropsWhatItKept) {
  auto db = Connect();
  EXPECT_EQ(db->GetProcParams("ECHO_ARGS")->Count(), 5);
  ASSERT_TRUE(db->ExecSQL("wq", "alter procedure echo_args (a integer) returns (b_out varchar(20)) "
                                "as begin b_out = a; suspend; end"))
      << db->fLastError;
  ASSERT_TRUE(db->Commit(true));
  EXPECT_EQ(db->GetProcParams("ECHO_ARGS")->Count(), 2) << db->fLastError;
}

// The named query still drops its preparation with each new text and with
// FreeDS; the statement underneath stays with the connection.
TEST_F(Keep, StatementIsPreparedOncePerConnection) {
  const std::string kBump = "update t_counter set n = n + :step where id = 1";
  const auto bump = [&](TIBXMan& db, const std::string& name) {
    TParams step;
    step.CreateParam(ftInteger, "STEP", ptInput).SetAsInteger(1);
    EXPECT_TRUE(db.ExecSQLParams(name, kBump, step)) << db.fLastError;
  };
  const auto counter = [](TIBXMan& db) {
    TDataSet* ds = db.GetDS("__n", "select n from t_counter where id = 1", true, false);
    return ds ? ds->Fields(0).AsInteger() : -1;
  };
  for (const auto& closer : kConnectionClosers) {
    SCOPED_TRACE(closer.what);
    auto db = Connect();
    db->fCacheProcs = true;
    TParams none;
    bump(*db, "wq");
    ASSERT_TRUE(db->ExecProc("BUMP", none)) << db->fLastError;
    const Calls again = CallsOf([&] {
      bump(*db, "WQ");
      db->FreeDS("wq");
      bump(*db, "other");
      EXPECT_TRUE(db->ExecProc("BUMP", none));
    });
    EXPECT_EQ(Count(again, Kind::Prepare), 0);
    EXPECT_EQ(Count(again, Kind::Drop), 0);

    closer.close(*this, *db);
    ASSERT_TRUE(db->StartTransaction());
    const std::int64_t before = counter(*db);
    const Calls afresh = CallsOf([&] {
      bump(*db, "wq");
      EXPECT_TRUE(db->ExecProc("BUMP", none)) << db->fLastError;
    });
    EXPECT_EQ(Count(afresh, Kind::Prepare), 2) << "the statement and the kept procedure's call";
    EXPECT_EQ(counter(*db), before + 2);
    EXPECT_EQ(Count(CallsOf([&] { bump(*db, "wq"); }), Kind::Prepare), 0);
  }
}

// A kept statement serves one query at a time.
TEST_F(Keep, OneTextOpenUnderTwoNamesHasTwoStatementsBothKept) {
  auto db = ConnectWithItems();
  EXPECT_EQ(Count(CallsOf([&] { ReadTwoAtOnce(*db, "a", "b"); }), Kind::Prepare), 2);
  const Calls freed = CallsOf([&] {
    db->FreeDS("a");
    db->FreeDS("b");
  });
  EXPECT_EQ(Count(freed, Kind::Drop), 0);
  EXPECT_EQ(Count(CallsOf([&] { ReadTwoAtOnce(*db, "c", "d"); }), Kind::Prepare), 0);
}

TEST_F(Keep, LeastRecentlyUsedGoesBeyondTheBoundAndAnOpenResultStays) {
  auto db = ConnectWithItems();
  TDataSet* open = db->GetDS("open", kSelectItems, true, false);
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->Fields(0).AsInteger(), 1);
  const auto text = [](std::size_t i) { return "update t_counter set n = " + std::to_string(i) + " where id = 1"; };
  TStatementKeep& keep = db->GetDatabase()->Statements();
  const std::size_t idleBefore = keep.Size();
  // "wq" holds the last text, and the texts before it go idle: the first
  // of them is one too many.
  const Calls filling = CallsOf([&] {
    for (std::size_t i = 0; i < kKeptStatements + 2; ++i) EXPECT_TRUE(db->ExecSQL("wq", text(i)));
  });
  EXPECT_EQ(Count(filling, Kind::Prepare), static_cast<int>(kKeptStatements) + 2);
  EXPECT_EQ(Count(filling, Kind::Drop), static_cast<int>(idleBefore) + 1);
  EXPECT_EQ(keep.Size(), kKeptStatements);
  open->Next();
  EXPECT_EQ(Rest(*open), (std::vector<std::int64_t>{2, 3}));

  // Its next text sends the last one idle, which pushes text 1 out.
  EXPECT_EQ(Count(CallsOf([&] { db->ExecSQL("wq", text(2)); }), Kind::Prepare), 0);
  EXPECT_EQ(Count(CallsOf([&] { db->ExecSQL("wq", text(0)); }), Kind::Prepare), 1);
  EXPECT_EQ(Count(CallsOf([&] { db->ExecSQL("wq", text(1)); }), Kind::Prepare), 1);
}

TEST_F(Keep, FailedPrepareIsNotKept) {
  auto db = Connect();
  const std::string kInsert = "insert into t_later (id) values (1)";
  EXPECT_FALSE(db->ExecSQL("wq", kInsert));
  auto admin = Connect();
  ASSERT_TRUE(admin->ExecSQL("wq", "create table t_later (id integer)")) << admin->fLastError;
  ASSERT_TRUE(admin->Commit(true));
  EXPECT_EQ(Count(CallsOf([&] { EXPECT_TRUE(db->ExecSQL("wq", kInsert)) << db->fLastError; }), Kind::Prepare), 1);
  EXPECT_EQ(Count(CallsOf([&] { EXPECT_TRUE(db->ExecSQL("wq", kInsert)); }), Kind::Prepare), 0);
}

}  // namespace
}  // namespace keltrix::test
