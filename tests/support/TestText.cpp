/*
 * Converts between UTF-8 and CP1251 through one iconv helper and prints bytes as hex.
 */
#include "TestText.h"

#include <iconv.h>

#include <cstdio>
#include <stdexcept>

namespace keltrix::test {
namespace {

std::string Convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  // Four bytes per input byte is ample both ways, as a CP1251 character takes at most three in
  // UTF-8, so one iconv call suffices.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // Closed before rc is checked, so the throw does not leak the descriptor.
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) throw std::runtime_error("iconv failed");
  // Cuts off the unused tail: a two-byte Cyrillic letter gets 12 bytes, leaves 11 unused and ends
  // as one.
  out.resize(out.size() - dstLeft);
  return out;
}

}  // namespace

std::string Cp(const std::string& utf8) { return Convert("CP1251", "UTF-8", utf8); }
std::string Utf8(const std::string& cp1251) { return Convert("UTF-8", "CP1251", cp1251); }

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  // unsigned char keeps bytes from 0x80 up from being sign-extended, so C0 prints as two digits
  // and fits buf.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace keltrix::test
