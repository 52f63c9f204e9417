#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestText.h"
#include "documents/LWDoc.h"
#include "documents_fixture.h"
#include "platform/os/Clock.h"

namespace keltrix {
namespace {

TEST(LWDocModel, DirectionAndParentGiveTheKindCode) {
  struct Case {
    std::int32_t direction, parent, icType;
  } cases[] = {{0, 0, 11}, {0, 9, 12}, {1, 0, 14}, {1, 9, 15}, {2, 0, 18},
               {2, 9, 18}, {5, 0, 11}, {5, 9, 11}, {-1, 9, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + "/" + std::to_string(c.parent));
    tLWDoc byDirection, byParent;
    byDirection.SetParentId(c.parent);
    byDirection.SetDirection(c.direction);
    byParent.SetDirection(c.direction);
    byParent.SetParentId(c.parent);
    EXPECT_EQ(byDirection.ICType(), c.icType);
    EXPECT_EQ(byParent.ICType(), c.icType);
  }
  tLWDoc doc;
  doc.SetDirection(1);
  EXPECT_EQ(doc.ICType(), 14);
  doc.SetParentId(77);
  EXPECT_EQ(doc.ICType(), 15);
  doc.SetICType(11);  // written directly, as the exchange import does
  EXPECT_EQ(doc.ICType(), 11);
}

TEST(LWDocModel, SettersCutTheirTexts) {
  const std::string long3000(3000, 'a');
  struct Case {
    const char* what;
    std::function<void(tLWDoc&, const std::string&)> set;
    std::function<std::string(const tLWDoc&)> get;
    std::size_t kept;
  } cases[] = {
      {"About", &tLWDoc::SetAbout, &tLWDoc::About, 2048},
      {"ExtId", &tLWDoc::SetExtId, &tLWDoc::ExtId, 25},
      {"CadNum", &tLWDoc::SetCadNum, &tLWDoc::CadNum, 50},
      {"Extra1", &tLWDoc::SetExtra1, [](const tLWDoc& d) { return d.Extra(1); }, 50},
      {"Extra3", &tLWDoc::SetExtra3, [](const tLWDoc& d) { return d.Extra(3); }, 50},
      {"Extra0", &tLWDoc::SetExtra0, [](const tLWDoc& d) { return d.Extra(0); }, 3000},
      {"Extra2", &tLWDoc::SetExtra2, [](const tLWDoc& d) { return d.Extra(2); }, 3000},
      {"Extra4", &tLWDoc::SetExtra4, [](const tLWDoc& d) { return d.Extra(4); }, 3000},
      {"Str1", &tLWDoc::SetStr1, &tLWDoc::Str1, 3000},
      {"Str2", &tLWDoc::SetStr2, &tLWDoc::Str2, 3000},
      {"FNum", &tLWDoc::SetFNum, &tLWDoc::FNum, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tLWDoc doc;
    c.set(doc, long3000);
    EXPECT_EQ(c.get(doc), long3000.substr(0, c.kept));
  }
  tLWDoc doc;
  doc.SetIdTxt(" \t 12/2026 \r\n\x01");
  EXPECT_EQ(doc.IdTxt(), "12/2026");
}

TEST(LWDocModel, CreateAndClearValues) {
  SetClockForTest(46000.25);
  tLWDoc doc;
  EXPECT_EQ(doc.UserId(), -100);
  EXPECT_EQ(doc.Direction(), 0);
  EXPECT_EQ(doc.Express(), 0);
  EXPECT_EQ(doc.DtCor(), 0);
  EXPECT_EQ(doc.DtEnd(), 0);
  EXPECT_EQ(doc.RegDate(), 0);
  EXPECT_EQ(doc.Flags(), "00000000000000000000");
  EXPECT_FALSE(doc.HowSet());

  doc.SetUser(5, true);
  doc.SetCompDesc(3);
  doc.SetDtClose(45000);
  doc.SetHow(3);
  doc.SetDtEnd(1);
  doc.SetRegDate(2);
  doc.SetCor(4, "A");
  doc.SetAbout("x");
  doc.SetFlags("1");
  doc.Clear();
  EXPECT_EQ(doc.Direction(), -1);
  EXPECT_EQ(doc.Express(), -1);
  EXPECT_EQ(doc.DtCor(), 46000.25);
  EXPECT_EQ(doc.DtEnd(), 46030.25);
  EXPECT_EQ(doc.RegDate(), 46000.25);
  EXPECT_FALSE(doc.DtEndSet());
  EXPECT_FALSE(doc.RegDateSet());
  EXPECT_EQ(doc.CorCount(), 0);
  EXPECT_EQ(doc.About(), "");
  EXPECT_EQ(doc.Flags(), "00000000000000000000");
  // Kept by Clear.
  EXPECT_EQ(doc.UserId(), 5);
  EXPECT_TRUE(doc.StrictCheck());
  EXPECT_EQ(doc.CompDesc(), 3);
  EXPECT_EQ(doc.DtClose(), 45000);
  EXPECT_TRUE(doc.HowSet());
  SetClockForTest(std::nullopt);

  tLWDoc fresh;
  fresh.Clear();
  EXPECT_EQ(fresh.UserId(), -100);
}

TEST(LWDocModel, CorrespondentsMatchByIdFirstWins) {
  tLWDoc doc;
  doc.SetCor(5, "First");
  doc.SetCor(6, "Other");
  doc.SetCor(5, "Second");
  EXPECT_EQ(doc.Cors(), (TDocCors{{"Second", 5}, {"Other", 6}}));
  doc.AddCor("Again", 5);  // appended as it is
  EXPECT_EQ(doc.CorCount(), 3);
  std::string name = "stale";
  doc.GetCorName(5, name);
  EXPECT_EQ(name, "Second");
  doc.GetCorName(99, name);
  EXPECT_EQ(name, "");
}

TEST(LWDocModel, SetHowKeepsOnlyAPositiveKind) {
  tLWDoc doc;
  doc.SetHow(0);
  EXPECT_FALSE(doc.HowSet());
  doc.SetHow(3);
  EXPECT_TRUE(doc.HowSet());
  doc.SetHow(-2);
  EXPECT_FALSE(doc.HowSet());
}

TEST(LWDocModel, QueryNamesDifferAmongLiveDocuments) {
  std::vector<std::unique_ptr<tLWDoc>> docs;
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    docs.push_back(std::make_unique<tLWDoc>());
    EXPECT_EQ(docs.back()->QueryName().rfind("__Ind", 0), 0u);
    names.insert(docs.back()->QueryName());
  }
  EXPECT_EQ(names.size(), docs.size());
}

TEST(LWDocModel, WithoutAManagerADefinedError) {
  tLWDoc doc;
  EXPECT_THROW(doc.SetDocType(3), ELWDocError);
  EXPECT_THROW(doc.SetService(3), ELWDocError);
  EXPECT_EQ(doc.DocTypeId(), 0);
  EXPECT_THROW(doc.InsertNewDoc(false), ELWDocError);
  EXPECT_THROW(doc.StartFirstStep(1, 1), ELWDocError);
  EXPECT_THROW(doc.CreateInitialRouting(1, "x"), ELWDocError);
  EXPECT_THROW(doc.SetDBMan(nullptr), ELWDocError);
  // A fixed deadline needs no term query.
  doc.SetDtEnd(46000);
  doc.SetDocType(3);
  doc.SetService(4);
  EXPECT_EQ(doc.DtEnd(), 46000);
}

class LWDocManager : public test::DocumentsFixture {};

TEST_F(LWDocManager, DestroyingADocumentFreesOnlyItsOwnQuery) {
  Db().GetDS("wq", "select 1 from rdb$database", true, false);
  std::string name;
  {
    tLWDoc doc;
    doc.SetDBMan(&Db());
    name = doc.QueryName();
    ASSERT_NE(Db().FindDS(name), nullptr);
  }
  EXPECT_EQ(Db().FindDS(name), nullptr);
  EXPECT_NE(Db().FindDS("wq"), nullptr);
  EXPECT_EQ(test::ReadRows(Db(), "select count(*) from documents"), (test::Rows{{"0"}}));
}

TEST_F(LWDocManager, ASecondManagerThatPreparesNothingLeavesNoLinkToTheFirst) {
  // A registry whose INSERT_NEW_DOC takes no inputs: nothing to prepare.
  test::TestRegistry other;
  other.Isql(
      "SET TERM ^ ;\n"
      "CREATE OR ALTER PROCEDURE insert_new_doc RETURNS (docid INTEGER, idtxt VARCHAR(255))\n"
      "AS BEGIN docid = 1; SUSPEND; END^\n"
      "SET TERM ; ^\n");
  TIBXMan second(other.path(), "", "");
  tLWDoc doc;
  doc.SetDBMan(&Db());
  doc.SetDBMan(&second);
  doc.SetUser(1, false);
  doc.SetDtEnd(46000);
  doc.SetDocType(1);
  doc.SetDest(1);
  doc.SetExec(1);
  try {
    doc.InsertNewDoc(false);
    ADD_FAILURE() << "registered";
  } catch (const ELWDocError& e) {
    EXPECT_EQ(test::Utf8(e.what()), "LWDoc : Липсва insert_new-doc !!!");
  }
  EXPECT_EQ(Committed("select count(*) from documents"), (test::Rows{{"0"}}));
}

}  // namespace
}  // namespace keltrix
