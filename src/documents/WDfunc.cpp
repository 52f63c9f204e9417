#include "documents/WDfunc.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace keltrix {

namespace {

constexpr std::size_t kMaxHolidays = 3001;
constexpr std::int32_t kBlockDays = 30;

// The calendar with its block index: entry k is the position in Holidays
// from which to search for days of the k-th block of 30 days from FirstDay.
struct TLoadedCalendar {
  bool Loaded = false;
  THolidayCalendar Days;
  std::vector<std::size_t> BlockIndex;
};

TLoadedCalendar calendar;

std::int32_t DayNumber(TDateTime Value) { return static_cast<std::int32_t>(std::trunc(Value)); }

// The position of the first holiday after Day (Holidays.size() when none).
std::size_t FirstHolidayAfter(std::int32_t Day) {
  const std::vector<std::int32_t>& holidays = calendar.Days.Holidays;
  const std::size_t block = static_cast<std::size_t>((Day - calendar.Days.FirstDay) / kBlockDays);
  std::size_t at = block < calendar.BlockIndex.size() ? calendar.BlockIndex[block] : 0;
  while (at < holidays.size() && Day >= holidays[at]) ++at;
  return at;
}

}  // namespace

void SetHolidayCalendar(const THolidayCalendar& Calendar) {
  const std::vector<std::int32_t>& holidays = Calendar.Holidays;
  if (Calendar.LastDay < Calendar.FirstDay || holidays.empty() || holidays.size() > kMaxHolidays ||
      holidays.back() <= Calendar.LastDay)
    throw std::invalid_argument("holiday calendar: bad span or list");
  for (std::size_t i = 1; i < holidays.size(); ++i)
    if (holidays[i] <= holidays[i - 1])
      throw std::invalid_argument("holiday calendar: days not ascending");
  TLoadedCalendar loaded{true, Calendar, {}};
  std::size_t at = 0;
  for (std::int32_t start = Calendar.FirstDay; start <= Calendar.LastDay; start += kBlockDays) {
    while (at < holidays.size() && holidays[at] < start) ++at;
    loaded.BlockIndex.push_back(at);
  }
  calendar = std::move(loaded);
}

void ClearHolidayCalendar() { calendar = TLoadedCalendar{}; }

TDateTime AddWorkDays(std::int32_t Days, TDateTime FromDate) {
  TDateTime result = FromDate + Days;
  const std::int32_t day = DayNumber(FromDate);
  if (!calendar.Loaded || day < calendar.Days.FirstDay || day > calendar.Days.LastDay)
    return result;
  const std::vector<std::int32_t>& holidays = calendar.Days.Holidays;
  const std::size_t p = FirstHolidayAfter(day);
  const std::int32_t end = std::min<std::int64_t>(std::int64_t{day} + Days, calendar.Days.LastDay);
  std::size_t q = FirstHolidayAfter(end);
  // The working days inside the span already passed; each further day
  // counts unless it is a holiday. Holidays before the day looked at are
  // passed over, so the search never stalls behind it; past the span the
  // calendar knows no holidays (its closing entry is only a marker).
  std::int64_t count =
      std::int64_t{Days} - (static_cast<std::int64_t>(q) - static_cast<std::int64_t>(p));
  while (count < Days) {
    result += 1;
    const std::int32_t d = DayNumber(result);
    while (q < holidays.size() && holidays[q] < d) ++q;
    if (q < holidays.size() && holidays[q] == d && d <= calendar.Days.LastDay)
      ++q;
    else
      ++count;
  }
  return result;
}

std::int32_t WorkTermDays(std::int32_t Days, TDateTime FromDate) {
  if (!calendar.Loaded) return Days;
  return static_cast<std::int32_t>(std::trunc(AddWorkDays(Days, FromDate) - FromDate));
}

}  // namespace keltrix
