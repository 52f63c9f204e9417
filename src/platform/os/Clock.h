// The one clock of the library: local time now, and a tick count in
// milliseconds. Tests may set the time; real time is used otherwise.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/text/DateTime.h"

namespace keltrix {

// Local date and time now (or the time a test has set).
TDateTime Now();

// Milliseconds from an arbitrary start, monotonic.
std::uint64_t TickCount();

// Makes Now() return `fixed` until cleared with std::nullopt.
void SetClockForTest(std::optional<TDateTime> fixed);

// Sleeps the calling thread.
void SleepMs(unsigned milliseconds);

}  // namespace keltrix
