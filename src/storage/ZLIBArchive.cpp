#include "storage/ZLIBArchive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "platform/os/BinaryFile.h"
#include "platform/os/Files.h"
#include "platform/os/FolderWalk.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

namespace {

constexpr int64_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
// Checksums are read in blocks of this size, the compressed registry is
// inflated in requests of at most kRegistryRequest bytes.
constexpr std::size_t kCRCBlock = 10240;
constexpr std::size_t kRegistryRequest = 4096;
constexpr std::size_t kChunk = 256 * 1024;

const char* const kNotFound = "Archive file not found";
const char* const kCorrupted = "The archive file appears to be corrupted";
const char* const kBadList = "Unable to read archive file list";
const char* const kNotOpen = "No archive is currently open";
const char* const kExists = "File already exists";

std::string UnableToOpen(const std::string& name) { return "Unable to open file (" + name + ")"; }

// Input paths may separate folders by "\" or "/".
std::size_t NameStart(const std::string& name) {
  const std::size_t at = name.find_last_of("\\/");
  return at == std::string::npos ? 0 : at + 1;
}
std::string FolderPart(const std::string& name) { return name.substr(0, NameStart(name)); }
std::string NamePart(const std::string& name) { return name.substr(NameStart(name)); }
std::string WithoutDrive(const std::string& folder) {
  const std::size_t colon = folder.find(':');
  return colon == std::string::npos ? folder : folder.substr(colon + 1);
}

int ZLevel(TFileCompressionLevel level) {
  switch (level) {
    case TFileCompressionLevel::fcNone: return Z_NO_COMPRESSION;
    case TFileCompressionLevel::fcFastest: return Z_BEST_SPEED;
    case TFileCompressionLevel::fcDefault: return Z_DEFAULT_COMPRESSION;
    case TFileCompressionLevel::fcMaximum: return Z_BEST_COMPRESSION;
  }
  return Z_DEFAULT_COMPRESSION;
}

// Done * 100 / Total rounded to nearest, a half to the even neighbour; 0 when
// there is nothing to measure.
int Percentage(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  const int64_t n = done * 100;
  int64_t q = n / total;
  const int64_t twice = 2 * (n % total);
  if (twice > total || (twice == total && q % 2 != 0)) ++q;
  return static_cast<int>(q);
}

struct DeflateStream {
  z_stream zs{};
  explicit DeflateStream(int level) {
    if (deflateInit(&zs, level) != Z_OK) throw EZLBArchiveError("Unable to start compression");
  }
  ~DeflateStream() { deflateEnd(&zs); }
};

struct InflateStream {
  z_stream zs{};
  InflateStream() {
    if (inflateInit(&zs) != Z_OK) throw EZLBArchiveError(kBadList);
  }
  ~InflateStream() { inflateEnd(&zs); }
};

// One zlib stream of `data`, or nothing when compression fails.
std::optional<std::vector<unsigned char>> CompressBuffer(const std::vector<unsigned char>& data, int level) {
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) return std::nullopt;
  std::optional<std::vector<unsigned char>> out(std::in_place, deflateBound(&zs, data.size()));
  zs.next_in = const_cast<unsigned char*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out->data();
  zs.avail_out = static_cast<uInt>(out->size());
  const int ret = deflate(&zs, Z_FINISH);
  out->resize(zs.total_out);
  deflateEnd(&zs);
  if (ret != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

TZLBArchive::~TZLBArchive() {
  FDestroying = true;
  if (!FArchiveName.empty()) CloseArchive();
}

std::uint32_t TZLBArchive::CalcCRC(const TBinaryFile& File, int64_t Tail) {
  std::vector<unsigned char> block(kCRCBlock);
  uLong crc = crc32(0L, Z_NULL, 0);
  int64_t remaining = File.Size() - Tail;
  int64_t at = 0;
  while (remaining > 0) {
    const std::size_t got = File.ReadAt(at, block.data(), static_cast<std::size_t>(std::min<int64_t>(remaining, kCRCBlock)));
    if (got == 0) break;
    crc = crc32(crc, block.data(), static_cast<uInt>(got));
    at += static_cast<int64_t>(got);
    remaining -= static_cast<int64_t>(got);
  }
  return static_cast<std::uint32_t>(crc);
}

void TZLBArchive::ForgetArchive() {
  FEntries.clear();
  FNewArchive = false;
  FTrailer = TZLBTrailer{};
  FArchiveName.clear();
}

void TZLBArchive::CloseArchive() {
  ForgetArchive();
  FAction = acIdle;
  DoProgress();
}

bool TZLBArchive::OpenArchive(const std::string& FileName) {
  CloseArchive();
  if (FileName.empty()) return false;
  FArchiveName = FileName;
  try {
    if (!FileExists(FileName)) throw EZLBArchiveError(kNotFound);
    std::unique_ptr<TBinaryFile> file;
    try {
      file = std::make_unique<TBinaryFile>(FileName, TBinaryFile::TMode::Read);
    } catch (const std::exception&) {
      throw EZLBArchiveError(UnableToOpen(FileName));
    }
    const int64_t length = file->Size();
    if (length < static_cast<int64_t>(kZLBTrailerSize)) throw EZLBArchiveError(kCorrupted);
    const std::uint32_t crc = CalcCRC(*file, kZLBTrailerSize);
    if (file->ReadAt(length - kZLBTrailerSize, FTrailer.Bytes.data(), kZLBTrailerSize) != kZLBTrailerSize ||
        crc != FTrailer.CRC()) {
      FTrailer = TZLBTrailer{};
      throw EZLBArchiveError(kCorrupted);
    }
    try {
      ReadRegistry(*file, length);
      if (OnArchiveOpened) OnArchiveOpened(*this);
    } catch (...) {
      CloseArchive();
      throw EZLBArchiveError(kBadList);
    }
    file->Close();
  } catch (const EZLBArchiveError&) {
    ForgetArchive();
    throw;
  } catch (const std::exception&) {
    ForgetArchive();
    throw EZLBArchiveError(UnableToOpen(FileName));
  }
  FAction = acIdle;
  DoProgress();
  return true;
}

// The trailer is outside the checksum, so its count, offset and flag are
// checked before anything is read from them, and the entries are taken as
// the registry yields them: a forged count costs no more than the limit.
void TZLBArchive::ReadRegistry(const TBinaryFile& File, int64_t FileLength) {
  const int64_t count = FTrailer.Count();
  const int64_t at = FTrailer.RegistryOffset();
  const int64_t end = FileLength - static_cast<int64_t>(kZLBTrailerSize);
  const std::uint8_t compressed = FTrailer.RegistryCompressed();
  if (count < 0 || count > MaxMembers || at < 0 || at > end || compressed > 1) throw EZLBArchiveError(kBadList);
  const int64_t total = count * static_cast<int64_t>(kZLBEntrySize);

  TZLBEntry entry;
  std::size_t filled = 0;
  const auto take = [&](const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
      const std::size_t n = std::min(size, kZLBEntrySize - filled);
      std::copy_n(bytes, n, entry.Bytes.data() + filled);
      bytes += n;
      size -= n;
      filled += n;
      if (filled == kZLBEntrySize) {
        TakeEntry(entry, at);
        filled = 0;
      }
    }
  };

  if (compressed == 0) {
    if (at + total > end) throw EZLBArchiveError(kBadList);
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min<int64_t>(kChunk, total)));
    for (int64_t done = 0; done < total;) {
      const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(block.size(), total - done));
      if (File.ReadAt(at + done, block.data(), want) != want) throw EZLBArchiveError(kBadList);
      take(block.data(), want);
      done += static_cast<int64_t>(want);
    }
    return;
  }

  FAction = acReadRegistry;
  FTotal = total;
  FDone = 0;
  FProgressMsg = "Extracting archive registry";
  InflateStream stream;
  z_stream& zs = stream.zs;
  std::vector<unsigned char> input(static_cast<std::size_t>(std::min<int64_t>(kChunk, end - at)));
  unsigned char output[kRegistryRequest];
  int64_t inputAt = at;
  bool ended = false;
  while (FDone < total) {
    const std::size_t request = static_cast<std::size_t>(std::min<int64_t>(total - FDone, kRegistryRequest));
    zs.next_out = output;
    zs.avail_out = static_cast<uInt>(request);
    while (zs.avail_out > 0 && !ended) {
      if (zs.avail_in == 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(input.size(), end - inputAt));
        const std::size_t got = want == 0 ? 0 : File.ReadAt(inputAt, input.data(), want);
        if (got == 0) throw EZLBArchiveError(kBadList);
        inputAt += static_cast<int64_t>(got);
        zs.next_in = input.data();
        zs.avail_in = static_cast<uInt>(got);
      }
      const int ret = inflate(&zs, Z_NO_FLUSH);
      if (ret == Z_STREAM_END)
        ended = true;
      else if (ret != Z_OK)
        throw EZLBArchiveError(kBadList);
    }
    const std::size_t got = request - zs.avail_out;
    take(output, got);
    FDone += static_cast<int64_t>(got);
    DoProgress();
    if (ended && FDone < total) throw EZLBArchiveError(kBadList);
  }
}

