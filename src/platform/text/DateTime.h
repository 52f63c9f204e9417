// The date-time value of the registry: days since 30.12.1899 00:00 as the
// integral part, the time of day as the fraction; 0 means "no date".
#pragma once

#include <cstdint>

namespace keltrix {

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 7;  // 1 = Sunday ... 7 = Saturday, as the registry counts
};

// Checks the calendar date and the time of day; false for 31.02 or 24:00.
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

// Builds a value from valid parts; throws std::invalid_argument otherwise.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(const DateTimeParts& parts);

// Splits a value with the registry's rounding: the value is rounded to whole
// milliseconds first (a half to the even neighbour), so 23:59:59.9996
// carries into the next day. A value outside years 1 to 9999, or not a
// number, gives the parts of 0 (30.12.1899 00:00).
DateTimeParts DecodeDateTime(TDateTime value);

}  // namespace keltrix
