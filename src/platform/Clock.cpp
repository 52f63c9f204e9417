/*
 * Gives local wall time to the millisecond, a steady count of milliseconds, and a sleep. While a
 * fixed time is set, Now returns it on every thread, under the mutex; TickCount and SleepMs still
 * follow real time.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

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
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  DateTimeParts p;
  p.year = local.tm_year + 1900;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  // A leap second reads 60 and becomes 59, so 23:59:60 is encoded as 23:59:59.
  p.second = local.tm_sec == 60 ? 59 : local.tm_sec;
  // A clock before 1970 leaves a negative remainder, which becomes 0.
  p.millisecond = ms < 0 ? 0 : ms;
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
