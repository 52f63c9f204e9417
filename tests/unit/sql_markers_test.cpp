/*
 * Checks how SQL text with :name markers is rewritten to ? placeholders and which parameter names
 * come out of it. A table of cases runs through one parameterised test that compares both the new
 * text and the names, so a marker replaced but not listed, or the reverse, fails. Two single tests
 * add the merging of repeated names and bytes outside ASCII.
 */
#include <gtest/gtest.h>

#include "platform/db/SqlMarkers.h"

namespace keltrix {
namespace {

struct MarkerCase {
  const char* sql;
  const char* rewritten;
  // One entry for each ? in the same order, spelled as in the SQL: :x and :X give two entries, x
  // and X.
  std::vector<std::string> names;
};

class SqlMarkersTable : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(SqlMarkersTable, RewritesOnlyRealMarkers) {
  const MarkerCase& c = GetParam();
  const TSqlMarkers out = ReplaceParamMarkers(c.sql);
  EXPECT_EQ(out.sql, c.rewritten);
  EXPECT_EQ(out.names, c.names);
}

// A name must follow its colon directly and may not start with a digit, so ": c" and ":1" stay as
// text. An unclosed literal or comment runs to the end of the SQL, hiding markers in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlMarkersTable,
    ::testing::Values(
        MarkerCase{"select * from t where a = :a", "select * from t where a = ?", {"a"}},
        MarkerCase{"insert into t (a,b) values (:prmA,:prmB)", "insert into t (a,b) values (?,?)",
                   {"prmA", "prmB"}},
        MarkerCase{"where x=:id)", "where x=?)", {"id"}},
        MarkerCase{"where a = :x or b = :X", "where a = ? or b = ?", {"x", "X"}},
        // a colon inside a literal, with a doubled quote before it
        MarkerCase{"select 'it''s :no', '10:30' from t where a=:yes",
                   "select 'it''s :no', '10:30' from t where a=?", {"yes"}},
        MarkerCase{"select \"col:x\" from t where a=:v", "select \"col:x\" from t where a=?", {"v"}},
        MarkerCase{"select a -- :comment\n from t where b=:b", "select a -- :comment\n from t where b=?",
                   {"b"}},
        MarkerCase{"select /* :c1\n :c2 */ a from t where b=:b", "select /* :c1\n :c2 */ a from t where b=?",
                   {"b"}},
        MarkerCase{"select a from t where b = : c or d = :1", "select a from t where b = : c or d = :1", {}},
        MarkerCase{"x = :a_b$1, y = :_z", "x = ?, y = ?", {"a_b$1", "_z"}},
        MarkerCase{"select 'unclosed :x", "select 'unclosed :x", {}},
        MarkerCase{"select a /* unclosed :x", "select a /* unclosed :x", {}},
        MarkerCase{"a - :b", "a - ?", {"b"}},
        MarkerCase{"", "", {}}));

// Unlike the rewriting, this list ignores case and keeps the first spelling: Id, ID and id become
// the single entry Id.
TEST(SqlMarkers, RepeatedNameIsOneParameter) {
  EXPECT_EQ(ParamMarkerNames("a = :Id or b = :ID or c = :other or d = :id"),
            (std::vector<std::string>{"Id", "other"}));
}

TEST(SqlMarkers, CyrillicLiteralBytesPassUnchanged) {
  const std::string sql = "select '\xC0:\xFF' from t where a = :p";
  EXPECT_EQ(ReplaceParamMarkers(sql).sql, "select '\xC0:\xFF' from t where a = ?");
}

}  // namespace
}  // namespace keltrix
