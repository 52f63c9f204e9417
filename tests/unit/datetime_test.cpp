#include "platform/text/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/text/DateFormat.h"

namespace keltrix {
namespace {

constexpr double kMs = 1.0 / 86'400'000;

struct Expected {
  int year, month, day, hour, minute, second, ms;
};

void ExpectParts(TDateTime value, const Expected& e) {
  const DateTimeParts p = DecodeDateTime(value);
  EXPECT_EQ(p.year, e.year) << value;
  EXPECT_EQ(p.month, e.month) << value;
  EXPECT_EQ(p.day, e.day) << value;
  EXPECT_EQ(p.hour, e.hour) << value;
  EXPECT_EQ(p.minute, e.minute) << value;
  EXPECT_EQ(p.second, e.second) << value;
  EXPECT_EQ(p.millisecond, e.ms) << value;
}

TEST(DateTimeValueTest, DaysSince30December1899WithTheTimeAsFraction) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(1998, 7, 24), 36000);
  EXPECT_EQ(EncodeDate(2177, 12, 28), 36000 + 65536);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  ExpectParts(0, {1899, 12, 30, 0, 0, 0, 0});
  ExpectParts(EncodeDate(2026, 12, 19) + EncodeTime(9, 4, 5, 7), {2026, 12, 19, 9, 4, 5, 7});
  // Before day 0 the fraction still counts forward from midnight.
  ExpectParts(-1.25, {1899, 12, 29, 6, 0, 0, 0});
  EXPECT_EQ(DecodeDateTime(EncodeDate(2026, 12, 19)).dayOfWeek, 7);  // a Saturday
}

TEST(DateTimeValueTest, RoundsToWholeMillisecondsFirst) {
  const TDateTime day = EncodeDate(2008, 12, 31);
  ExpectParts(day + 1 - 0.4 * kMs, {2009, 1, 1, 0, 0, 0, 0});
  ExpectParts(day + 1 - 0.6 * kMs, {2008, 12, 31, 23, 59, 59, 999});
  ExpectParts(day + 7.4 * kMs, {2008, 12, 31, 0, 0, 0, 7});
  // An exact half goes to the even neighbour.
  ExpectParts(0.5 * kMs, {1899, 12, 30, 0, 0, 0, 0});
  ExpectParts(1.5 * kMs, {1899, 12, 30, 0, 0, 0, 2});
}

TEST(DateTimeValueTest, ImpossiblePartsAreRefused) {
  EXPECT_FALSE(IsValidDate(2009, 2, 29));
  EXPECT_TRUE(IsValidDate(2000, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_FALSE(IsValidDate(0, 1, 1));
  EXPECT_FALSE(IsValidTime(24, 0, 0, 0));
  EXPECT_THROW(EncodeDate(2008, 2, 30), std::invalid_argument);
  EXPECT_THROW(EncodeTime(10, 60, 0, 0), std::invalid_argument);
}

TEST(DateTimeValueTest, ValuesWithoutPartsDecodeAsZero) {
  for (const double v : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 2958466.0, -693594.0})
    ExpectParts(v, {1899, 12, 30, 0, 0, 0, 0});
  // Values that round into year 10000 or year 0 have no parts either.
  ExpectParts(2958466.0 - 0.1 * kMs, {1899, 12, 30, 0, 0, 0, 0});
  ExpectParts(-693594.0 + 0.1 * kMs, {1899, 12, 30, 0, 0, 0, 0});
  ExpectParts(2958465.5, {9999, 12, 31, 12, 0, 0, 0});
  ExpectParts(-693593.0, {1, 1, 1, 0, 0, 0, 0});
}

class ShortDateFormatTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetShortDateFormatForTest(); }
};

TEST_F(ShortDateFormatTest, DateConversionFollowsTheFormatsOrder) {
  TDateTime d = -1;
  EXPECT_EQ(ShortDateFormat(), "dd.mm.yyyy");
  ASSERT_TRUE(TryStrToDate("3.4.2010", d));
  EXPECT_EQ(d, EncodeDate(2010, 4, 3));
  SetShortDateFormat("M.d.yyyy");
  ASSERT_TRUE(TryStrToDate("3.4.2010", d));
  EXPECT_EQ(d, EncodeDate(2010, 3, 4));
  EXPECT_FALSE(TryStrToDate("25.12.2010", d));
  ResetShortDateFormatForTest();
  EXPECT_EQ(ShortDateFormat(), "dd.mm.yyyy");
}

TEST_F(ShortDateFormatTest, StrictFormsOnly) {
  TDateTime v = -1;
  for (const char* text : {"", ".", "..", "1.2.", "1..2010", "001.2.2010", "1.2.10", "1.2.20100", " 1.2.2010",
                           "1.2.2010 ", "a.b.cccc", "1.2.2010.", "1,2,2010"})
    EXPECT_FALSE(TryStrToDate(text, v)) << text;
  for (const char* text : {"", ":", "10", "10:", ":30", "1:2:3:4", "100:00", "10:30:", "10:30 PM", "10:30:00.5",
                           "-1:30", "23:60"})
    EXPECT_FALSE(TryStrToTime(text, v)) << text;
  EXPECT_EQ(v, -1);
  ASSERT_TRUE(TryStrToTime("7:5", v));
  EXPECT_EQ(v, EncodeTime(7, 5, 0, 0));
  ASSERT_TRUE(TryStrToTime("23:59:59", v));
  EXPECT_EQ(v, EncodeTime(23, 59, 59, 0));
}

// Each run of a letter is padded to its own length; the short-date format
// plays no part.
TEST_F(ShortDateFormatTest, FormatPadsEachRunToItsLength) {
  SetShortDateFormat("M.d.yyyy");
  const TDateTime v = EncodeDateTime({99, 3, 5, 7, 8, 9, 45});
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd.mm.yyyy", "05.03.0099"},
      {"dd.mm.yyyy hh:nn:ss", "05.03.0099 07:08:09"},
      {"dd.mm.yyyy-hh-nn", "05.03.0099-07-08"},
      {"dd.mm.yyyy hh:nn:ss.zzz", "05.03.0099 07:08:09.045"},
      {"mmdd-hns", "0305-789"},
      {"LW: d/m", "LW: 5/3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, v), c.text) << c.pattern;
  EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", EncodeDateTime({2024, 12, 31, 23, 59, 59, 999})),
            "31.12.2024 23:59:59");
}

}  // namespace
}  // namespace keltrix
