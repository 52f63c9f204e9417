// Working-day deadlines over a process-wide holiday calendar held in
// memory. The library loads no calendar, so unless a caller sets one, every
// deadline is the term in calendar days. Used on the host's calling thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text/DateTime.h"

namespace keltrix {

// Day numbers are the integral part of a date-time. FirstDay..LastDay is the
// span the calendar covers; Holidays are the days in it that do not count,
// ascending, ending with an entry later than LastDay (at most 3001 in all).
// Week-end days count as working days unless they are listed.
struct THolidayCalendar {
  std::int32_t FirstDay = 0;
  std::int32_t LastDay = 0;
  std::vector<std::int32_t> Holidays;
};

// Makes Calendar the process-wide calendar. Raises std::invalid_argument,
// keeping the earlier one, when LastDay is before FirstDay, the list is
// empty, longer than 3001, not ascending or without its closing entry.
void SetHolidayCalendar(const THolidayCalendar& Calendar);
// Back to no calendar (as at load).
void ClearHolidayCalendar();

// FromDate moved by Days working days (the time of day kept). Without a
// calendar, or with FromDate outside the span, Days calendar days.
TDateTime AddWorkDays(std::int32_t Days, TDateTime FromDate);
// The calendar days that Days working days from FromDate take: Days without
// a calendar, else the whole days of AddWorkDays(Days, FromDate) - FromDate.
std::int32_t WorkTermDays(std::int32_t Days, TDateTime FromDate);

}  // namespace keltrix
