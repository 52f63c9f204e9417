#include "platform/text/DateTime.h"

#include <cmath>
#include <stdexcept>

namespace keltrix {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 01.01.0001 to the given date (proleptic Gregorian), 0-based.
constexpr std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// A constant, so that dates made during static initialisation in other files
// already see it.
constexpr std::int64_t kEpochShift = DaysFromCivil(1899, 12, 30);  // 30.12.1899 in Unix days

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw std::invalid_argument("invalid date");
  return static_cast<TDateTime>(DaysFromCivil(year, month, day) - kEpochShift);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (!IsValidTime(hour, minute, second, millisecond)) throw std::invalid_argument("invalid time");
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  return static_cast<TDateTime>(ms) / kMsPerDay;
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
  const TDateTime date = EncodeDate(p.year, p.month, p.day);
  const TDateTime time = EncodeTime(p.hour, p.minute, p.second, p.millisecond);
  // Before 30.12.1899 the fraction counts away from zero, as the registry stores it.
  return date >= 0 ? date + time : date - time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  // Outside years 1 to 9999 (or not a number) the value has no parts.
  if (!(value > -693594.0 && value < 2958466.0)) return DateTimeParts{};
  // Whole milliseconds, halves to even, as the registry's platform rounds.
  std::int64_t total = std::llrint(std::fabs(value) * kMsPerDay);
  std::int64_t days = total / kMsPerDay;
  std::int64_t ms = total % kMsPerDay;
  if (value < 0) days = -days;
  // Rounding may carry the last millisecond of 31.12.9999 into year 10000.
  if (days >= 2958466 || days <= -693594) return DateTimeParts{};
  DateTimeParts p;
  CivilFromDays(days + kEpochShift, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3'600'000);
  p.minute = static_cast<int>(ms / 60'000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  const std::int64_t dow = (days + kEpochShift + 4) % 7;  // 1970-01-01 was a Thursday
  p.dayOfWeek = static_cast<int>((dow + 7) % 7) + 1;
  return p;
}

}  // namespace keltrix
