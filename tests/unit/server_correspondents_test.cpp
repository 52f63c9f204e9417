// The sample registry's INSERT_NEW_COR under two importers at once: two
// connections to one registry on a server, each in its own transaction as
// an importer's, adding correspondents before the other has committed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FirebirdServer.h"
#include "TestText.h"
#include "foundation/IBXMan.h"

namespace keltrix::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct Correspondent {
  std::string name, town, egn;
};

// What one call of INSERT_NEW_COR gave: the id and foundold, or the
// failure's text.
struct Added {
  long id = 0;
  long foundold = -1;
  std::string failure;
};

class ConcurrentCorrespondents : public ::testing::Test {
 protected:
  std::unique_ptr<TIBXMan> Importer() {
    return TIBXMan::CreateWithLogin(server_.Database(), server_.clerk().user, server_.clerk().password, "", "");
  }

  static Added Add(TIBXMan& db, const Correspondent& c) {
    std::unique_ptr<TParams> p = db.GetProcParams("INSERT_NEW_COR");
    p->ParamByName("C_name").SetAsString(c.name);
    p->ParamByName("C_city").SetAsString(c.town);
    if (!c.egn.empty()) p->ParamByName("C_EGN").SetAsString(c.egn);
    Added added;
    if (!db.ExecProc("INSERT_NEW_COR", *p)) {
      added.failure = db.fLastError;
      db.Rollback(true);
      return added;
    }
    added.id = static_cast<long>(p->ParamByName("CorId").AsInteger());
    added.foundold = static_cast<long>(p->ParamByName("foundold").AsInteger());
    return added;
  }

  Rows Committed(const std::string& select) const { return server_.registry().Select(select); }

  FirebirdServer server_;
};

TEST_F(ConcurrentCorrespondents, DifferentNewOnesAddedAtOnceGetKeysOfTheirOwn) {
  server_.registry().Isql("insert into coresp (cor_id, cor_name) values (1, 'given by hand');");
  auto first = Importer(), second = Importer();
  const Added a = Add(*first, {Cp("Иван Петров"), Cp("София"), ""});
  const Added b = Add(*second, {Cp("Мария Колева"), Cp("София"), ""});
  ASSERT_EQ(a.failure, "");
  ASSERT_EQ(b.failure, "");
  EXPECT_EQ(a.foundold, 0);
  EXPECT_EQ(b.foundold, 0);
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.id, 1);
  EXPECT_NE(b.id, 1);
  ASSERT_TRUE(first->Commit(true));
  ASSERT_TRUE(second->Commit(true));
  EXPECT_EQ(Committed("select count(*) from coresp"), (Rows{{"3"}}));
}

// Matched by EGN, or by cleared name and town: the second importer is
// refused while the first has not committed, and takes the first's row
// once it has.
TEST_F(ConcurrentCorrespondents, TheSameNewOneIsAddedOnceAndFoundByTheOther) {
  const struct {
    const char* match;
    Correspondent first, second;
  } cases[] = {
      {"EGN", {Cp("ЕТ Иванов"), Cp("Русе"), "831234567"}, {Cp("Иванов ЕТ"), Cp("Варна"), " 831234567 "}},
      {"cleared name and town", {Cp("Иван Петров"), Cp("София"), ""}, {Cp("иван-петров"), Cp("СОФИЯ"), ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.match);
    server_.registry().Isql("delete from coresp;");
    auto first = Importer(), second = Importer();
    const Added added = Add(*first, c.first);
    ASSERT_EQ(added.failure, "");
    const Added refused = Add(*second, c.second);
    EXPECT_NE(refused.failure.find("duplicate value"), std::string::npos) << refused.failure;
    ASSERT_TRUE(first->Commit(true));
    const Added found = Add(*second, c.second);
    EXPECT_EQ(found.failure, "");
    EXPECT_EQ(found.id, added.id);
    EXPECT_EQ(found.foundold, 1);
    ASSERT_TRUE(second->Commit(true));
    EXPECT_EQ(Committed("select count(*) from coresp"), (Rows{{"1"}}));
  }
}

// Another importer commits the same correspondent between this call's
// lookup and its insert: a trigger does it in an autonomous transaction,
// just before the row is stored.
TEST_F(ConcurrentCorrespondents, OneCommittedByAnotherSinceTheLookupIsTaken) {
  server_.registry().Isql(
      "SET TERM ^ ;\n"
      "CREATE TRIGGER other_importer FOR coresp ACTIVE BEFORE INSERT POSITION 0 AS\n"
      "BEGIN\n"
      "  IF (NEW.cor_name = 'Race' AND NEW.cor_id < 1000) THEN\n"
      "    IN AUTONOMOUS TRANSACTION DO\n"
      "      INSERT INTO coresp (cor_id, cor_name, cor_city) VALUES (1000, 'Race', NEW.cor_city);\n"
      "END^\n"
      "SET TERM ; ^\n");
  auto importer = Importer();
  const Added added = Add(*importer, {"Race", "Town", ""});
  EXPECT_EQ(added.failure, "");
  EXPECT_EQ(added.id, 1000);
  EXPECT_EQ(added.foundold, 1);
  ASSERT_TRUE(importer->Commit(true));
  EXPECT_EQ(Committed("select cor_id from coresp"), (Rows{{"1000"}}));
}

}  // namespace
}  // namespace keltrix::test
