/*
 * Checks how a deadline is counted forward over a holiday calendar, and which term a document
 * takes for it. The calendar and the test clock are state outside the fixtures, so each fixture
 * resets in TearDown what its tests set. The first group calls the day arithmetic directly. The
 * second seeds terms in the database, fixes the clock and reads the deadline through a document,
 * so it depends on both the stored rows and that arithmetic.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "documents/LWDoc.h"
#include "documents/WDfunc.h"
#include "documents_fixture.h"
#include "platform/os/Clock.h"
#include "platform/text/DateTime.h"

namespace keltrix {
namespace {

std::int32_t Day(int y, int m, int d) { return static_cast<std::int32_t>(EncodeDate(y, m, d)); }

// 2026, with 1, 3, 4 (a week-end listed) and 6 January, 10 February and
// 31 December off; the closing entry is the first day after the span.
THolidayCalendar Year2026() {
  // The closing entry, 1 January 2027, lies past the last day and counts as a work day itself: 5
  // days from 30 December skip only the 31st and end on 5 January.
  return {Day(2026, 1, 1),
          Day(2026, 12, 31),
          {Day(2026, 1, 1), Day(2026, 1, 3), Day(2026, 1, 4), Day(2026, 1, 6), Day(2026, 2, 10),
           Day(2026, 12, 31), Day(2027, 1, 1)}};
}

class WorkDays : public ::testing::Test {
 protected:
  void TearDown() override { ClearHolidayCalendar(); }
};

TEST_F(WorkDays, WithoutACalendarDaysAreCalendarDays) {
  const TDateTime from = EncodeDateTime({2026, 1, 2, 12, 0, 0, 0});
  EXPECT_EQ(AddWorkDays(10, from), from + 10);
  EXPECT_EQ(WorkTermDays(10, from), 10);
}

// Traced for the first row: from noon on 2 January, the 3rd, 4th and 6th are skipped, so the 5th,
// 7th and 8th are the three days counted, and noon is kept.
TEST_F(WorkDays, HolidaysDoNotCount) {
  SetHolidayCalendar(Year2026());
  struct Case {
    const char* what;
    DateTimeParts from;
    std::int32_t days;
    DateTimeParts expected;
  } cases[] = {
      {"listed days skipped, time kept", {2026, 1, 2, 12}, 3, {2026, 1, 8, 12}},
      {"a holiday start counts from the next day", {2026, 1, 1}, 1, {2026, 1, 2}},
      {"an unlisted week-end counts", {2026, 1, 9}, 2, {2026, 1, 11}},
      {"into the next block of days", {2026, 1, 30}, 15, {2026, 2, 15}},
      {"a start inside a later block", {2026, 2, 9}, 1, {2026, 2, 11}},
      {"before the span: calendar days", {2025, 12, 30}, 3, {2026, 1, 2}},
      {"after the span: calendar days", {2027, 1, 5}, 3, {2027, 1, 8}},
      {"past the span's end no holiday is known", {2026, 12, 30}, 5, {2027, 1, 5}},
      {"backwards: calendar days", {2026, 1, 8}, -2, {2026, 1, 6}},
      {"zero days", {2026, 1, 3}, 0, {2026, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TDateTime from = EncodeDateTime(c.from);
    EXPECT_EQ(AddWorkDays(c.days, from), EncodeDateTime(c.expected));
    // The term is the calendar distance to the same end: 3 work days from 2 January give 6. Both
    // ends carry the same time of day, so the difference is whole days.
    EXPECT_EQ(WorkTermDays(c.days, from),
              static_cast<std::int32_t>(EncodeDateTime(c.expected) - from));
  }
}

// Without its last entry the list ends on 31 December, inside the span, and is refused. The swap
// puts 4 January before the 3rd.
TEST_F(WorkDays, ACalendarMustBeOrderedAndClosed) {
  THolidayCalendar unclosed = Year2026();
  unclosed.Holidays.pop_back();
  EXPECT_THROW(SetHolidayCalendar(unclosed), std::invalid_argument);
  THolidayCalendar unordered = Year2026();
  std::swap(unordered.Holidays[1], unordered.Holidays[2]);
  EXPECT_THROW(SetHolidayCalendar(unordered), std::invalid_argument);
  // The entries ascend from 3, just past the span of 1 to 2, so order and closing hold and the
  // length is what gets refused.
  THolidayCalendar tooLong{1, 2, std::vector<std::int32_t>(3002)};
  for (std::size_t i = 0; i < tooLong.Holidays.size(); ++i)
    tooLong.Holidays[i] = static_cast<std::int32_t>(i + 3);
  EXPECT_THROW(SetHolidayCalendar(tooLong), std::invalid_argument);
  // The rejected ones left no calendar behind.
  EXPECT_EQ(WorkTermDays(3, EncodeDate(2026, 1, 2)), 3);
}

class Deadline : public test::DocumentsFixture {
 protected:
  void SetUp() override {
    reg_.Isql(
        "insert into doctype_nom (doct_id, doct_term) values (1, 7);\n"
        "insert into doctype_nom (doct_id, doct_term) values (2, NULL);\n"
        "insert into services (service_id, service_term) values (10, 5);\n"
        "insert into services (service_id, service_term) values (11, NULL);\n"
        "commit;\n");
    // The time of day is set on purpose: the expected deadlines are counted from midnight, so
    // 15:20 must not show up in them.
    SetClockForTest(EncodeDateTime({2026, 1, 2, 15, 20, 0, 0}));
  }
  void TearDown() override {
    SetClockForTest(std::nullopt);
    ClearHolidayCalendar();
  }
  const TDateTime today = EncodeDate(2026, 1, 2);
};

// Both rows must exist for either term to be used. With service 99 or type 99 missing, the result
// is the default 30 days, even though the row that does exist has a term.
TEST_F(Deadline, TermOfTheServiceElseOfTheType) {
  struct Case {
    const char* what;
    std::int32_t type, service;
    int days;
  } cases[] = {
      {"the service's term", 1, 10, 5},  {"the type's term when the service has none", 1, 11, 7},
      {"neither has a term", 2, 11, 30}, {"no service row: the type's term is not read", 1, 99, 30},
      {"no type row", 99, 10, 30},
  };
  tLWDoc doc;
  doc.SetDBMan(&Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(doc.CalcDtEnd(c.type, c.service), today + c.days);
  }
  SetHolidayCalendar(Year2026());
  // The 5 days of service 10 fall on 5, 7, 8, 9 and 10 January, so the service's term is counted
  // in work days once a calendar is set.
  EXPECT_EQ(doc.CalcDtEnd(1, 10), EncodeDate(2026, 1, 10));  // 3, 4 and 6 January off
}

TEST_F(Deadline, AFixedDeadlineWinsOverTheTerms) {
  tLWDoc computed;
  computed.SetDBMan(&Db());
  computed.SetService(10);
  EXPECT_EQ(computed.DtEnd(), today + 30);  // no type 0 row: the join gives nothing
  computed.SetDocType(2);                   // recomputed with the service it has
  EXPECT_EQ(computed.DtEnd(), today + 5);
  computed.SetDtEnd(today + 1);
  // Service 11 with type 2 has no term and would give 30 days, so an unchanged deadline proves
  // that nothing was recomputed.
  computed.SetService(11);
  EXPECT_EQ(computed.DtEnd(), today + 1);

  tLWDoc fixed;
  fixed.SetDBMan(&Db());
  // Here the deadline is set before type and service. Type 1 with service 10 would otherwise give
  // 5 days.
  fixed.SetDtEnd(today + 2);
  fixed.SetDocType(1);
  fixed.SetService(10);
  EXPECT_EQ(fixed.DtEnd(), today + 2);
}

}  // namespace
}  // namespace keltrix
