// The writer's side of the stored FTP login (system_strings row 12), for
// tests and benchmarks that need a row the library can read back. `first`
// is the free leading byte; its value modulo the scheme's modulus picks the
// start of the key stream.
#pragma once

#include <string>

#include "foundation/strAndcode.h"

namespace keltrix::test {

inline std::string EncodeFtpLogin(const std::string& plain, const FtpLoginScheme& s,
                                  unsigned char first = 'A') {
  std::string text2(1, static_cast<char>(first));
  const std::size_t k = first % s.Modulus;
  for (std::size_t i = 1; i <= plain.size(); ++i)
    text2 += static_cast<char>(plain[i - 1] ^ s.Key[(k + i) % kFtpLoginKeyLength]);
  unsigned char cell[6][6];
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) cell[r][c] = static_cast<unsigned char>(0x30 + r * 6 + c);
  for (std::size_t i = 0; i < text2.size(); ++i) cell[i % 6][i / 6] = static_cast<unsigned char>(text2[i]);
  cell[5][5] = static_cast<unsigned char>(text2.size());
  std::string stored;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      stored += static_cast<char>(s.Base1 + cell[r][c] / 16);
      stored += static_cast<char>(s.Base2 + cell[r][c] % 16);
    }
  return stored;
}

}  // namespace keltrix::test
