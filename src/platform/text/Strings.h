// TStrings: an ordered list of CP1251 lines, with "name=value" access.
// Names are matched without regard to case (the CP1251 fold).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keltrix {

class TStrings {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const { return lines_.at(index); }
  std::string& operator[](int index) { return lines_.at(index); }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Insert(int index, std::string line);
  void Delete(int index);
  void Clear() { lines_.clear(); }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  // Lines joined, each followed by CR LF.
  std::string Text() const;
  // Replaces the lines by `text` split at CR LF, LF or CR; a last line
  // end adds no empty line.
  void SetText(std::string_view text);

  // Index of the line equal to `line` without regard to case, or -1.
  int IndexOf(std::string_view line) const;
  // Index of the first line whose name (the text before the first "=") is
  // `name` without regard to case, or -1.
  int IndexOfName(std::string_view name) const;
  std::string Name(int index) const;
  std::string ValueFromIndex(int index) const;
  // The value of the first line named `name`; empty when there is none.
  std::string Value(std::string_view name) const;
  // Sets the value of the first line named `name` in its place, or adds a
  // line; an empty value removes the line.
  void SetValue(std::string_view name, std::string_view value);

 private:
  std::vector<std::string> lines_;
};

}  // namespace keltrix
