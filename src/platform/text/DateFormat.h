// The process-wide short-date format and the platform's date and time
// conversions that follow it. The format gives only the order of day, month
// and year ("dd.mm.yyyy" day first, "M.d.yyyy" month first); the date
// separator is always "." and the time separator ":". Not locked: one
// thread at a time.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/DateTime.h"

namespace keltrix {

// The format now; "dd.mm.yyyy" at load (this platform has no regional
// format of its own, and the registry writes dates day first).
const std::string& ShortDateFormat();
void SetShortDateFormat(std::string Format);

// Reads three numbers separated by "." in the order of ShortDateFormat():
// day and month of one or two digits, the year of four. False for any other
// text and for a day or month that does not exist; Value is then untouched.
// (Parameter and field values read a fixed "dd.mm.yyyy" whatever this format
// says: VariantToDateTime in platform/db/Params.h.)
bool TryStrToDate(std::string_view Text, TDateTime& Value);
// Reads "h:n" or "h:n:s" (one or two digits each, 24-hour clock) as the
// fraction of a day; false otherwise, Value untouched.
bool TryStrToTime(std::string_view Text, TDateTime& Value);

// The value in `Pattern`, whatever the short-date format: a run of N of the
// letters d, m, y (day, month, year), h, n, s, z (hour, minute, second,
// millisecond) gives that number with leading zeros to N digits ("dd" 05,
// "d" 5, "yyyy" 0099, "zzz" 007); every other character stands as it is.
// The parts are split as DecodeDateTime splits them.
std::string FormatDateTime(std::string_view Pattern, TDateTime Value);

// Tests: the format back to its value at load.
void ResetShortDateFormatForTest();

}  // namespace keltrix
