// A small reader of storage archives for tests, written from the file layout
// alone and sharing no code with the library: it takes the file's bytes
// apart field by field, inflates the registry and every member with zlib,
// and raises std::runtime_error on anything that does not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keltrix::test {

struct ParsedMember {
  std::string fileName;       // the length-prefixed text at 0
  std::string pathField;      // all 256 bytes of the Path field
  int32_t fileSize = 0;
  int32_t storedSize = 0;
  int32_t offset = 0;
  uint32_t crc = 0;
  uint8_t raw = 0;
  uint8_t level = 0;
  uint16_t reserved = 0;
  std::string stored;   // the StoredSize bytes at Offset
  std::string content;  // the member's file: inflated, or the raw bytes
};

struct ParsedArchive {
  uint32_t crc = 0;
  int32_t count = 0;
  int32_t fixed = 0;
  int32_t registryStoredSize = 0;
  int32_t registryOffset = 0;
  uint8_t registryCompressed = 0;
  std::string trailerReserved;  // the 15 bytes at 21
  std::string registry;         // the bytes between data area and trailer
  std::vector<ParsedMember> members;
};

// CRC-32 by the bit-wise definition (polynomial 0xEDB88320).
uint32_t Crc32(const std::string& bytes);
// Inflates exactly one zlib stream that fills `stream`.
std::string Inflate(const std::string& stream);
ParsedArchive ParseArchive(const std::string& bytes);
// "78 da ..." or "78da..." to bytes.
std::string FromHex(const std::string& hex);

}  // namespace keltrix::test
