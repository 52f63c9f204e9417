/*
 * Runs tstatparser over rows of a test registry and checks the groups of states and the list of
 * names it builds. The fixture stores steps for algorithms 2 and 3, and its Parse helper selects
 * one algorithm's rows and hands them to the parser. Names gather over successive parses while the
 * state records are replaced, so results depend on what the same parser read before, until Clear.
 */
#include "documents/statparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestText.h"
#include "documents_fixture.h"
#include "platform/db/IBError.h"

namespace keltrix {
namespace {

using test::Cp;

// Groups of algorithm ALG the way the exchange import selects them.
std::string AlgorithmRows(int alg) {
  // The condition on PNDST_GRPFL drops steps without a matching state despite the left join, and
  // pndstgr_use = 2 leaves out the fifth step of algorithm 2. The order by step number decides
  // which rows are neighbours, and so the groups.
  return "select g.pndstgr_groupnum, s.pndst_id, g.PNDSTGR_SPUID, g.pndstgr_nextstgrp, "
         "g.pndstgr_stnum, s.pndst_txt, s.pndst_color, s.pndst_icon, g.pndstgr_actionid "
         "from PNDSTGROUPS g left join PNDSTATES s on g.PNDSTGR_STID = s.PNDST_ID "
         "where s.PNDST_GRPFL = 0 and g.PNDSTGR_ALGID = " +
         std::to_string(alg) + " and g.pndstgr_use = 2 order by g.PNDSTGR_STNUM";
}

class StateParser : public test::DocumentsFixture {
 protected:
  // The 7x, 8x and 9x numbers differ by column and row, so a mixed-up field shows in the
  // comparisons.
  void SetUp() override {
    reg_.Isql(
        "insert into pndstates values (10, 'Received', 1, 2, 0);\n"
        "insert into pndstates values (11, 'Checked', 3, 4, 0);\n"
        "insert into pndstates values (12, NULL, 0, 0, 0);\n"
        "insert into pndstates values (900000, 'Own manual', 0, 0, 0);\n"
        // algorithm 2: group numbers 5, 5, 7, 5 in step order
        "insert into pndstgroups values (1, 2, 5, 1, 10, 71, 81, 91, 2);\n"
        "insert into pndstgroups values (2, 2, 5, 2, 11, 72, 82, 92, 2);\n"
        "insert into pndstgroups values (3, 2, 7, 3, 12, 73, 83, 93, 2);\n"
        "insert into pndstgroups values (4, 2, 5, 4, 10, 74, 84, 94, 2);\n"
        "insert into pndstgroups values (5, 2, 5, 5, 11, 75, 85, 95, 1);\n"
        // algorithm 3: the manual pseudo-state as the first step
        "insert into pndstgroups values (6, 3, 1, 1, 900000, 0, 0, 0, 2);\n"
        "insert into pndstgroups values (7, 3, 1, 2, 10, 0, 0, 0, 2);\n"
        "commit;\n");
  }

  // The parser must read the set to its end. A failed ASSERT here leaves only this helper, not the
  // calling test.
  void Parse(tstatparser& parser, int alg) {
    TDataSet* ds = Db().GetDS("wq", AlgorithmRows(alg), true, false);
    ASSERT_NE(ds, nullptr) << Db().fLastError;
    parser.Parse(*ds);
    EXPECT_TRUE(ds->Eof());
  }

  // The two pseudo-states are expected after the names from the rows, with fixed ids.
  static std::vector<std::pair<std::string, std::int32_t>> WithPseudoStates(
      std::vector<std::pair<std::string, std::int32_t>> names) {
    names.emplace_back(Cp("Ръчна промяна на състоянието"), 900000);
    names.emplace_back(Cp("Анулиране"), 900001);
    return names;
  }
};

TEST_F(StateParser, AlgorithmWithoutRowsGivesOnlyThePseudoStates) {
  tstatparser parser;
  Parse(parser, 1);
  EXPECT_TRUE(parser.States().empty());
  EXPECT_EQ(parser.Names(), WithPseudoStates({}));
  EXPECT_EQ(parser.NameId(0), 900000);
}

TEST_F(StateParser, RunsOfGroupNumbersMakeGroups) {
  tstatparser parser;
  Parse(parser, 2);
  // Only neighbouring rows with equal numbers share a group: 5, 5, 7, 5 gives sizes 2, 1, 1, and
  // the last 5 does not rejoin the first group.
  const auto& groups = parser.States();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].size(), 2u);
  EXPECT_EQ(groups[1].size(), 1u);
  EXPECT_EQ(groups[2].size(), 1u);
  // A repeated state keeps both entries; a null name reads as "".
  EXPECT_EQ(parser.Names(),
            WithPseudoStates({{"Received", 10}, {"Checked", 11}, {"", 12}, {"Received", 10}}));
  // This is the third row, and its NameIndex is 2 because indexes run on across groups.
  const TPendingState& s = *groups[1][0];
  EXPECT_EQ((std::vector<std::int32_t>{s.NameIndex, s.StepNum, s.Color, s.Icon, s.NextGroup,
                                       s.GroupNum, s.ActionId, s.StateId, s.SpuId}),
            (std::vector<std::int32_t>{2, 3, 0, 0, 83, 7, 93, 12, 73}));
  EXPECT_EQ(groups[2][0]->StepNum, 4);
  EXPECT_EQ(groups[0][0]->Color, 1);
  EXPECT_EQ(groups[0][0]->Icon, 2);
}

TEST_F(StateParser, ARowOfTheManualPseudoStateLosesItsNameEntry) {
  tstatparser parser;
  Parse(parser, 3);
  // "Own manual" from the row is gone; id 900000 appears once, under the pseudo-state's own name
  // at the end.
  EXPECT_EQ(parser.Names(), WithPseudoStates({{"Received", 10}}));
  EXPECT_EQ(parser.NameId(0), 10);
  // Indexes stay those of the moment each state was added.
  EXPECT_EQ(parser.States()[0][0]->NameIndex, 0);
  EXPECT_EQ(parser.States()[0][1]->NameIndex, 1);
}

TEST_F(StateParser, SecondParseAppendsNamesAndReplacesRecords) {
  tstatparser parser;
  Parse(parser, 3);
  Parse(parser, 2);
  // The pseudo-states of the first parse do not stay in the middle: they stand once, after the
  // names of both parses.
  EXPECT_EQ(parser.Names(),
            WithPseudoStates(
                {{"Received", 10}, {"Received", 10}, {"Checked", 11}, {"", 12}, {"Received", 10}}));
  // Algorithm 3 began with state 900000, so finding 10 here shows that its records were replaced.
  EXPECT_EQ(parser.States()[0][0]->StateId, 10);
  EXPECT_EQ(parser.States()[0][1]->StateId, 11);
  // Clear removes the pseudo-states too, unlike a parse without rows, which leaves those two
  // names.
  parser.Clear();
  EXPECT_TRUE(parser.States().empty());
  EXPECT_EQ(parser.NameCount(), 0);
}

TEST_F(StateParser, MissingColumnRaisesTheDataAccessFailure) {
  tstatparser parser;
  // The select itself succeeds with its one column, so the exception comes from Parse asking for
  // the others.
  TDataSet* ds = Db().GetDS("wq", "select pndstgr_groupnum from pndstgroups", true, false);
  ASSERT_NE(ds, nullptr);
  EXPECT_THROW(parser.Parse(*ds), EDatabaseError);
}

}  // namespace
}  // namespace keltrix
