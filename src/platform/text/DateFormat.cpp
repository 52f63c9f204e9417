/*
 * Reads dates and times from text and writes date-time values by a pattern. Both readers split the
 * text with SplitExactly, turn the parts into numbers with ReadNumber and check the ranges before
 * encoding, so bad text gives false and not an exception. The process-wide format string steers
 * just TryStrToDate; FormatDateTime goes by the pattern it is given.
 */
#include "platform/text/DateFormat.h"

#include <array>

namespace keltrix {
namespace {

const char* const kLoadFormat = "dd.mm.yyyy";
std::string gShortDateFormat = kLoadFormat;

// Reads a run of digits of length [minDigits, maxDigits] from the whole of
// `text`; false for anything else.
bool ReadNumber(std::string_view text, std::size_t minDigits, std::size_t maxDigits, int& value) {
  // The length limits refuse an empty part and also keep v from overflowing; the callers allow
  // four digits at most.
  if (text.size() < minDigits || text.size() > maxDigits) return false;
  int v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// Splits at `sep` into exactly `N` parts.
template <std::size_t N>
bool SplitExactly(std::string_view text, char sep, std::array<std::string_view, N>& parts,
                  std::size_t& count) {
  count = 0;
  std::size_t start = 0;
  for (;;) {
    if (count == N) return false;
    const std::size_t pos = text.find(sep, start);
    parts[count++] = text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start);
    if (pos == std::string_view::npos) return true;
    start = pos + 1;
  }
}

}  // namespace

const std::string& ShortDateFormat() { return gShortDateFormat; }

void SetShortDateFormat(std::string Format) { gShortDateFormat = std::move(Format); }

void ResetShortDateFormatForTest() { gShortDateFormat = kLoadFormat; }

bool TryStrToDate(std::string_view Text, TDateTime& Value) {
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  if (!SplitExactly(Text, '.', parts, count) || count != 3) return false;
  // The order of day and month is the order of their letters in the format.
  const std::size_t dayAt = gShortDateFormat.find_first_of("dD");
  const std::size_t monthAt = gShortDateFormat.find_first_of("mM");
  // With "M.d.yyyy" the month letter is found at 0 and the day letter at 2, so "3.14.2024" is 14
  // March. A format without a month letter reads day first; one with a month letter but no day
  // letter reads month first.
  const bool monthFirst = monthAt != std::string::npos && (dayAt == std::string::npos || monthAt < dayAt);
  int day = 0, month = 0, year = 0;
  if (!ReadNumber(parts[monthFirst ? 1 : 0], 1, 2, day) || !ReadNumber(parts[monthFirst ? 0 : 1], 1, 2, month) ||
      !ReadNumber(parts[2], 4, 4, year))
    return false;
  if (!IsValidDate(year, month, day)) return false;
  Value = EncodeDate(year, month, day);
  return true;
}

bool TryStrToTime(std::string_view Text, TDateTime& Value) {
  std::array<std::string_view, 3> parts;
  std::size_t count = 0;
  // Seconds may be left out and then stay 0: "7:05" is 425 of 1440 minutes, about 0.295.
  if (!SplitExactly(Text, ':', parts, count) || count < 2) return false;
  int hour = 0, minute = 0, second = 0;
  if (!ReadNumber(parts[0], 1, 2, hour) || !ReadNumber(parts[1], 1, 2, minute) ||
      (count == 3 && !ReadNumber(parts[2], 1, 2, second)))
    return false;
  if (!IsValidTime(hour, minute, second, 0)) return false;
  Value = EncodeTime(hour, minute, second, 0);
  return true;
}

std::string FormatDateTime(std::string_view Pattern, TDateTime Value) {
  const DateTimeParts p = DecodeDateTime(Value);
  std::string out;
  for (std::size_t i = 0; i < Pattern.size();) {
    const char letter = Pattern[i];
    // Equal characters are taken as one run. The letters match in lower case alone, so "M" is
    // copied as it stands.
    std::size_t run = 1;
    while (i + run < Pattern.size() && Pattern[i + run] == letter) ++run;
    int number = 0;
    switch (letter) {
      case 'd': number = p.day; break;
      case 'm': number = p.month; break;
      case 'y': number = p.year; break;
      case 'h': number = p.hour; break;
      case 'n': number = p.minute; break;
      case 's': number = p.second; break;
      case 'z': number = p.millisecond; break;
      default:
        out.append(Pattern.substr(i, run));
        i += run;
        continue;
    }
    const std::string digits = std::to_string(number);
    // Pads but never cuts: "yy" gives 2024 in full, "zzz" turns 7 into 007.
    if (digits.size() < run) out.append(run - digits.size(), '0');
    out += digits;
    i += run;
  }
  return out;
}

}  // namespace keltrix
