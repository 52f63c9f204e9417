/*
 * Checks how a registry's numbering setting becomes a numbering kind. LoadNumberingMode runs a
 * query through the function it is given and sets the global NumberingMode from the keyword found;
 * NumberingKind then combines that mode with its three arguments. The first tests set the mode
 * directly or pass small lambdas, while NumberingRegistryTest reads a real database. As the mode
 * is shared by the whole process, it is reset before and after each test.
 */
#include "foundation/hownum.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "LogCapture.h"
#include "TestRegistry.h"
#include "foundation/IBXMan.h"

namespace keltrix {
namespace {

class NumberingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetNumberingModeForTest();
  }
  void TearDown() override { ResetNumberingModeForTest(); }
  test::LogCapture log_;
};

TEST_F(NumberingTest, KindForEveryMode) {
  // The three numbers stand in the order of NumberingKind's arguments. Zero, positive and negative
  // values are separate cases: in mode 3 a regInd of 5 gives kind 3, -1 gives 1, and 0 leaves the
  // choice to service.
  struct Case {
    int mode;
    std::int32_t regInd, service, parent;
    TNumberingKind kind;
  } cases[] = {
      {0, 0, 5, 0, 1},  {0, 0, 0, 0, 2},    {1, 0, 5, 0, 1},   {1, 5, 0, 0, 2},   {1, 0, -1, 0, 1},
      {2, 0, 0, 0, 3},  {3, 5, 5, 0, 3},    {3, -1, 5, 0, 1},  {3, 0, -1, 0, 1},  {3, 0, 0, 0, 2},
      {4, 0, 0, 0, 6},  {5, 0, 5, 0, 1},    {5, 0, -1, 0, 6},  {5, 0, 0, 0, 6},   {6, 0, 0, 0, 7},
      {7, 0, 0, 0, 8},  {8, 5, 5, 0, 7},    {8, 0, 0, 7, 9},   {8, 0, 0, -7, 9},  {9, 5, 0, 0, 8},
      {9, -1, 0, 0, 8}, {9, 0, 5, 0, 2},    {10, 0, 0, 0, 10}, {11, 5, 0, 0, 6},  {11, -1, 0, 0, 1},
      {12, 0, 0, 0, 4}, {12, 0, 0, 7, 5},   {13, 0, 0, 0, 11}, {14, 0, 0, 0, 13}, {15, 0, 0, 0, 14},
      {16, 0, 0, 0, 15}, {17, 0, 5, 0, 16}, {17, 0, -1, 0, 11}, {17, 5, 0, 0, 11}, {1, 0, 0, 7, 5},
      {18, 0, 0, 0, 3}, {200, 0, 5, 0, 3},  {255, 0, 0, 3, 5},
  };
  for (const Case& c : cases) {
    NumberingMode = static_cast<TNumberingMode>(c.mode);
    EXPECT_EQ(NumberingKind(c.regInd, c.service, c.parent), c.kind)
        << "mode " << c.mode << " (" << c.regInd << ", " << c.service << ", " << c.parent << ")";
  }
}

TEST_F(NumberingTest, UnsetGetDSGivesModeOneWithoutAQuery) {
  // Starting from 7 proves that the load itself writes 1 and does not just leave an earlier value.
  NumberingMode = 7;
  LoadNumberingMode(nullptr);
  EXPECT_EQ(NumberingMode, 1);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(NumberingTest, FailingGetDSGivesModeOneAndIsLogged) {
  std::string asked;
  NumberingMode = 7;
  LoadNumberingMode([&](const std::string& sql, bool open) -> TDataSet* {
    asked = sql;
    EXPECT_TRUE(open);
    throw std::runtime_error("Table unknown SYSTEM_STRINGS");
  });
  EXPECT_EQ(asked, "Select sys_str from system_strings where sys_id=9");
  EXPECT_EQ(NumberingMode, 1);
  EXPECT_EQ(log_.Lines(), std::vector<std::string>{"LoadNumberingMode exception : Table unknown SYSTEM_STRINGS"});
  // A null data set is a second kind of failure: it comes back without an exception and must not
  // be dereferenced.
  LoadNumberingMode([](const std::string&, bool) -> TDataSet* { return nullptr; });
  EXPECT_EQ(NumberingMode, 1);
}

// Row 9 of a real registry, read through the database manager.
class NumberingRegistryTest : public NumberingTest {
 protected:
  // Sets row 9 (a missing value deletes it), then loads the mode.
  TNumberingMode LoadWithRow9(const std::string& rowSql) {
    // The row is changed before the manager is created, and each call makes a new manager, so
    // every load sees the row as just written.
    reg_.Isql(rowSql);
    TIBXMan man(reg_.path(), "", "");
    LoadNumberingMode([&](const std::string& sql, bool open) { return man.GetDS("wq", sql, open, false); });
    return NumberingMode;
  }
  // The literal goes into the statement as it is. Callers add the quotes themselves, which lets
  // the same helper write an SQL NULL.
  static std::string SetRow(const std::string& literal) {
    return "UPDATE system_strings SET sys_str = " + literal + " WHERE sys_id = 9;\n";
  }
  test::TestRegistry reg_;
};

TEST_F(NumberingRegistryTest, KeywordOfRow9SelectsTheMode) {
  struct Case {
    std::string literal;
    int mode;
  } cases[] = {
      {"'REGIND'", 2},        {"'priorrid'", 3},     {"'DestRid'", 4},       {"'REGINDPREF'", 15},
      {"'REGINDPREFCNT'", 16}, {"'PREFSERVREGID'", 17}, {"'MANUAL'", 12},      {"' REGIND'", 1},
      {"'REGIND '", 1},       {"''", 1},             {"'UNKNOWN'", 1},       {"NULL", 1},
  };
  // Letter case is ignored, as 'priorrid' selects mode 3, but blanks are not trimmed: ' REGIND'
  // falls back to 1.
  for (const Case& c : cases) EXPECT_EQ(LoadWithRow9(SetRow(c.literal)), c.mode) << c.literal;
  // The deletion comes last because the UPDATE of SetRow would find no row after it.
  EXPECT_EQ(LoadWithRow9("DELETE FROM system_strings WHERE sys_id = 9;\n"), 1);
}

TEST_F(NumberingRegistryTest, ModeIsReadAgainOnEachLoad) {
  EXPECT_EQ(LoadWithRow9(SetRow("'CLASSRID'")), 10);
  EXPECT_EQ(NumberingKind(0, 0, 0), 10);
  EXPECT_EQ(LoadWithRow9(SetRow("'REGINDINOUT'")), 7);
  EXPECT_EQ(NumberingKind(0, 0, 0), 8);
}

TEST_F(NumberingRegistryTest, MissingTableGivesModeOne) {
  reg_.Isql("DROP TABLE system_strings;\n");
  TIBXMan man(reg_.path(), "", "");
  // The missing table has to reach LoadNumberingMode as an exception, since the test expects its
  // log line as well as the fallback to 1.
  man.fRaiseErrors = true;
  NumberingMode = 5;
  LoadNumberingMode([&](const std::string& sql, bool open) { return man.GetDS("wq", sql, open, false); });
  EXPECT_EQ(NumberingMode, 1);
  bool logged = false;
  for (const std::string& line : log_.Lines())
    logged = logged || line.find("LoadNumberingMode exception : ") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace keltrix
