/*
 * Turns a dateTime text into local time by strict left-to-right reading, with 0 as the one failure
 * result. ParseXSDateTime trims the text and moves a Reader over it: fixed-width date and clock
 * fields first, then the optional fraction and zone. The zone becomes an offset in minutes, which
 * ZonedToLocal applies to the clock fields.
 */
#include "foundation/XSDateTime.h"

#include "platform/os/TimeZone.h"

namespace keltrix {
namespace {

// A cursor over the ASCII subset of the text; any other character fails.
class Reader {
 public:
  explicit Reader(std::u16string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == static_cast<char16_t>(c); }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  // Exactly `digits` decimal digits.
  bool Number(int digits, int& value) {
    int v = 0;
    for (int i = 0; i < digits; ++i) {
      // A failure leaves value untouched but keeps the digits already passed, so the caller must
      // give up rather than try another reading.
      if (pos_ >= text_.size() || text_[pos_] < u'0' || text_[pos_] > u'9') return false;
      v = v * 10 + (text_[pos_++] - u'0');
    }
    value = v;
    return true;
  }
  // One or more digits, skipped.
  bool SkipDigits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= u'0' && text_[pos_] <= u'9') ++pos_;
    return pos_ > start;
  }

 private:
  std::u16string_view text_;
  std::size_t pos_ = 0;
};

bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

TDateTime ParseXSDateTime(std::u16string_view Text) {
  // Whitespace around the value is allowed by the type (it is collapsed).
  while (!Text.empty() && IsXmlSpace(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsXmlSpace(Text.back())) Text.remove_suffix(1);

  Reader in(Text);
  DateTimeParts clock;
  if (!in.Number(4, clock.year) || !in.Take('-') || !in.Number(2, clock.month) || !in.Take('-') ||
      !in.Number(2, clock.day) || !in.Take('T') || !in.Number(2, clock.hour) || !in.Take(':') ||
      !in.Number(2, clock.minute) || !in.Take(':') || !in.Number(2, clock.second))
    return 0;
  if (in.Take('.') && !in.SkipDigits()) return 0;

  int offset = 0;
  if (in.Take('Z')) {
  } else if (in.Peek('+') || in.Peek('-')) {
    // Peek has already seen one of the two signs, so a failed Take('-') means '+', which the comma
    // expression consumes. "-05:30" gives -(5 * 60 + 30) = -330.
    const int sign = in.Take('-') ? -1 : (in.Take('+'), 1);
    int hours = 0, minutes = 0;
    if (!in.Number(2, hours) || !in.Take(':') || !in.Number(2, minutes)) return 0;
    // Minutes need their own test: "13:60" also totals 840, the accepted limit of "14:00".
    if (minutes > 59 || hours * 60 + minutes > 14 * 60) return 0;
    offset = sign * (hours * 60 + minutes);
  }
  if (!in.AtEnd()) return 0;

  TDateTime local = 0;
  return ZonedToLocal(clock, offset, local) ? local : 0;
}

}  // namespace keltrix
