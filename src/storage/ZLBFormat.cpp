/*
 * Reads and writes the fields of archive entries and trailers directly in their byte arrays, at
 * fixed offsets. Nothing is cached: a getter decodes the bytes anew, and a setter changes only its
 * own field. Numbers go through the little-endian helpers, so the layout depends on neither the
 * host's byte order nor its alignment.
 */
#include "storage/ZLBFormat.h"

#include <algorithm>

namespace keltrix {

namespace {

constexpr std::size_t kFileNameAt = 0;
constexpr std::size_t kPathAt = 256;
constexpr std::size_t kTextField = 256;

// The first byte is the length, at most 255, so the read stays inside the 256-byte field.
std::string GetShortString(const unsigned char* field) {
  return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

// Cuts the text to 255 bytes, the most the length byte can hold. The field is zeroed first, so no
// rest of a longer earlier text remains; text must therefore not point into the same field. "abc"
// becomes 3, the three letters and 252 zeros.
void PutShortString(unsigned char* field, std::string_view text) {
  const std::size_t length = std::min<std::size_t>(text.size(), kTextField - 1);
  std::fill(field, field + kTextField, 0);
  field[0] = static_cast<unsigned char>(length);
  std::copy_n(reinterpret_cast<const unsigned char*>(text.data()), length, field + 1);
}

std::int32_t GetInt32(const unsigned char* p) { return static_cast<std::int32_t>(GetLE32(p)); }
void PutInt32(unsigned char* p, std::int32_t value) { PutLE32(p, static_cast<std::uint32_t>(value)); }

}  // namespace

std::uint32_t GetLE32(const unsigned char* p) {
  // Each byte is widened before its shift, since a promoted int could not hold a top byte of 0x80
  // or more shifted by 24. Bytes 78 56 34 12 (hex) give 0x12345678.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void PutLE32(unsigned char* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::string TZLBEntry::FileName() const { return GetShortString(&Bytes[kFileNameAt]); }
void TZLBEntry::SetFileName(std::string_view name) { PutShortString(&Bytes[kFileNameAt], name); }
std::string TZLBEntry::Path() const { return GetShortString(&Bytes[kPathAt]); }
void TZLBEntry::SetPath(std::string_view path) { PutShortString(&Bytes[kPathAt], path); }
// The numbers start behind the two text fields, 2 * 256 = 512, and take four bytes each.
std::int32_t TZLBEntry::FileSize() const { return GetInt32(&Bytes[512]); }
void TZLBEntry::SetFileSize(std::int32_t size) { PutInt32(&Bytes[512], size); }
std::int32_t TZLBEntry::StoredSize() const { return GetInt32(&Bytes[516]); }
void TZLBEntry::SetStoredSize(std::int32_t size) { PutInt32(&Bytes[516], size); }
std::int32_t TZLBEntry::Offset() const { return GetInt32(&Bytes[520]); }
void TZLBEntry::SetOffset(std::int32_t offset) { PutInt32(&Bytes[520], offset); }
std::uint32_t TZLBEntry::CRC() const { return GetLE32(&Bytes[524]); }
void TZLBEntry::SetCRC(std::uint32_t crc) { PutLE32(&Bytes[524], crc); }

// Five numbers back to back, in bytes 0 to 19.
std::uint32_t TZLBTrailer::CRC() const { return GetLE32(&Bytes[0]); }
void TZLBTrailer::SetCRC(std::uint32_t crc) { PutLE32(&Bytes[0], crc); }
std::int32_t TZLBTrailer::Count() const { return GetInt32(&Bytes[4]); }
void TZLBTrailer::SetCount(std::int32_t count) { PutInt32(&Bytes[4], count); }
std::int32_t TZLBTrailer::Fixed() const { return GetInt32(&Bytes[8]); }
void TZLBTrailer::SetFixed(std::int32_t fixed) { PutInt32(&Bytes[8], fixed); }
std::int32_t TZLBTrailer::RegistryStoredSize() const { return GetInt32(&Bytes[12]); }
void TZLBTrailer::SetRegistryStoredSize(std::int32_t size) { PutInt32(&Bytes[12], size); }
std::int32_t TZLBTrailer::RegistryOffset() const { return GetInt32(&Bytes[16]); }
void TZLBTrailer::SetRegistryOffset(std::int32_t offset) { PutInt32(&Bytes[16], offset); }

}  // namespace keltrix
