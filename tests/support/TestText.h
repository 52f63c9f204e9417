// Text helpers for tests: Cyrillic expectations are written in UTF-8 source
// and converted to CP1251 bytes by iconv, independently of the library.
#pragma once

#include <string>

namespace keltrix::test {

// UTF-8 to CP1251 through iconv; throws when the text is not convertible.
std::string Cp(const std::string& utf8);

// CP1251 to UTF-8 through iconv, for readable failure messages.
std::string Utf8(const std::string& cp1251);

// "41 42 ..." : the bytes of a text in hex, for byte-exact comparisons.
std::string Hex(const std::string& bytes);

}  // namespace keltrix::test
