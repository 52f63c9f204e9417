/*
 * Keeps the lines in one vector and finds them by linear search under the CP1251 fold. Names and
 * values are not stored apart: lookups by name split the lines at their first "=", so access by
 * index, by name and as whole text sees the same data.
 */
#include "platform/text/Strings.h"

#include <stdexcept>

#include "platform/text/Cp1251.h"

namespace keltrix {

void TStrings::Insert(int index, std::string line) {
  // Count() itself is allowed here and appends; Delete refuses it.
  if (index < 0 || index > Count()) throw std::out_of_range("list index out of bounds");
  lines_.insert(lines_.begin() + index, std::move(line));
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("list index out of bounds");
  lines_.erase(lines_.begin() + index);
}

std::string TStrings::Text() const {
  std::string out;
  for (const auto& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void TStrings::SetText(std::string_view text) {
  // The old lines go first, so `text` must not be a view into one of them.
  lines_.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines_.emplace_back(text.substr(start, i - start));
    // CR LF counts as one line end, while two line ends in a row give an empty line between them.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

int TStrings::IndexOf(std::string_view line) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(lines_[i], line)) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const auto eq = lines_[i].find('=');
    // A line without "=" has no name and is passed over, even when `name` is empty.
    if (eq != std::string::npos && SameText(std::string_view(lines_[i]).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStrings::Name(int index) const {
  const std::string& line = lines_.at(index);
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string& line = lines_.at(index);
  const auto eq = line.find('=');
  // Later "=" signs belong to the value: "a=b=c" gives "b=c".
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TStrings::Value(std::string_view name) const {
  const int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // Built in full before the old line is replaced, so `name` and `value` may be views into that
  // line.
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0) lines_[i] = std::move(line);
  else lines_.push_back(std::move(line));
}

}  // namespace keltrix
