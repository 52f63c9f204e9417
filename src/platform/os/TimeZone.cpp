/*
 * Turns an instant into local time parts with the process's time zone. ZonedToLocal first reduces
 * a clock time with a known offset to UTC seconds, then uses UnixToLocal.
 */
#include "platform/os/TimeZone.h"

#include <ctime>

namespace keltrix {

bool ZonedToLocal(const DateTimeParts& Clock, int OffsetMinutes, TDateTime& Local) {
  if (!IsValidDate(Clock.year, Clock.month, Clock.day) ||
      !IsValidTime(Clock.hour, Clock.minute, Clock.second, 0))
    return false;
  std::tm clock{};
  clock.tm_year = Clock.year - 1900;
  clock.tm_mon = Clock.month - 1;
  clock.tm_mday = Clock.day;
  clock.tm_hour = Clock.hour;
  clock.tm_min = Clock.minute;
  clock.tm_sec = Clock.second;
  // timegm reads the fields as UTC, so the offset is taken off: 12:00 at offset 180 gives 12:00
  // less 10800 s, which is 09:00 UTC.
  const std::time_t instant = ::timegm(&clock) - static_cast<std::time_t>(OffsetMinutes) * 60;
  DateTimeParts out;
  if (!UnixToLocal(instant, out)) return false;
  // The shift can carry a date at the edge out of the valid range; Local is then left unchanged.
  if (!IsValidDate(out.year, out.month, out.day)) return false;
  Local = EncodeDateTime(out);
  return true;
}

bool UnixToLocal(std::int64_t UnixSeconds, DateTimeParts& Local) {
  const std::time_t instant = static_cast<std::time_t>(UnixSeconds);
  std::tm local{};
  if (!::localtime_r(&instant, &local)) return false;
  Local.year = local.tm_year + 1900;
  Local.month = local.tm_mon + 1;
  Local.day = local.tm_mday;
  Local.hour = local.tm_hour;
  Local.minute = local.tm_min;
  // A leap second, 60, is folded into 59.
  Local.second = local.tm_sec == 60 ? 59 : local.tm_sec;
  Local.millisecond = 0;
  return true;
}

}  // namespace keltrix
