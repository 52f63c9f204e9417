/*
 * Converts a variant to text, integer, float or date-time, and manages the parameter lists that
 * hold such variants. Each conversion visits the variant with one overload per alternative; scaled
 * numbers go through the BCD helpers, while texts are trimmed and must be readable to their last
 * character, or NotA raises EDatabaseError. Null gives an empty text or 0. The list functions fold
 * a wanted name first and then compare it with the folded key stored in each parameter.
 */
#include "platform/db/Params.h"

#include <charconv>
#include <cmath>

#include "platform/text/Cp1251.h"
#include "platform/text/DateFormat.h"
#include "platform/db/IBError.h"
#include "platform/text/Trim.h"

namespace keltrix {
namespace {

std::string FloatText(double v) {
  // Fixed notation: the longest double needs 309 digits before the point.
  char buf[400];
  // Given no precision, to_chars writes the fewest digits that read back as the same double. Very
  // small values take the most room, about 330 characters with sign and leading zeros, which still
  // fits the buffer.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

// The scale must not exceed 18: 10^18 is the largest power of ten an int64 holds. A scale of 0
// gives 1.
std::int64_t PowerOfTen(int scale) {
  std::int64_t p = 1;
  for (int i = 0; i < scale; ++i) p *= 10;
  return p;
}

std::string BcdText(TVarBCD v) {
  const bool negative = v.unscaled < 0;
  // Negating as unsigned also works for the smallest int64, which has no positive counterpart in
  // the signed type.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v.unscaled)
                                           : static_cast<std::uint64_t>(v.unscaled);
  std::string digits = std::to_string(magnitude);
  const auto scale = static_cast<std::size_t>(v.scale);
  if (scale > 0) {
    // Pads so that at least one digit stands before the point: 5 with scale 2 becomes "005", then
    // "0.05".
    if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    digits.insert(digits.size() - scale, ".");
    while (digits.back() == '0') digits.pop_back();
    // 1500 with scale 2 is "15.00" at first, "15." once the zeros are gone, and "15" after this
    // line.
    if (digits.back() == '.') digits.pop_back();
  }
  return negative ? "-" + digits : digits;
}

std::int64_t BcdInteger(TVarBCD v) {
  const std::int64_t p = PowerOfTen(v.scale);
  std::int64_t whole = v.unscaled / p;
  const std::int64_t rest = v.unscaled % p;
  // Rounds halves away from zero in integers alone: -250 with scale 2 gives whole -2 and rest -50,
  // and since 2 * 50 >= 100 the result is -3. Doubling the rest cannot overflow, as it is below
  // 10^18.
  if (2 * (rest < 0 ? -rest : rest) >= p) whole += rest < 0 ? -1 : 1;
  return whole;
}

double BcdFloat(TVarBCD v) {
  // An unscaled value beyond 2^53 may lose its last digits here, so exact output goes through
  // BcdText instead.
  return static_cast<double>(v.unscaled) / static_cast<double>(PowerOfTen(v.scale));
}

std::string DateTimeText(TDateTime v, bool timeOnly) {
  if (timeOnly) return FormatDateTime("hh:nn:ss", v);
  const DateTimeParts p = DecodeDateTime(v);
  const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
  return FormatDateTime(midnight ? "dd.mm.yyyy" : "dd.mm.yyyy hh:nn:ss", v);
}

[[noreturn]] void NotA(std::string_view what, std::string_view text) {
  throw EDatabaseError("'" + std::string(text) + "' is not a valid " + std::string(what));
}

// Reads digits at `pos`; false when there are none.
bool ReadNumber(std::string_view text, std::size_t& pos, int& out) {
  // Takes as many digits as there are, so "5" and "05" read alike. On failure `pos` stays where it
  // was; a number too large for int also counts as failure.
  const auto res = std::from_chars(text.data() + pos, text.data() + text.size(), out);
  if (res.ec != std::errc() || res.ptr == text.data() + pos) return false;
  pos = static_cast<std::size_t>(res.ptr - text.data());
  return true;
}

// Reads all of `text` as one number, a leading "+" allowed; false for an
// empty text and for anything left over.
template <typename Number>
bool ReadWhole(std::string_view text, Number& out) {
  const char* first = text.data();
  const char* const last = text.data() + text.size();
  // from_chars refuses a leading "+", so it is stepped over here. A lone "+" leaves nothing to
  // read and fails.
  if (!text.empty() && text.front() == '+') ++first;
  const auto res = std::from_chars(first, last, out);
  return !text.empty() && res.ec == std::errc() && res.ptr == last;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

std::string VariantToText(const TVariant& value, TFieldType type) {
  struct Visitor {
    bool timeOnly;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return FloatText(v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(TVarDateTime v) const { return DateTimeText(v.value, timeOnly); }
    std::string operator()(TVarBCD v) const { return BcdText(v); }
  };
  // The field type matters for date-times alone; the other alternatives ignore it.
  return std::visit(Visitor{type == ftTime}, value);
}

std::int64_t VariantToInteger(const TVariant& value) {
  struct Visitor {
    std::int64_t operator()(std::monostate) const { return 0; }
    std::int64_t operator()(std::int64_t v) const { return v; }
    std::int64_t operator()(double v) const { return std::llround(v); }
    std::int64_t operator()(const std::string& v) const {
      std::int64_t out = 0;
      // A number outside the int64 range is refused like a malformed one. The message quotes the
      // text untrimmed.
      if (!ReadWhole(Trim(v, kBlankTab), out)) NotA("integer value", v);
      return out;
    }
    std::int64_t operator()(TVarDateTime v) const {
      // Floor, not truncation, so a negative value goes down to the earlier whole number: -1.25
      // gives -2.
      return static_cast<std::int64_t>(std::floor(v.value));
    }
    std::int64_t operator()(TVarBCD v) const { return BcdInteger(v); }
  };
  return std::visit(Visitor{}, value);
}

double VariantToFloat(const TVariant& value) {
  struct Visitor {
    double operator()(std::monostate) const { return 0; }
    double operator()(std::int64_t v) const { return static_cast<double>(v); }
    double operator()(double v) const { return v; }
    double operator()(const std::string& v) const {
      std::string text(Trim(v, kBlankTab));
      // from_chars knows only the point, whatever the locale. A text with two separators, such as
      // "1,234,5", becomes "1.234.5" and is refused for what is left over.
      for (char& c : text)
        if (c == ',') c = '.';
      double out = 0;
      if (!ReadWhole(text, out)) NotA("floating point value", v);
      return out;
    }
    double operator()(TVarDateTime v) const { return v.value; }
    double operator()(TVarBCD v) const { return BcdFloat(v); }
  };
  return std::visit(Visitor{}, value);
}

TDateTime VariantToDateTime(const TVariant& value) {
  struct Visitor {
    TDateTime operator()(std::monostate) const { return 0; }
    TDateTime operator()(std::int64_t v) const { return static_cast<TDateTime>(v); }
    TDateTime operator()(double v) const { return v; }
    TDateTime operator()(TVarDateTime v) const { return v.value; }
    TDateTime operator()(TVarBCD v) const { return BcdFloat(v); }
    TDateTime operator()(const std::string& v) const {
      const std::string_view text = Trim(v, kBlankTab);
      std::size_t pos = 0;
      DateTimeParts p;
      // Walks the text with one shared `pos`: "5.3.2024 7:05" gives day 5, month 3, year 2024,
      // then goes on at the blank. The && and || chain stops at the first piece that does not fit.
      if (!ReadNumber(text, pos, p.day) || !Expect(text, pos, '.') ||
          !ReadNumber(text, pos, p.month) || !Expect(text, pos, '.') ||
          !ReadNumber(text, pos, p.year))
        NotA("date and time", v);
      if (pos < text.size()) {
        // Once something follows the year, hour and minute are both required, after exactly one
        // blank; seconds remain optional.
        if (!Expect(text, pos, ' ') || !ReadNumber(text, pos, p.hour) ||
            !Expect(text, pos, ':') || !ReadNumber(text, pos, p.minute))
          NotA("date and time", v);
        if (pos < text.size() && (!Expect(text, pos, ':') || !ReadNumber(text, pos, p.second)))
          NotA("date and time", v);
        if (pos != text.size()) NotA("date and time", v);
      }
      // The steps above check the shape alone, and ReadNumber accepts a minus sign, so the ranges
      // have to be checked before encoding.
      if (!IsValidDate(p.year, p.month, p.day) || !IsValidTime(p.hour, p.minute, p.second, 0))
        NotA("date and time", v);
      return EncodeDateTime(p);
    }
  };
  return std::visit(Visitor{}, value);
}

// key_ is folded from the member name_, not from the moved-from argument, so name_ must stay
// declared before key_.
TParam::TParam(std::string name, TFieldType type, TParamType kind)
    : name_(std::move(name)), key_(UpperCaseCp1251(name_)), type_(type), kind_(kind) {}

TParam& TParams::CreateParam(TFieldType type, std::string name, TParamType kind) {
  // Each parameter has its own allocation, so references handed out earlier stay valid while the
  // vector grows. Equal names are not refused; a lookup finds the first.
  items_.push_back(std::make_unique<TParam>(std::move(name), type, kind));
  return *items_.back();
}

TParam* TParams::FindKey(std::string_view key) {
  for (auto& item : items_)
    if (item->key_ == key) return item.get();
  return nullptr;
}

TParam* TParams::FindParam(std::string_view name) { return FindKey(UpperCaseCp1251(name)); }

const TParam* TParams::FindParam(std::string_view name) const {
  return const_cast<TParams*>(this)->FindParam(name);
}

TParam& TParams::ParamByName(std::string_view name) {
  if (TParam* p = FindParam(name)) return *p;
  throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
}

const TParam& TParams::ParamByName(std::string_view name) const {
  return const_cast<TParams*>(this)->ParamByName(name);
}

void TParams::Assign(const TParams& source) {
  if (&source == this) return;
  // The copies are completed before the old list is replaced, so an exception while copying leaves
  // this set as it was.
  std::vector<std::unique_ptr<TParam>> copies;
  copies.reserve(source.items_.size());
  for (const auto& item : source.items_) copies.push_back(std::make_unique<TParam>(*item));
  items_ = std::move(copies);
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& item : source.items_) {
    TParam* target = FindKey(item->key_);
    if (!target || target == item.get()) continue;
    target->SetDataType(item->DataType());
    target->SetValue(item->Value());
    // Must follow SetValue, which sets the flag to true; in the other order an unbound source
    // parameter would arrive as bound.
    target->SetBound(item->Bound());
  }
}

}  // namespace keltrix
