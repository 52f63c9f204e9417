// Parameter sets of statements and stored procedures: TParams owns an
// ordered list of TParam, each a named, typed value with a kind (input,
// output, input-output) and a bound flag. Values are CP1251 texts, integers,
// floating-point numbers or date-times; a parameter without a value is null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/DateTime.h"

namespace keltrix {

// Field types of parameters and data-set fields.
enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftFloat,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBoolean,
  ftMemo,
  ftBlob,
};

// Parameter kinds; the numbers are the ones the registry code uses.
enum TParamType { ptUnknown = 0, ptInput = 1, ptOutput = 2, ptInputOutput = 3 };

// A date-time inside a variant, kept apart from a plain floating-point number.
struct TVarDateTime {
  TDateTime value = 0;
  bool operator==(const TVarDateTime&) const = default;
};

// A scaled NUMERIC or DECIMAL value, kept exact: unscaled / 10^scale.
struct TVarBCD {
  std::int64_t unscaled = 0;
  int scale = 0;  // digits after the point, 0 to 18
  bool operator==(const TVarBCD&) const = default;
};

// A value: null (monostate), integer, floating-point number, text (CP1251),
// date-time or scaled number. Built implicitly from int, int64, double and
// texts; a date-time is written TVariant(TVarDateTime{v}).
using TVariant =
    std::variant<std::monostate, std::int64_t, double, std::string, TVarDateTime, TVarBCD>;

// Text forms of a value: "" for null; decimal integers; floating-point
// numbers in their shortest exact form and scaled numbers with every digit,
// both in plain decimal notation with "." as separator, no exponent and no
// trailing zeros ("100000", "0.0001"); date-times as "dd.mm.yyyy", or
// "dd.mm.yyyy hh:nn:ss" when the time of day is not 0. A date-time of the
// field type ftTime (a TIME column) gives its time of day only, "hh:nn:ss".
std::string VariantToText(const TVariant& value, TFieldType type = ftUnknown);
// Integer form: null is 0, a float or a scaled number is rounded to
// nearest (halves away from zero), a date-time gives its day number; a
// text must be a whole decimal number (blanks around allowed), otherwise
// EDatabaseError.
std::int64_t VariantToInteger(const TVariant& value);
// Floating-point form: null is 0; a text must be a number ("." or ","
// as separator), otherwise EDatabaseError.
double VariantToFloat(const TVariant& value);
// Date-time form: null is 0, numbers as days; a text must read as
// "dd.mm.yyyy[ hh:nn[:ss]]" (day first whatever the process-wide short-date
// format says), otherwise EDatabaseError.
TDateTime VariantToDateTime(const TVariant& value);

class TParam {
 public:
  TParam(std::string name, TFieldType type, TParamType kind);

  const std::string& Name() const { return name_; }
  TFieldType DataType() const { return type_; }
  void SetDataType(TFieldType type) { type_ = type; }
  TParamType ParamType() const { return kind_; }
  void SetParamType(TParamType kind) { kind_ = kind; }

  // Setting a value (null included) marks the parameter bound.
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  // Makes the value null; the bound flag stays as it is.
  void Clear() { value_ = std::monostate{}; }

  const TVariant& Value() const { return value_; }
  void SetValue(TVariant value) {
    value_ = std::move(value);
    bound_ = true;
  }
  void SetAsString(std::string text) { SetValue(std::move(text)); }
  void SetAsInteger(std::int64_t v) { SetValue(v); }
  void SetAsFloat(double v) { SetValue(v); }
  void SetAsDateTime(TDateTime v) { SetValue(TVarDateTime{v}); }

  // Reads as VariantToText / VariantToInteger / ... above.
  std::string AsString() const { return VariantToText(value_, type_); }
  std::int64_t AsInteger() const { return VariantToInteger(value_); }
  double AsFloat() const { return VariantToFloat(value_); }
  TDateTime AsDateTime() const { return VariantToDateTime(value_); }

 private:
  friend class TParams;
  std::string name_;
  std::string key_;  // the name in the CP1251 case fold, made once for the lookups
  TFieldType type_;
  TParamType kind_;
  TVariant value_;
  bool bound_ = false;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // Position from 0; std::out_of_range past the end.
  TParam& operator[](int index) { return *items_.at(index); }
  const TParam& operator[](int index) const { return *items_.at(index); }

  // Adds a parameter at the end and returns it (owned by the set).
  TParam& CreateParam(TFieldType type, std::string name, TParamType kind);
  // Finds by name without regard to case; nullptr when missing.
  TParam* FindParam(std::string_view name);
  const TParam* FindParam(std::string_view name) const;
  // As FindParam, but a missing name raises EDatabaseError
  // "Parameter 'NAME' not found".
  TParam& ParamByName(std::string_view name);
  const TParam& ParamByName(std::string_view name) const;

  // The set becomes copies of the source's parameters (name, type, kind,
  // value, bound). Earlier TParam objects of this set are destroyed.
  void Assign(const TParams& source);
  // Each source parameter gives its type, value and bound flag to this set's
  // parameter of the same name; others stay, names this set lacks are skipped.
  void AssignValues(const TParams& source);
  void Clear() { items_.clear(); }

 private:
  // The parameter whose folded name is `key`; nullptr when none.
  TParam* FindKey(std::string_view key);

  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace keltrix