void TZLBArchive::TakeEntry(const TZLBEntry& Entry, int64_t DataEnd) {
  const int64_t offset = Entry.Offset();
  const int64_t stored = Entry.StoredSize();
  if (offset < 0 || stored < 0 || Entry.FileSize() < 0 || offset + stored > DataEnd) throw EZLBArchiveError(kBadList);
  FEntries.push_back(Entry);
}

void TZLBArchive::CreateArchive(const std::string& FileName) {
  CloseArchive();
  if (FileName.empty()) return;
  if (FileExists(FileName)) throw EZLBArchiveError(kExists);
  FArchiveName = FileName;
  FNewArchive = true;
  if (OnArchiveOpened) OnArchiveOpened(*this);
}

void TZLBArchive::AddFile(const std::string& FileName) { AddMember(FileName, nullptr); }

void TZLBArchive::AddFile(const std::string& FileName, const TBinaryFile& Source) { AddMember(FileName, &Source); }

void TZLBArchive::AddMember(const std::string& FileName, const TBinaryFile* Source) {
  if (FArchiveName.empty()) throw EZLBArchiveError(kNotOpen);
  if (FindFile((SavePaths ? FolderPart(FileName) : std::string()) + NamePart(FileName)) >= 0)
    throw EZLBArchiveError(kExists);
  if (Count() >= MaxMembers) throw EZLBArchiveError("Too many files in the archive");

  const std::string archiveName = FArchiveName;
  const std::string temp = GetTempFileName();
  std::unique_ptr<TBinaryFile> out;
  try {
    out = std::make_unique<TBinaryFile>(temp, TBinaryFile::TMode::ReadWrite);
  } catch (...) {
    DeleteFileAt(temp);
    throw;
  }

  bool entryAdded = false;
  try {
    if (!FNewArchive) {
      std::unique_ptr<TBinaryFile> archive;
      try {
        archive = std::make_unique<TBinaryFile>(archiveName, TBinaryFile::TMode::Read);
      } catch (const std::exception&) {
        throw EZLBArchiveError(UnableToOpen(archiveName));
      }
      const int64_t dataArea = FTrailer.RegistryOffset();
      std::vector<unsigned char> block(static_cast<std::size_t>(std::min<int64_t>(kChunk, dataArea)));
      for (int64_t at = 0; at < dataArea;) {
        const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(kChunk, dataArea - at));
        const std::size_t got = archive->ReadAt(at, block.data(), want);
        if (got != want) throw EZLBArchiveError(kCorrupted);
        out->WriteAt(at, block.data(), got);
        at += static_cast<int64_t>(got);
      }
    }

    std::unique_ptr<TBinaryFile> opened;
    if (!Source) {
      try {
        opened = std::make_unique<TBinaryFile>(FileName, TBinaryFile::TMode::Read);
      } catch (const std::exception&) {
        throw EZLBArchiveError(UnableToOpen(FileName));
      }
      Source = opened.get();
    }

    TZLBEntry entry;
    entry.SetFileName(NamePart(FileName));
    if (SavePaths) entry.SetPath(WithoutDrive(FolderPart(FileName).substr(0, 255)));
    FAction = acCompress;
    FProgressMsg = "Updating " + FileName;
    StoreMember(FileName, *Source, *out, entry);

    FEntries.push_back(entry);
    entryAdded = true;
    WriteRegistry(*out);
    out->Close();
    ReplaceFile(temp, archiveName);
  } catch (...) {
    // Whatever was raised (an OnProgress handler may raise anything), the
    // temporary file goes and the component is as before the call.
    if (entryAdded) FEntries.pop_back();
    out.reset();
    DeleteFileAt(temp);
    FAction = acIdle;
    try {
      throw;
    } catch (const EZLBArchiveError&) {
      throw;
    } catch (const std::exception& e) {
      throw EZLBArchiveError("Unable to add file (" + FileName + "): " + e.what());
    }
  }

  CloseArchive();
  OpenArchive(archiveName);
}

