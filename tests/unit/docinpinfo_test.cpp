/*
 * Checks how a semicolon-separated descriptor is read into a tDInpInfo, and what a document keeps
 * or loses when such a text is applied to it. The parsing tests compare the parsed values alone.
 * The document tests start from a document that already has a parent, link text, service and
 * direction, so that values kept and values overwritten can be told apart.
 */
#include "documents/DocInpInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/LWDoc.h"
#include "documents_fixture.h"

namespace keltrix {
namespace {

// The fields in their order, as one list to compare.
std::vector<std::string> Fields(const tDInpInfo& i) {
  // Numbers and flags become text so that one vector comparison covers all the fields and a
  // mismatch prints the whole row.
  auto n = [](std::int64_t v) { return std::to_string(v); };
  return {n(i.KeepStr2()),   n(i.Direction()), n(i.Linked()),   n(i.Number()), n(i.Kind()),
          n(i.ICType()),     n(i.DocTypeId()), n(i.ClassId()),  n(i.DestId()), n(i.ExecId()),
          n(i.RegIndexId()), n(i.ServiceId()), n(i.PrefixId()), i.Text1(),     i.Text2(),
          n(i.Flag1()),      n(i.Flag2()),     n(i.Count()),    n(i.Value())};
}

TEST(InputDescriptor, ParseTable) {
  using F = std::vector<std::string>;
  // The items come in another order than the fields: number, direction letter, three letters, six
  // ids, two flags, count, value, two texts and, as the 16th, the prefix id. In the full row, 7 is
  // therefore the last id although it follows the texts. The count 300 becomes 300 - 256 = 44, and
  // the texts keep their spaces.
  struct Case {
    const char* what;
    std::string text;
    F fields;  // keep, dir, linked, number, kind, ictype, 7 ids, texts, flags, count, value
  } cases[] = {
      {"empty: nothing read",
       "",
       {"0", "0", "0", "0", "0", "0", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "", "0", "0",
        "0", "0"}},
      {"short letters read as IMM, missing items take defaults",
       "7;P;OR",
       {"0", "0", "0", "7", "2", "11", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "", "0", "0",
        "1", "0"}},
      {"outgoing, keeps link text and parent",
       ";U;ORL",
       {"1", "1", "1", "0", "1", "15", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "", "0", "0",
        "1", "0"}},
      {"internal: M as letter 3 drops the link text too",
       ";S;NRM;;;;;;;1;1",
       {"0", "2", "0", "0", "0", "18", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "", "1", "1",
        "1", "0"}},
      {"no letter known: no kind code",
       "x;Q;XYZ",
       {"0", "0", "0", "0", "0", "0", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "", "0", "0",
        "1", "0"}},
      {"every item, count cut to 8 bits, the 17th ignored",
       "12;P;IRLx;1;2;3;4;5;6;1;1;300;-9;t 1; t2 ;7;99",
       {"1", "0", "1", "12", "2", "12", "1", "2", "3", "4", "5", "6", "7", "t 1", " t2 ", "1", "1",
        "44", "-9"}},
      {"flags only for exactly 1",
       ";;;;;;;;;01; 1",
       {"0", "0", "0", "0", "0", "11", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "", "0", "0",
        "1", "0"}},
      {"a negative count keeps its low 8 bits",
       ";;;;;;;;;;;-1",
       {"0", "0", "0", "0", "0", "11", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "", "", "0", "0",
        "255", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Fields(tDInpInfo(c.text)), c.fields);
  }
}

// Text that is no plain integer, or is outside 32 bits, reads like a missing id, -1. So 2147483647
// is taken and 2147483648 is not. An id of -5 is still accepted, so a negative id does not always
// mean a missing one.
TEST(InputDescriptor, IntegersAreASignAndDigitsOnly) {
  struct Case {
    std::string item;
    std::int32_t id;
  } cases[] = {{"5", 5},           {"+5", 5},
               {"-5", -5},         {"007", 7},
               {" 5", -1},         {"5 ", -1},
               {"5x", -1},         {"0x1F", -1},
               {"$1F", -1},        {"+", -1},
               {"-", -1},          {"+-5", -1},
               {"", -1},           {"2147483647", 2147483647},
               {"2147483648", -1}, {"-2147483648", -2147483647 - 1}};
  for (const Case& c : cases) {
    // The brackets make leading and trailing spaces, and the empty item, visible in a failure
    // message.
    SCOPED_TRACE("[" + c.item + "]");
    EXPECT_EQ(tDInpInfo(";;;" + c.item).DocTypeId(), c.id);
  }
}

// Unlinking changes more than the link: the code falls from 12, the one for IRL, to 11, and the
// link text is no longer kept.
TEST(InputDescriptor, SetLinkedFalseClearsTheFlags) {
  tDInpInfo info(";;IRL;;;;;;;1;1");
  ASSERT_TRUE(info.Flag1());
  info.SetLinked(false);
  EXPECT_FALSE(info.Flag1());
  EXPECT_FALSE(info.Flag2());
  EXPECT_FALSE(info.KeepStr2());
  EXPECT_EQ(info.ICType(), 11);
}

// Service 5 has a row with a term, while the service 3 set on the document has none in this setup.
class InputDescriptorOnDocument : public test::DocumentsFixture {
 protected:
  void SetUp() override {
    reg_.Isql("insert into services (service_id, service_term) values (5, 3);\ncommit;\n");
    doc_.SetDBMan(&Db());
    doc_.SetParentId(9);
    doc_.SetStr2("see 9");
    doc_.SetService(3);
    doc_.SetDirection(1);
  }
  tLWDoc doc_;
};

TEST_F(InputDescriptorOnDocument, KeepsWhatTheLettersKeep) {
  // The third letter L keeps parent 9, while M as the second letter drops the link text. The
  // direction item is empty, yet direction 1 stays. A service id of 0 is a given value and
  // replaces 3.
  doc_.SetInputInfo(";;OML;1;2;3;4;5;0;;;;;;;8");
  EXPECT_EQ(doc_.Direction(), 1);
  EXPECT_EQ(doc_.ParentId(), 9);
  EXPECT_EQ(doc_.ICType(), 15);
  EXPECT_EQ(doc_.Str2(), "");
  EXPECT_EQ(doc_.ServiceId(), 0);
  EXPECT_EQ((std::vector<std::int32_t>{doc_.DocTypeId(), doc_.ClassId(), doc_.DestId(),
                                       doc_.ExecId(), doc_.RegIndexId(), doc_.PrefixId()}),
            (std::vector<std::int32_t>{1, 2, 3, 4, 5, 8}));
}

TEST_F(InputDescriptorOnDocument, ServiceAfterTheOtherIds) {
  doc_.SetInputInfo(";;IRR;;;;;;5");
  // "R" is no third letter: the parent is kept only with "L".
  EXPECT_EQ(doc_.ParentId(), 0);
  // R as the second letter keeps the link text even though the parent is dropped, so the two are
  // decided separately.
  EXPECT_EQ(doc_.Str2(), "see 9");
  EXPECT_EQ(doc_.ServiceId(), 5);
  EXPECT_EQ(doc_.DocTypeId(), -1);
}

// The document does not simply copy the parsed values: an empty descriptor parses to code 0 and
// service -1, but the document ends with 11 and 0. The other ids checked here do become -1.
TEST_F(InputDescriptorOnDocument, EmptyDescriptorClearsLinkAndParent) {
  doc_.SetInputInfo("");
  EXPECT_EQ(doc_.Direction(), 0);
  EXPECT_EQ(doc_.ICType(), 11);
  EXPECT_EQ(doc_.ParentId(), 0);
  EXPECT_EQ(doc_.Str2(), "");
  EXPECT_EQ(doc_.ServiceId(), 0);
  EXPECT_EQ(doc_.DestId(), -1);
  EXPECT_EQ(doc_.PrefixId(), -1);
}

}  // namespace
}  // namespace keltrix
