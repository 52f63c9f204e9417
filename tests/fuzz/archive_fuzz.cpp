// Fuzzing the storage archive reader: any bytes, written as an archive file,
// must either open or fail with EZLBArchiveError, never read out of bounds,
// allocate without bound or crash. An archive that opens must give entries
// whose members lie inside the file, and must take one more member.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "storage/ZLIBArchive.h"

namespace {

const std::string& WorkFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/archive-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    std::ofstream(pattern + "/member.txt") << "one more member";
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = WorkFolder() + "/input.zlb";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Random bytes seldom carry a matching checksum; for inputs of even length
  // it is made to match, so that the registry and entry checks are reached.
  if (size >= 36 && size % 2 == 0) {
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size - 36));
    for (int i = 0; i < 4; ++i) bytes[size - 36 + i] = static_cast<char>(crc >> (8 * i));
  }
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  keltrix::TZLBArchive archive;
  try {
    if (!archive.OpenArchive(name)) std::abort();
  } catch (const keltrix::EZLBArchiveError&) {
    if (!archive.ArchiveName().empty() || archive.Count() != 0) std::abort();
    return 0;
  }
  keltrix::TZLBEntry entry;
  for (int i = 0; i < archive.Count(); ++i) {
    archive.GetEntry(i, entry);
    if (entry.Offset() < 0 || entry.StoredSize() < 0 ||
        static_cast<std::size_t>(entry.Offset()) + static_cast<std::size_t>(entry.StoredSize()) > size)
      std::abort();
    archive.FindFile(entry.FileName());
  }
  const int count = archive.Count();
  try {
    archive.AddFile(WorkFolder() + "/member.txt");
    if (archive.Count() != count + 1) std::abort();
  } catch (const keltrix::EZLBArchiveError&) {
    // an entry of that name is there already
  }
  return 0;
}