void TZLBArchive::StoreMember(const std::string& FileName, const TBinaryFile& Source, TBinaryFile& Archive,
                              TZLBEntry& Entry) {
  const int64_t offset = Archive.Size();
  const int64_t size = Source.Size();
  // Every size and offset of the format is a signed 32-bit number.
  auto checkFits = [&](int64_t length) {
    if (offset + length > kMaxInt32) throw EZLBArchiveError("File too large for the archive (" + FileName + ")");
  };
  checkFits(size);
  Entry.SetOffset(static_cast<std::int32_t>(offset));

  std::vector<unsigned char> input(kChunk);
  std::vector<unsigned char> output(kChunk);
  FTotal = size;
  FDone = 0;
  {
    DeflateStream stream(ZLevel(CompressionLevel));
    z_stream& zs = stream.zs;
    uLong crc = crc32(0L, Z_NULL, 0);
    int64_t read = 0;
    int64_t written = 0;
    bool shorter = true;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH && shorter) {
      const std::size_t got = Source.ReadAt(read, input.data(), input.size());
      read += static_cast<int64_t>(got);
      checkFits(read);
      crc = crc32(crc, input.data(), static_cast<uInt>(got));
      flush = got < input.size() ? Z_FINISH : Z_NO_FLUSH;
      zs.next_in = input.data();
      zs.avail_in = static_cast<uInt>(got);
      do {
        zs.next_out = output.data();
        zs.avail_out = static_cast<uInt>(output.size());
        deflate(&zs, flush);
        const std::size_t produced = output.size() - zs.avail_out;
        // Once the stream is as long as the file it can no longer be kept.
        if (written + static_cast<int64_t>(produced) >= std::max(size, read)) {
          shorter = false;
          break;
        }
        Archive.WriteAt(offset + written, output.data(), produced);
        written += static_cast<int64_t>(produced);
      } while (zs.avail_out == 0);
      FDone = static_cast<int64_t>(zs.total_in);
      DoProgress();
    }
    if (shorter) {
      Entry.SetFileSize(static_cast<std::int32_t>(read));
      Entry.SetStoredSize(static_cast<std::int32_t>(written));
      Entry.SetCRC(static_cast<std::uint32_t>(crc));
      Entry.SetRaw(0);
      Entry.SetLevel(static_cast<std::uint8_t>(CompressionLevel));
      return;
    }
  }

  // Not shorter: the file's bytes as they are.
  Archive.Truncate(offset);
  uLong crc = crc32(0L, Z_NULL, 0);
  int64_t copied = 0;
  for (;;) {
    const std::size_t got = Source.ReadAt(copied, input.data(), input.size());
    if (got == 0) break;
    checkFits(copied + static_cast<int64_t>(got));
    Archive.WriteAt(offset + copied, input.data(), got);
    crc = crc32(crc, input.data(), static_cast<uInt>(got));
    copied += static_cast<int64_t>(got);
  }
  Entry.SetFileSize(static_cast<std::int32_t>(copied));
  Entry.SetStoredSize(static_cast<std::int32_t>(copied));
  Entry.SetCRC(static_cast<std::uint32_t>(crc));
  Entry.SetRaw(1);
  Entry.SetLevel(0);
}

