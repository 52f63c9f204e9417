/*
 * Converts between Windows-1251, UTF-8 and UTF-16 and folds the case of CP1251 bytes. One table,
 * kHigh, serves both directions: it is indexed by byte on the way to UTF-8 and searched by code
 * point on the way back. Mapped and SameUnder take the fold as a function pointer, so the public
 * text functions differ just in the fold they pass. Input that cannot be converted turns into "?"
 * and is not reported to the caller.
 */
#include "platform/text/Cp1251.h"

#include <array>

namespace keltrix {
namespace {

// Code points of the bytes 0x80..0xFF; 0 marks the unassigned 0x98.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// ASCII passes unchanged, the main Cyrillic letters are computed, and the rest is searched in
// kHigh: U+20AC sits at index 8 and gives 0x88.
char ToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));  // А..я, in table order
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// Writes one to three bytes, which suffices for kHigh, whose highest entry is U+2122; a code point
// above 0xFFFF must not be passed. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Upper-case partner of each byte; built once from the Cyrillic pairs.
struct FoldTables {
  std::array<unsigned char, 256> upper{}, lower{};
  FoldTables() {
    // Start with every byte mapped to itself, so digits, signs and other bytes without a partner
    // come out unchanged.
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<unsigned char>(c);
    auto pair = [this](int up, int low) {
      upper[low] = static_cast<unsigned char>(up);
      lower[up] = static_cast<unsigned char>(low);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c - 0x20, c);
    for (int c = 0xE0; c <= 0xFF; ++c) pair(c - 0x20, c);
    // These partners have no common distance (0x81 and 0x83, but 0xA3 and 0xBC), so they are
    // listed one by one.
    pair(0x80, 0x90); pair(0x81, 0x83); pair(0x8A, 0x9A); pair(0x8C, 0x9C);
    pair(0x8D, 0x9D); pair(0x8E, 0x9E); pair(0x8F, 0x9F); pair(0xA1, 0xA2);
    pair(0xA3, 0xBC); pair(0xA5, 0xB4); pair(0xA8, 0xB8); pair(0xAA, 0xBA);
    pair(0xAF, 0xBF); pair(0xB2, 0xB3); pair(0xBD, 0xBE);
  }
};

const FoldTables& Fold() {
  static const FoldTables tables;
  return tables;
}

unsigned char UpperAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 0x20) : c;
}

unsigned char LowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

std::string Mapped(std::string_view text, unsigned char (*map)(unsigned char)) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(map(static_cast<unsigned char>(c)));
  return out;
}

bool SameUnder(std::string_view a, std::string_view b, unsigned char (*map)(unsigned char)) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (map(static_cast<unsigned char>(a[i])) != map(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const unsigned char b = static_cast<unsigned char>(in[i]);
    // The top bits of the lead byte give the length: 110 two, 1110 three, 11110 four; 0 marks a
    // continuation byte or another byte that cannot start a sequence.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > in.size()) {
      out += '?';
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte, 0x1F, 0x0F or 0x07 for two, three or four
    // bytes: D0 96 gives 0x10, then 0x416, which is 0xC6 in CP1251.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += ToCp1251(cp);
    i += len;
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size() * 2);
  for (char ch : in) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) out += ch;
    else if (kHigh[b - 0x80] == 0) out += '?';
    else AppendUtf8(out, kHigh[b - 0x80]);
  }
  return out;
}

std::string Utf16ToCp1251(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    // The pair is taken as a whole so that it gives one "?" and not two; a high surrogate at the
    // very end fails the bounds check and counts as unpaired.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      out += '?';  // a pair outside the BMP: never in CP1251
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      out += ToCp1251(u);
    }
  }
  return out;
}

unsigned char UpperCp1251(unsigned char c) { return Fold().upper[c]; }
unsigned char LowerCp1251(unsigned char c) { return Fold().lower[c]; }

std::string UpperCaseCp1251(std::string_view text) { return Mapped(text, UpperCp1251); }
std::string LowerCaseCp1251(std::string_view text) { return Mapped(text, LowerCp1251); }
bool SameText(std::string_view a, std::string_view b) { return SameUnder(a, b, UpperCp1251); }

std::string UpperCaseAscii(std::string_view text) { return Mapped(text, UpperAscii); }
std::string LowerCaseAscii(std::string_view text) { return Mapped(text, LowerAscii); }
bool SameTextAscii(std::string_view a, std::string_view b) { return SameUnder(a, b, UpperAscii); }

// Compares upper-case bytes, so names that SameText calls equal are equivalent keys. The order is
// that of byte values, not of the alphabet: Ё (0xA8) comes before А (0xC0). A prefix comes before
// the longer text.
bool CaseLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = UpperCp1251(static_cast<unsigned char>(a[i]));
    const unsigned char y = UpperCp1251(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

}  // namespace keltrix
