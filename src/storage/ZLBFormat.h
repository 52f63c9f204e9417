// The records of the storage archive file, byte for byte as they lie on disk:
// TZLBEntry (532 bytes, one per member, in the registry) and TZLBTrailer (the
// last 36 bytes of the file). Each record owns its bytes; the accessors
// decode and encode the little-endian fields, so a record read from a file
// is written back unchanged, insignificant bytes included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace keltrix {

inline constexpr std::size_t kZLBEntrySize = 532;
inline constexpr std::size_t kZLBTrailerSize = 36;

// Little-endian 32-bit fields.
std::uint32_t GetLE32(const unsigned char* p);
void PutLE32(unsigned char* p, std::uint32_t value);

// One member's entry. Texts are length-prefixed (one length byte, then the
// bytes) in fields of 256 bytes, so they hold at most 255 bytes.
struct TZLBEntry {
  std::array<unsigned char, kZLBEntrySize> Bytes{};

  // The member's file name, without folder.
  std::string FileName() const;
  // Cuts `name` to 255 bytes; the rest of the field is zeroed.
  void SetFileName(std::string_view name);
  // The saved folder part; empty when paths were not saved.
  std::string Path() const;
  void SetPath(std::string_view path);

  std::int32_t FileSize() const;
  void SetFileSize(std::int32_t size);
  // Stored bytes: the zlib stream's length, or FileSize when raw.
  std::int32_t StoredSize() const;
  void SetStoredSize(std::int32_t size);
  // File offset of the member's first stored byte.
  std::int32_t Offset() const;
  void SetOffset(std::int32_t offset);
  // CRC-32 of the member's bytes before compression.
  std::uint32_t CRC() const;
  void SetCRC(std::uint32_t crc);
  // 1: stored as they are; 0: one zlib stream.
  std::uint8_t Raw() const { return Bytes[528]; }
  void SetRaw(std::uint8_t raw) { Bytes[528] = raw; }
  // Ordinal of the compression level used; 0 when raw.
  std::uint8_t Level() const { return Bytes[529]; }
  void SetLevel(std::uint8_t level) { Bytes[529] = level; }
};

// The trailer: checksum of everything before it and where the registry lies.
struct TZLBTrailer {
  std::array<unsigned char, kZLBTrailerSize> Bytes{};

  // CRC-32 of every byte of the file before the trailer.
  std::uint32_t CRC() const;
  void SetCRC(std::uint32_t crc);
  std::int32_t Count() const;
  void SetCount(std::int32_t count);
  // Always 1; readers do not check it.
  std::int32_t Fixed() const;
  void SetFixed(std::int32_t fixed);
  // Length of the compressed registry; 0 when it is raw.
  std::int32_t RegistryStoredSize() const;
  void SetRegistryStoredSize(std::int32_t size);
  // Offset of the registry, the length of the data area.
  std::int32_t RegistryOffset() const;
  void SetRegistryOffset(std::int32_t offset);
  // 1: the registry is a zlib stream; 0: Count entries as they are.
  std::uint8_t RegistryCompressed() const { return Bytes[20]; }
  void SetRegistryCompressed(std::uint8_t compressed) { Bytes[20] = compressed; }
};

}  // namespace keltrix