void TZLBArchive::WriteRegistry(TBinaryFile& File) {
  TZLBTrailer trailer;
  const int64_t at = File.Size();
  std::vector<unsigned char> registry(FEntries.size() * kZLBEntrySize);
  if (at + static_cast<int64_t>(registry.size() + kZLBTrailerSize) > kMaxInt32)
    throw EZLBArchiveError("The archive would exceed 2 GiB");
  trailer.SetRegistryOffset(static_cast<std::int32_t>(at));
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    std::copy(FEntries[i].Bytes.begin(), FEntries[i].Bytes.end(), registry.begin() + i * kZLBEntrySize);

  FAction = acWriteRegistry;
  FTotal = static_cast<int64_t>(registry.size());
  FDone = 0;
  FProgressMsg = "Writing archive registry";
  const auto compressed = CompressBuffer(registry, ZLevel(CompressionLevel));
  DoProgress();
  if (compressed) {
    File.WriteAt(at, compressed->data(), compressed->size());
    trailer.SetRegistryStoredSize(static_cast<std::int32_t>(compressed->size()));
    trailer.SetRegistryCompressed(1);
  } else {
    File.Truncate(at);
    File.WriteAt(at, registry.data(), registry.size());
  }
  trailer.SetCount(static_cast<std::int32_t>(FEntries.size()));
  trailer.SetFixed(1);
  trailer.SetCRC(CalcCRC(File, 0));
  File.Append(trailer.Bytes.data(), trailer.Bytes.size());
}

