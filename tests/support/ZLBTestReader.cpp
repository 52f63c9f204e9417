/*
 * Takes a storage archive apart from its end: ParseArchive reads the 36-byte trailer, follows its
 * offset to the registry, and cuts that into 532-byte entries that say where each member's bytes
 * lie. Le32 decodes the little-endian integers, and Inflate unpacks a compressed registry and the
 * members not marked raw. Stored checksums are copied into the result without being compared; a
 * caller can check them with Crc32.
 */
#include "ZLBTestReader.h"

#include <zlib.h>

#include <stdexcept>

namespace keltrix::test {

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("field outside the file");
  // Without the uint8_t step, a signed char such as 0xC2 would sign-extend and set the higher
  // bits.
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string Inflate(const std::string& stream) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::runtime_error("inflateInit");
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  zs.avail_in = static_cast<uInt>(stream.size());
  int ret = Z_OK;
  char buf[16384];
  // Input cut short ends the loop too: with nothing left to read, inflate returns Z_BUF_ERROR.
  while (ret == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    ret = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  }
  const bool whole = ret == Z_STREAM_END && zs.avail_in == 0;
  // Released before the throw, so a rejected stream leaks no zlib state.
  inflateEnd(&zs);
  if (!whole) throw std::runtime_error("not exactly one zlib stream");
  return out;
}

ParsedArchive ParseArchive(const std::string& b) {
  if (b.size() < 36) throw std::runtime_error("shorter than a trailer");
  const size_t t = b.size() - 36;
  ParsedArchive a;
  a.crc = Le32(b, t);
  a.count = int32_t(Le32(b, t + 4));
  a.fixed = int32_t(Le32(b, t + 8));
  a.registryStoredSize = int32_t(Le32(b, t + 12));
  a.registryOffset = int32_t(Le32(b, t + 16));
  a.registryCompressed = uint8_t(b[t + 20]);
  a.trailerReserved = b.substr(t + 21, 15);
  if (a.count < 0 || a.registryOffset < 0 || size_t(a.registryOffset) > t)
    throw std::runtime_error("trailer does not fit");
  a.registry = b.substr(a.registryOffset, t - a.registryOffset);
  const std::string entries = a.registryCompressed ? Inflate(a.registry) : a.registry;
  // A count of 2 needs exactly 1064 bytes, which keeps the field reads below in range.
  if (entries.size() != size_t(a.count) * 532) throw std::runtime_error("registry is not Count entries");
  for (int i = 0; i < a.count; ++i) {
    const std::string e = entries.substr(size_t(i) * 532, 532);
    ParsedMember m;
    m.fileName = e.substr(1, uint8_t(e[0]));
    m.pathField = e.substr(256, 256);
    m.fileSize = int32_t(Le32(e, 512));
    m.storedSize = int32_t(Le32(e, 516));
    m.offset = int32_t(Le32(e, 520));
    m.crc = Le32(e, 524);
    m.raw = uint8_t(e[528]);
    m.level = uint8_t(e[529]);
    m.reserved = uint16_t(uint8_t(e[530]) | uint8_t(e[531]) << 8);
    // Summed in 64 bits, since two large int32_t values could overflow.
    if (m.offset < 0 || m.storedSize < 0 || int64_t(m.offset) + m.storedSize > a.registryOffset)
      throw std::runtime_error("member outside the data area");
    m.stored = b.substr(m.offset, m.storedSize);
    m.content = m.raw ? m.stored : Inflate(m.stored);
    a.members.push_back(m);
  }
  return a;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  // Holds the first digit of a pair, or -1 between pairs: in "78", 7 waits until 8 completes 0x78.
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out += char(high << 4 | v);
      high = -1;
    }
  }
  return out;
}

}  // namespace keltrix::test
