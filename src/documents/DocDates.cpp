/*
 * Splits a value into calendar parts, drops the finer ones and encodes the rest again.
 */
#include "documents/DocDates.h"

namespace keltrix {

TDateTime ToSecond(TDateTime Value) {
  DateTimeParts parts = DecodeDateTime(Value);
  parts.millisecond = 0;
  return EncodeDateTime(parts);
}

TDateTime ToMinute(TDateTime Value) {
  DateTimeParts parts = DecodeDateTime(Value);
  // 10:15:42.318 becomes 10:15:00.000; clearing only the seconds would leave the 318 milliseconds.
  parts.second = 0;
  parts.millisecond = 0;
  return EncodeDateTime(parts);
}

TDateTime DateOnly(TDateTime Value) {
  const DateTimeParts parts = DecodeDateTime(Value);
  return EncodeDate(parts.year, parts.month, parts.day);
}

}  // namespace keltrix
