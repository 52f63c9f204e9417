// The SQL fragment routines of the database manager: parameter names,
// conditions and insert lists.
#include <gtest/gtest.h>

#include "dbman_fixture.h"

namespace keltrix::test {
namespace {

// One manager on one registry for the whole table; the routines only use it
// for its parameter marker.
class Fragments : public ::testing::Test {
 protected:
  // The registry is created first because the manager opens the file at its path. Both are plain
  // owning pointers, set up once and shared by the tests of this suite, so a row one test inserts
  // stays visible to the next.
  static void SetUpTestSuite() {
    reg_ = new TestRegistry;
    db_ = new TIBXMan(reg_->path(), "", "");
  }
  static void TearDownTestSuite() {
    // The manager goes before the registry, since its destructor still works on the open database.
    delete db_;
    delete reg_;
  }
  static TestRegistry* reg_;
  static TIBXMan* db_;
};
TestRegistry* Fragments::reg_ = nullptr;
TIBXMan* Fragments::db_ = nullptr;

TEST(NormalizeParamName, ReplacesDotsAndBlanks) {
  // Each dot or blank gives one underscore and runs are not merged, so the three characters of ".
  // ." give three underscores.
  EXPECT_EQ(TDBBaseMan::NormalizeParamName("a.b c"), "a_b_c");
  EXPECT_EQ(TDBBaseMan::NormalizeParamName("d.doc_id"), "d_doc_id");
  EXPECT_EQ(TDBBaseMan::NormalizeParamName(". ."), "___");
  EXPECT_EQ(TDBBaseMan::NormalizeParamName(""), "");
}

struct ConditionCase {
  const char* field;
  TFieldType type;
  std::uint16_t match;
  const char* cond;
  const char* param;
};

TEST_F(Fragments, BuildConditionTable) {
  // Only text fields look at the match number: 0 gives starting, 1 containing, and other values
  // such as 7 fall to equality. Integer fields compare with = even for 0 and 1. In the last row
  // only the parameter name is normalized; the field keeps its dot and blank.
  const ConditionCase cases[] = {
      {"doc_str2", ftString, 0, "doc_str2 starting :prmdoc_str2", "prmdoc_str2"},
      {"doc_str2", ftString, 1, "doc_str2 containing :prmdoc_str2", "prmdoc_str2"},
      {"doc_str2", ftString, 2, "doc_str2 = :prmdoc_str2", "prmdoc_str2"},
      {"doc_str2", ftString, 7, "doc_str2 = :prmdoc_str2", "prmdoc_str2"},
      {"doc_id", ftInteger, 0, "doc_id = :prmdoc_id", "prmdoc_id"},
      {"doc_id", ftInteger, 1, "doc_id = :prmdoc_id", "prmdoc_id"},
      {"a.b c", ftString, 0, "a.b c starting :prma_b_c", "prma_b_c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cond);
    TParams params;
    // The text left here must vanish: BuildCondition replaces its output, while AddInsertField
    // appends to its lists.
    std::string cond = "earlier text";
    db_->BuildCondition(params, c.field, c.type, std::string("v"), c.match, cond);
    EXPECT_EQ(cond, c.cond);
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params[0].Name(), c.param);
    EXPECT_EQ(params[0].DataType(), c.type);
    EXPECT_EQ(params[0].ParamType(), ptInputOutput);
    EXPECT_EQ(params[0].AsString(), "v");
  }
}

TEST_F(Fragments, AddInsertFieldBuildsBothListsInCallOrder) {
  TParams params;
  std::string fields, values;
  db_->AddInsertField(params, "DPD_STREET", ftString, std::string("x"), fields, values);
  EXPECT_EQ(fields, "DPD_STREET");
  EXPECT_EQ(values, ":prmDPD_STREET");
  db_->AddInsertField(params, "DPD_USERID", ftInteger, std::int64_t{5}, fields, values);
  db_->AddInsertField(params, "a.b", ftInteger, std::int64_t{6}, fields, values);
  EXPECT_EQ(fields, "DPD_STREET,DPD_USERID,a.b");
  // Insert markers keep the dot: a.b gives :prma.b here, where BuildCondition would give :prma_b.
  EXPECT_EQ(values, ":prmDPD_STREET,:prmDPD_USERID,:prma.b");
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params[1].Name(), "prmDPD_USERID");
  EXPECT_EQ(params[1].AsInteger(), 5);
  EXPECT_EQ(params[2].Name(), "prma.b");
  EXPECT_EQ(params[2].ParamType(), ptInputOutput);
}

// The lists run as they are built.
TEST_F(Fragments, BuiltInsertRuns) {
  TParams params;
  std::string fields, values;
  db_->AddInsertField(params, "sys_id", ftInteger, std::int64_t{77}, fields, values);
  db_->AddInsertField(params, "sys_str", ftString, std::string("built"), fields, values);
  ASSERT_TRUE(db_->ExecSQLParams("wq", "insert into system_strings (" + fields + ") values (" + values + ")",
                                 params))
      << db_->fLastError;
  TParams where;
  std::string cond;
  // Match 0 turns "bui" into a starting condition, which finds the row stored as "built".
  db_->BuildCondition(where, "sys_str", ftString, std::string("bui"), 0, cond);
  TDataSet* ds = db_->GetDSWithParams("wq", "select sys_id from system_strings where " + cond, where, true,
                                      false);
  // Both checks are needed, because GetDSWithParams can hand back a dataset that failed to open.
  ASSERT_TRUE(ds && ds->Active()) << db_->fLastError;
  EXPECT_EQ(ds->Fields(0).AsInteger(), 77);
}

}  // namespace
}  // namespace keltrix::test
