// Connections that close under the manager: by a commit or rollback without
// retaining, or because the server ended the attachment. Named queries keep
// their text and values for the holder that reopens them, the next unit of
// work reconnects, and a holder's link notices a freed query.
#include <gtest/gtest.h>

#include <functional>

#include "dbman_fixture.h"
#include "platform/db/IBError.h"

namespace keltrix::test {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Reconnect : public DbManFixture {
 public:
  std::int64_t CommittedCounter() {
    auto other = Connect();
    return other->GetDS("wq", "select n from t_counter", true, false)->Fields(0).AsInteger();
  }
};

// The first call after the loss fails (or, for a rollback, finds the work
// undone already); the next unit of work reconnects, and the named query
// and the kept procedure work again.
TEST_F(Reconnect, LostConnectionIsReplacedByTheNextUnitOfWork) {
  const struct {
    const char* firstCall;
    std::function<void(TIBXMan&, TDataSet&)> run;
  } cases[] = {
      {"statement",
       [](TIBXMan& db, TDataSet&) {
         EXPECT_FALSE(db.ExecSQL("wq", "update t_counter set n = 60"));
         EXPECT_TRUE(Has(db.fLastError, "connection shutdown")) << db.fLastError;
         EXPECT_NO_THROW(db.Rollback(true));
       }},
      {"procedure",
       [](TIBXMan& db, TDataSet&) {
         TParams none;
         EXPECT_FALSE(db.ExecProc("BUMP", none));
         EXPECT_TRUE(Has(db.fLastError, "connection shutdown")) << db.fLastError;
       }},
      {"commit", [](TIBXMan& db, TDataSet&) { EXPECT_FALSE(db.Commit(false)); }},
      {"commit retaining", [](TIBXMan& db, TDataSet&) { EXPECT_FALSE(db.Commit(true)); }},
      {"rollback", [](TIBXMan& db, TDataSet&) { EXPECT_NO_THROW(db.Rollback(false)); }},
      {"rollback retaining", [](TIBXMan& db, TDataSet&) { EXPECT_NO_THROW(db.Rollback(true)); }},
      {"holder's open",
       [](TIBXMan&, TDataSet& ds) {
         ds.Close();
         EXPECT_THROW(ds.Open(), EIBError);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstCall);
    auto db = Connect();
    db->fCacheProcs = true;
    TParams none;
    ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 0"));
    ASSERT_TRUE(db->ExecProc("BUMP", none));
    TDataSet* ds = db->GetDS("__Ind1", "select n from t_counter", true, false);
    ASSERT_TRUE(db->Commit(true));
    ASSERT_TRUE(db->ExecSQL("wq", "update t_counter set n = 50"));  // pending, lost with the attachment
    EndAttachment(*db);
    c.run(*db, *ds);
    EXPECT_FALSE(db->GetDatabase()->Connected());

    ASSERT_TRUE(db->StartTransaction());
    ASSERT_TRUE(db->ExecProc("BUMP", none)) << db->fLastError;
    EXPECT_EQ(none.ParamByName("N").AsInteger(), 2);
    ds->Close();
    ds->Open();
    EXPECT_EQ(ds->Fields(0).AsInteger(), 2);
    ASSERT_TRUE(db->Commit(true)) << db->fLastError;
    db.reset();
    EXPECT_EQ(CommittedCounter(), 2);
  }
}

TEST_F(Reconnect, OpenDBAfterTheLossAttachesAnew) {
  auto db = Connect();
  EndAttachment(*db);
  EXPECT_FALSE(db->ExecSQL("wq", "update t_counter set n = 1"));
  EXPECT_TRUE(db->OpenDB());
  EXPECT_TRUE(db->GetDatabase()->Connected());
  EXPECT_TRUE(db->TransactionForTest().InTransaction());
  EXPECT_TRUE(db->ExecSQL("wq", "update t_counter set n = 3")) << db->fLastError;
}

// The document's prepared query: made once, its values filled once, then
// closed and reopened by its holder around each unit of work.
TEST_F(Reconnect, NamedQueryKeepsItsTextAndValuesForItsHolder) {
  for (const auto& c : kConnectionClosers) {
    SCOPED_TRACE(c.what);
    auto db = Connect();
    TDataSet* ds = db->GetDS("__Ind7", "select n + cast(:add as integer) from t_counter where id = :id", false, false);
    TParams* params = db->GetDSParams("__Ind7");
    ASSERT_NE(params, nullptr);
    params->ParamByName("ADD").SetAsInteger(10);
    params->ParamByName("ID").SetAsInteger(1);
    ds->Open();
    EXPECT_EQ(ds->Fields(0).AsInteger(), 10);
    c.close(*this, *db);
    ASSERT_FALSE(db->GetDatabase()->Connected());
    ds->Close();
    EXPECT_THROW(ds->Open(), EDatabaseError) << "the holder's open does not connect";

    ASSERT_TRUE(db->StartTransaction());
    ds->Close();
    ds->Open();
    ASSERT_FALSE(ds->IsEmpty());
    EXPECT_EQ(ds->Fields(0).AsInteger(), 10);
    EXPECT_EQ(db->FindDS("__ind7"), ds);
    EXPECT_EQ(db->GetDSParams("__IND7"), params);
  }
}

// A cursor left open over a reconnection must not fetch through a handle
// number that may belong to a statement of the new attachment.
TEST_F(Reconnect, CursorOfAClosedConnectionIsNotReadOn) {
  auto db = Connect();
  TDataSet* ds = db->GetDS(
      "wq", "select 1 from rdb$database union all select 2 from rdb$database", true, false);
  ASSERT_TRUE(db->Commit(false));
  ASSERT_TRUE(db->StartTransaction());
  ASSERT_NE(db->GetDS("other", "select 3 from rdb$database union all select 4 from rdb$database",
                      true, false),
            nullptr);
  try {
    ds->Next();
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "The connection of this cursor was closed");
  }
}

TEST_F(Reconnect, LinkToAFreedQueryRaisesInsteadOfReachingIt) {
  auto db = Connect();
  TDataSet* ds = db->GetDS("wq", "select cast(:v as integer) from rdb$database", false, false);
  TDSRef link = db->GetDSRef("WQ");
  ASSERT_TRUE(link.Alive());
  EXPECT_EQ(&link.DataSet(), ds);
  EXPECT_EQ(&link.Params(), db->GetDSParams("wq"));
  link.Params().ParamByName("V").SetAsInteger(5);
  link.DataSet().Open();
  EXPECT_EQ(ds->Fields(0).AsInteger(), 5);

  db->FreeDS("Wq");
  EXPECT_FALSE(link.Alive());
  try {
    link.DataSet();
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "wq dataset was freed");
  }
  EXPECT_THROW(link.Params(), EDatabaseError);
  // A new query under the same name is another query.
  db->GetDS("wq", "select 1 from rdb$database", false, false);
  EXPECT_FALSE(link.Alive());

  TDSRef later = db->GetDSRef("wq");
  EXPECT_TRUE(later.Alive());
  db.reset();
  EXPECT_FALSE(later.Alive());
  EXPECT_THROW(TDSRef().DataSet(), EDatabaseError);
}

TEST_F(Reconnect, LinkToANameNotInUseIsAHandledFailure) {
  auto db = Connect();
  EXPECT_FALSE(db->GetDSRef("nope").Alive());
  EXPECT_EQ(db->fLastError, "nope dataset not found");
  db->fRaiseErrors = true;
  EXPECT_THROW(db->GetDSRef("nope"), EDatabaseError);
}

}  // namespace
}  // namespace keltrix::test
