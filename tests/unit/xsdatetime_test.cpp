/*
 * Checks ParseXSDateTime against local times worked out by hand, under time zones that the tests
 * choose themselves. The fixture saves TZ before a test and restores it afterwards, so a test may
 * call Zone freely. Zone has to come before the first Parse, because the result depends on the
 * process's zone.
 */
#include "foundation/XSDateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>


namespace keltrix {
namespace {

class XSDateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // An unset TZ and an empty one are different states, so the flag records which of them
    // TearDown must restore.
    hadTz_ = tz != nullptr;
    // Copied, because a later setenv may invalidate the pointer that getenv returned.
    if (tz) oldTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void Zone(const char* tz) {
    setenv("TZ", tz, 1);
    // Makes the C library take up the changed TZ; the variable alone may not be reread.
    tzset();
  }
  // Widens byte by byte, which is right for ASCII alone; tests with other characters pass a u""
  // literal to ParseXSDateTime directly.
  static TDateTime Parse(const std::string& ascii) { return ParseXSDateTime(std::u16string(ascii.begin(), ascii.end())); }
  static TDateTime At(int y, int mo, int d, int h, int mi, int s) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(XSDateTimeTest, ConvertsToLocalTimeTwoHoursEast) {
  Zone("Etc/GMT-2");  // two hours east of UTC, no summer time
  // A text without a zone counts as UTC, and fractions are cut, not rounded. For -05:30, 10:30 is
  // 16:00 UTC and so 18:00 here.
  struct Case {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"2008-12-25T10:30:00Z", At(2008, 12, 25, 12, 30, 0)},
      {"2008-12-25T10:30:00", At(2008, 12, 25, 12, 30, 0)},
      {"2008-12-25T10:30:00+02:00", At(2008, 12, 25, 10, 30, 0)},
      {"2008-12-25T10:30:00-05:30", At(2008, 12, 25, 18, 0, 0)},
      {"2008-12-25T10:30:00.987Z", At(2008, 12, 25, 12, 30, 0)},
      {"2008-12-25T10:30:59.9999+00:00", At(2008, 12, 25, 12, 30, 59)},
      {"2008-12-31T23:00:00Z", At(2009, 1, 1, 1, 0, 0)},
      {"2008-02-29T00:00:00+14:00", At(2008, 2, 28, 12, 0, 0)},
      {" 2008-12-25T10:30:00Z\n", At(2008, 12, 25, 12, 30, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST_F(XSDateTimeTest, UsesTheZoneRulesOfTheInstantNotOfToday) {
  Zone("Europe/Sofia");
  EXPECT_EQ(Parse("2008-07-15T10:00:00Z"), At(2008, 7, 15, 13, 0, 0));  // summer: +3
  EXPECT_EQ(Parse("2008-01-15T10:00:00Z"), At(2008, 1, 15, 12, 0, 0));  // winter: +2
  // Summer time ended at 01:00 UTC on 26.10.2008: one second either side.
  EXPECT_EQ(Parse("2008-10-26T00:59:59Z"), At(2008, 10, 26, 3, 59, 59));
  // The clock goes from 03:59:59 back to 03:00:00, so the later instant has the earlier local
  // time.
  EXPECT_EQ(Parse("2008-10-26T01:00:00Z"), At(2008, 10, 26, 3, 0, 0));
  // It began at 01:00 UTC on 30.03.2008.
  EXPECT_EQ(Parse("2008-03-30T00:59:59Z"), At(2008, 3, 30, 2, 59, 59));
  EXPECT_EQ(Parse("2008-03-30T01:00:00Z"), At(2008, 3, 30, 4, 0, 0));
}

TEST_F(XSDateTimeTest, AnythingElseGivesZero) {
  Zone("Etc/GMT-2");
  for (const char* text : {"", "garbage", "2008-12-25", "2008-12-25T10:30", "2008-12-25 10:30:00Z",
                           "2008-13-25T10:30:00Z", "2008-02-30T10:30:00Z", "2008-12-25T24:00:00Z",
                           "2008-12-25T10:60:00Z", "2008-12-25T10:30:60Z", "2008-12-25T10:30:00.Z",
                           "2008-12-25T10:30:00+2:00", "2008-12-25T10:30:00+02:60", "2008-12-25T10:30:00+15:00",
                           "2008-12-25T10:30:00Zjunk", "0000-01-01T00:00:00Z", "12008-12-25T10:30:00Z",
                           "2008-12-25T10:30:00z", "T"})
    EXPECT_EQ(Parse(text), 0) << text;
}

TEST_F(XSDateTimeTest, CharactersOutsideAsciiAndOverlongTextsGiveZero) {
  Zone("Etc/GMT-2");
  EXPECT_EQ(ParseXSDateTime(u"2008-12-25T10:30:00\u0417"), 0);
  EXPECT_EQ(ParseXSDateTime(u"\uFF12008-12-25T10:30:00Z"), 0);
  EXPECT_EQ(ParseXSDateTime(std::u16string(100000, u'9')), 0);
  // A long fraction is still valid, so length by itself does not make a text fail.
  EXPECT_EQ(Parse("2008-12-25T10:30:00." + std::string(10000, '1') + "Z"), At(2008, 12, 25, 12, 30, 0));
}

}  // namespace
}  // namespace keltrix