int TZLBArchive::FindFile(const std::string& FileName) const {
  if (FArchiveName.empty()) throw EZLBArchiveError(kNotOpen);
  std::string folder = FolderPart(FileName);
  if (SavePaths) folder = WithoutDrive(folder);
  const std::string key = LowerCaseAscii(folder + NamePart(FileName));
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (LowerCaseAscii(FEntries[i].Path() + FEntries[i].FileName()) == key) return static_cast<int>(i);
  return -1;
}

void TZLBArchive::GetEntry(int Index, TZLBEntry& Entry) const {
  if (Index < 0 || Index >= Count()) throw EZLBArchiveError("Index out of bounds");
  Entry = FEntries[static_cast<std::size_t>(Index)];
}

std::string TZLBArchive::GetTempFileName() { return CreateUniqueFile(FolderPart(FArchiveName), "ZLB"); }

void TZLBArchive::GetFileList(const std::string& Folder, TStrings& List) {
  std::string folder = Folder;
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  TStrings names;
  for (const TFolderItem& item : ListFolder(folder.empty() ? std::string("/") : folder)) {
    const std::string full = folder + "/" + item.Name;
    if (!item.IsFolder) {
      names.Add(full);
      continue;
    }
    // Walking linked folders could go round a loop of links without end.
    if (RecursePaths && !item.IsLink) GetFileList(full, List);
    if (SavePaths) names.Add(full);
  }
  for (const std::string& name : names) List.Add(name);
}

void TZLBArchive::DoProgress() {
  if (FDestroying || !OnProgress) return;
  if (FAction == acIdle)
    OnProgress(FArchiveName, 0);
  else
    OnProgress(FProgressMsg, Percentage(FDone, FTotal));
}

}  // namespace keltrix
