// platform/text: the run-time library's text pieces: CP1251 conversion and
// case folds, trimming, string lists, date-time values and date formats.
//
// Windows-1251 text at the edges of the library, and the one case fold used
// wherever texts are compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace keltrix {

// UTF-8 to CP1251; a character outside CP1251, or a malformed sequence,
// becomes "?".
std::string Utf8ToCp1251(std::string_view utf8);

// CP1251 to UTF-8; the one unassigned byte 0x98 becomes "?".
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-16 (host byte order) to CP1251; unpaired surrogates and characters
// outside CP1251 become "?".
std::string Utf16ToCp1251(std::u16string_view utf16);

// Case fold: ASCII and every Cyrillic pair of CP1251 (ё/Ё, і/І ... included).
unsigned char UpperCp1251(unsigned char c);
unsigned char LowerCp1251(unsigned char c);
std::string UpperCaseCp1251(std::string_view text);
std::string LowerCaseCp1251(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// ASCII fold: the letters A to Z only, every other byte kept; for the names
// whose rule folds nothing else (keywords, archive member names, FTP folders).
std::string UpperCaseAscii(std::string_view text);
std::string LowerCaseAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);

// Case-insensitive ordering for maps keyed by names.
struct CaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace keltrix
