// Benchmark helper for packing a file for storage.
//   archive_bench gen FILE MB      writes MB megabytes of mixed text and
//                                  binary data, the same bytes every time
//   archive_bench pack FILE ARCHIVE  packs FILE into the new ARCHIVE
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "storage/codefile.h"

namespace {

struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
};

// Text like document registers: words (Latin and CP1251 Cyrillic), numbers
// and dates, in lines.
void AddText(std::string& out, Random& r, std::size_t n) {
  static const char* words[] = {"document", "registry", "resolution", "attachment", "incoming", "outgoing",
                                "\xC4\xEE\xEA\xF3\xEC\xE5\xED\xF2", "\xE2\xF5\xEE\xE4\xFF\xF9",
                                "\xF0\xE5\xE7\xEE\xEB\xFE\xF6\xE8\xFF", "\xEF\xE8\xF1\xEC\xEE", "the", "of",
                                "and", "\xE8", "\xED\xE0", "\xEE\xF2", "number", "date", "sender", "\xEE\xF2\xE3\xEE\xE2\xEE\xF0"};
  const std::size_t end = out.size() + n;
  while (out.size() < end) {
    switch (r.Below(12)) {
      case 0: out += std::to_string(r.Below(100000)); break;
      case 1: {
        char date[16];
        std::snprintf(date, sizeof date, "%02u.%02u.%04u", 1 + r.Below(28), 1 + r.Below(12), 1998 + r.Below(30));
        out += date;
        break;
      }
      case 2: out += "\r\n"; break;
      default: out += words[r.Below(sizeof words / sizeof *words)];
    }
    out += ' ';
  }
  out.resize(end);
}

// Records of little-endian fields that change slowly, as in tables.
void AddRecords(std::string& out, Random& r, std::size_t n) {
  const std::size_t end = out.size() + n;
  std::uint32_t id = r.Below(1000000), amount = r.Below(5000);
  while (out.size() < end) {
    id += 1 + r.Below(3);
    amount += r.Below(64) - 32;
    const std::uint32_t fields[4] = {id, amount, r.Below(16), 0x20270101u + r.Below(365)};
    for (std::uint32_t f : fields)
      for (int i = 0; i < 4; ++i) out += static_cast<char>(f >> (8 * i));
  }
  out.resize(end);
}

// Already compressed content (images, archives): no redundancy.
void AddNoise(std::string& out, Random& r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(r.Next() >> 24);
}

int Generate(const char* path, long megabytes) {
  Random r;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const std::size_t total = static_cast<std::size_t>(megabytes) << 20;
  constexpr std::size_t kBlock = 64 * 1024;
  std::string block;
  for (std::size_t done = 0; done < total; done += kBlock) {
    block.clear();
    const unsigned kind = r.Below(10);
    if (kind < 5)
      AddText(block, r, kBlock);
    else if (kind < 8)
      AddRecords(block, r, kBlock);
    else
      AddNoise(block, r, kBlock);
    file.write(block.data(), static_cast<std::streamsize>(std::min(kBlock, total - done)));
  }
  return file ? 0 : 1;
}

int Pack(const char* file, const char* archive) {
  std::string result;
  keltrix::EncodeFile(file, archive, result);
  if (result.empty()) {
    std::fprintf(stderr, "packing failed\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "gen" && argc == 4) return Generate(argv[2], std::atol(argv[3]));
  if (mode == "pack" && argc == 4) return Pack(argv[2], argv[3]);
  std::fprintf(stderr, "usage: archive_bench gen FILE MB | pack FILE ARCHIVE\n");
  return 2;
}
