// The local time zone of the machine (TZ and the system's zone rules).
#pragma once

#include <cstdint>

#include "platform/text/DateTime.h"

namespace keltrix {

// The local date and time of the instant written as the clock time `Clock`
// at `OffsetMinutes` east of UTC (0 for UTC), with the zone rules valid at
// that instant (summer time included). The milliseconds of Clock are
// dropped. False when Clock is no valid date and time or the local time
// lies outside years 1 to 9999; Local is then untouched.
bool ZonedToLocal(const DateTimeParts& Clock, int OffsetMinutes, TDateTime& Local);

// The local date and time of the instant `UnixSeconds` (seconds since
// 01.01.1970 UTC), with the zone rules valid then; a leap second reads as
// :59. False when the system cannot convert it.
bool UnixToLocal(std::int64_t UnixSeconds, DateTimeParts& Local);

}  // namespace keltrix
