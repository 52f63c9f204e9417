// Cuts of date-time values before they are bound: the registry keeps some
// columns to the second or the minute, or as a date alone. Each cut splits
// the value with the registry's own rounding (DecodeDateTime), so a value a
// hair before midnight moves to the next day instead of landing at 23:59.
#pragma once

#include "platform/text/DateTime.h"

namespace keltrix {

// The value without its milliseconds.
TDateTime ToSecond(TDateTime Value);
// The value without its seconds and milliseconds.
TDateTime ToMinute(TDateTime Value);
// The date alone (00:00).
TDateTime DateOnly(TDateTime Value);

}  // namespace keltrix
