/*
 * Now() gives the test's fixed value when one is set; otherwise it takes system-clock
 * milliseconds, has UnixToLocal split the seconds and packs the parts with EncodeDateTime.
 * TickCount() uses the steady clock, so neither a changed system time nor a fixed test time moves
 * it.
 */
#include "platform/os/Clock.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/os/TimeZone.h"

namespace keltrix {
namespace {
std::mutex gClockLock;
std::optional<TDateTime> gFixed;
}  // namespace

TDateTime Now() {
  {
    std::lock_guard lock(gClockLock);
    if (gFixed) return *gFixed;
  }
  using namespace std::chrono;
  const std::int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  DateTimeParts p;
  if (!UnixToLocal(ms / 1000, p)) return 0;
  // Set after UnixToLocal, which puts 0 there. For 1234567 ms the call gets 1234 s and 567 ms are
  // added here.
  p.millisecond = static_cast<int>(ms % 1000);
  return EncodeDateTime(p);
}

std::uint64_t TickCount() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetClockForTest(std::optional<TDateTime> fixed) {
  std::lock_guard lock(gClockLock);
  gFixed = fixed;
}

void SleepMs(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace keltrix
