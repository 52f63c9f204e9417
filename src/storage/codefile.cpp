#include "storage/codefile.h"

#include <functional>
#include <stdexcept>

#include "platform/os/Files.h"
#include "platform/os/Settings.h"
#include "platform/os/BinaryFile.h"
#include "storage/ZLIBArchive.h"

namespace keltrix {

namespace {

// Only the head is scrambled, but the original read this many bytes.
constexpr std::size_t kHeadRead = 100;

// EncodeFile with the member added by Add.
void Encode(const std::string& ArchiveName, std::string& Result, std::string* Why,
            const std::function<void(TZLBArchive&)>& Add) {
  Result.clear();
  try {
    const std::string key = ArchiveScrambleKey();
    {
      TZLBArchive archive;
      archive.CreateArchive(ArchiveName);
      archive.CompressionLevel = TFileCompressionLevel::fcMaximum;
      Add(archive);
      archive.CloseArchive();
    }
    TBinaryFile file(ArchiveName, TBinaryFile::TMode::ReadWrite);
    std::string head(kHeadRead, '\0');
    head.resize(file.ReadAt(0, head.data(), head.size()));
    ScrambleArchiveHead(head, key);
    file.WriteAt(0, head.data(), head.size());
    file.Close();
    if (FileExists(ArchiveName)) Result = ArchiveName;
  } catch (const std::exception& e) {
    Result.clear();
    if (Why) *Why = e.what();
  }
}

}  // namespace

std::string ArchiveScrambleKey() {
  const auto key = ReadSetting("archive_scramble_key");
  if (!key) throw std::runtime_error("the setting archive_scramble_key is missing");
  if (key->size() != kScrambleKeyLength)
    throw std::runtime_error("the setting archive_scramble_key must have 10 characters");
  return *key;
}

void ScrambleArchiveHead(std::string& head, std::string_view Key) {
  if (Key.size() != kScrambleKeyLength) throw std::invalid_argument("the scramble key must have 10 characters");
  for (std::size_t b = 0; b < kScrambledBytes && b < head.size(); ++b)
    head[b] = static_cast<char>(static_cast<unsigned char>(head[b]) ^
                                static_cast<unsigned char>(Key[(b + 1) % kScrambleKeyLength]));
}

void EncodeFile(const std::string& FileName, const std::string& ArchiveName, std::string& Result,
                std::string* Why) {
  Encode(ArchiveName, Result, Why, [&](TZLBArchive& archive) { archive.AddFile(FileName); });
}

void EncodeFile(const FileDescriptor& Source, const std::string& FileName, const std::string& ArchiveName,
                std::string& Result, std::string* Why) {
  Encode(ArchiveName, Result, Why,
         [&](TZLBArchive& archive) { archive.AddFile(FileName, TBinaryFile(Source, FileName)); });
}

}  // namespace keltrix
