// Opening storage archives that were laid out byte by byte here, and damaged
// ones: every archive in this file is a fixed vector, not our writer's output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <zlib.h>

#include <cstdint>
#include <string>

#include "TempDir.h"
#include "TestText.h"
#include "ZLBTestReader.h"
#include "storage/ZLIBArchive.h"

namespace keltrix {
namespace {

using test::FromHex;

// One raw member "abc" named "a.txt", a raw registry of one entry.
std::string RawVector() {
  std::string v = "abc";
  std::string entry(532, '\0');
  entry[0] = 5;
  entry.replace(1, 5, "a.txt");
  entry.replace(512, 16, FromHex("03000000 03000000 00000000 c2412435"));
  entry[528] = 1;
  v += entry;
  v += FromHex("c5843894 01000000 01000000 00000000 03000000 00") + std::string(15, '\0');
  return v;
}

// Two members: "abc" raw, and "to be or not to be, " x 8 as a zlib stream
// (level byte 3) named "Док.txt" in CP1251; the registry is a zlib stream.
std::string CompressedVector() {
  return FromHex(
      "616263" "78da2bc957484a55c82f52c8cb2f51280171 7420d420110300559033 91"
      "78da634dd42ba9286118052314304331081c7254316504d2ec47debd1a4d1523"
      "172c00625968ba983243fa2a880100cc9a0a68"
      "0f999c3d 02000000 01000000 33000000 20000000 01" "000000000000000000000000000000");
}

constexpr size_t kTrailer = 36;

class ArchiveReader : public ::testing::Test {
 protected:
  void SetUp() override { Use(RawVector()); }

  void Use(const std::string& bytes) { bytes_ = bytes; }
  // Damage helpers: they change the bytes that Open() writes out.
  void FlipByte(size_t at) { bytes_[at] = static_cast<char>(bytes_[at] ^ 0x40); }
  void Shrink(size_t length) { bytes_.resize(length); }
  void SetTrailerInt(size_t field, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[bytes_.size() - kTrailer + field + i] = static_cast<char>(value >> (8 * i));
  }
  void SetInt(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(value >> (8 * i));
  }
  // Recomputes the trailer's checksum after a change before the trailer.
  void FixChecksum() { SetTrailerInt(0, test::Crc32(bytes_.substr(0, bytes_.size() - kTrailer))); }

  std::string Write() {
    const std::string name = dir_.File("a.zlb");
    test::WriteFileBytes(name, bytes_);
    return name;
  }
  // The message of the failed open ("" when it opened), checking that no
  // archive is left open after a failure.
  std::string OpenError() {
    try {
      archive_.OpenArchive(Write());
      return "";
    } catch (const EZLBArchiveError& e) {
      EXPECT_EQ(archive_.ArchiveName(), "");
      EXPECT_EQ(archive_.Count(), 0);
      return e.what();
    }
  }

  test::TempDir dir_;
  std::string bytes_;
  TZLBArchive archive_;
};

// A member's file, read back from the archive the way a reader of stored
// files does: the entry says where its bytes lie and how they are kept.
std::string Extract(const std::string& archiveBytes, const TZLBEntry& entry) {
  const std::string stored = archiveBytes.substr(entry.Offset(), entry.StoredSize());
  return entry.Raw() ? stored : test::Inflate(stored);
}

TEST_F(ArchiveReader, RawVectorOpensWithItsFields) {
  ASSERT_EQ(RawVector().size(), 571u);
  ASSERT_TRUE(archive_.OpenArchive(Write()));
  ASSERT_EQ(archive_.Count(), 1);
  TZLBEntry e;
  archive_.GetEntry(0, e);
  EXPECT_EQ(e.FileName(), "a.txt");
  EXPECT_EQ(e.Path(), "");
  EXPECT_EQ(e.FileSize(), 3);
  EXPECT_EQ(e.StoredSize(), 3);
  EXPECT_EQ(e.Offset(), 0);
  EXPECT_EQ(e.CRC(), 0x352441C2u);
  EXPECT_EQ(e.Raw(), 1);
  EXPECT_EQ(e.Level(), 0);
  EXPECT_EQ(Extract(bytes_, e), "abc");
  EXPECT_EQ(archive_.FindFile("A.TXT"), 0);
}

TEST_F(ArchiveReader, CompressedVectorOpensAndItsMembersExtract) {
  Use(CompressedVector());
  ASSERT_EQ(bytes_.size(), 119u);
  ASSERT_TRUE(archive_.OpenArchive(Write()));
  ASSERT_EQ(archive_.Count(), 2);
  TZLBEntry e;
  archive_.GetEntry(1, e);
  EXPECT_EQ(e.FileName(), test::Cp("Док.txt"));
  EXPECT_EQ(e.Offset(), 3);
  EXPECT_EQ(e.Raw(), 0);
  EXPECT_EQ(e.Level(), 3);
  std::string text;
  for (int i = 0; i < 8; ++i) text += "to be or not to be, ";
  EXPECT_EQ(Extract(bytes_, e), text);
  EXPECT_EQ(test::Crc32(text), e.CRC());
  archive_.GetEntry(0, e);
  EXPECT_EQ(Extract(bytes_, e), "abc");
}

TEST_F(ArchiveReader, ReportsProgressWhileReadingACompressedRegistry) {
  Use(CompressedVector());
  std::vector<std::pair<std::string, int>> seen;
  archive_.OnProgress = [&](const std::string& msg, int pct) { seen.emplace_back(msg, pct); };
  const std::string name = Write();
  archive_.OpenArchive(name);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), std::make_pair(std::string(), 0));  // the close before opening
  EXPECT_EQ(seen[1], std::make_pair(std::string("Extracting archive registry"), 100));
  EXPECT_EQ(seen.back(), std::make_pair(name, 0));
}

TEST_F(ArchiveReader, ChecksumMismatchOnAnyFlippedByteBeforeTheTrailer) {
  for (size_t at = 0; at < bytes_.size() - kTrailer; ++at) {
    Use(RawVector());
    FlipByte(at);
    EXPECT_EQ(OpenError(), "The archive file appears to be corrupted") << "byte " << at;
  }
}

TEST_F(ArchiveReader, FixedAndRegistryStoredSizeAreNotConsulted) {
  SetTrailerInt(8, 7);
  SetTrailerInt(12, 12345);
  EXPECT_EQ(OpenError(), "");
  EXPECT_EQ(archive_.Count(), 1);
}

TEST_F(ArchiveReader, FileShorterThanATrailerIsCorrupted) {
  for (size_t length : {0, 1, 35}) {
    Use(RawVector());
    Shrink(length);
    EXPECT_EQ(OpenError(), "The archive file appears to be corrupted") << length;
  }
}

TEST_F(ArchiveReader, TruncatedArchiveIsCorrupted) {
  Shrink(bytes_.size() - 1);
  EXPECT_EQ(OpenError(), "The archive file appears to be corrupted");
}

// The trailer lies outside the checksum, so these all pass the CRC check and
// must be caught by the bounds checks on count and offsets.
struct ForgedTrailer {
  const char* fault;
  bool compressed;
  size_t field;
  uint32_t value;
};

class ForgedTrailerTest : public ArchiveReader, public ::testing::WithParamInterface<ForgedTrailer> {};

TEST_P(ForgedTrailerTest, GivesAClearErrorAndNoArchive) {
  const ForgedTrailer& f = GetParam();
  Use(f.compressed ? CompressedVector() : RawVector());
  SetTrailerInt(f.field, f.value);
  EXPECT_EQ(OpenError(), "Unable to read archive file list");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ForgedTrailerTest,
    ::testing::Values(ForgedTrailer{"CountBeyondRawRegistry", false, 4, 2},
                      ForgedTrailer{"NegativeCount", false, 4, 0xFFFFFFFFu},
                      ForgedTrailer{"HugeCount", false, 4, 0x7FFFFFFFu},
                      ForgedTrailer{"CountWhoseSizeWraps32Bits", false, 4, 8073460u},
                      ForgedTrailer{"NegativeRegistryOffset", false, 16, 0xFFFFFFFFu},
                      ForgedTrailer{"RegistryOffsetBeyondFile", false, 16, 100000},
                      ForgedTrailer{"RegistryOffsetIntoTrailer", false, 16, 536},
                      ForgedTrailer{"RegistryOffsetShifted", false, 16, 4},
                      ForgedTrailer{"CountBeyondCompressedRegistry", true, 4, 3},
                      ForgedTrailer{"HugeCountOfCompressedRegistry", true, 4, 4000000},
                      ForgedTrailer{"CompressedRegistryOffsetShifted", true, 16, 33},
                      ForgedTrailer{"CompressedRegistryOffsetBeyondFile", true, 16, 0x7FFFFFF0u},
                      ForgedTrailer{"RegistryFlagNeitherRawNorCompressed", true, 20, 2},
                      ForgedTrailer{"RegistryFlagOnARawRegistry", false, 20, 0xFF}),
    [](const auto& info) { return std::string(info.param.fault); });

TEST_F(ArchiveReader, RawFlagOnACompressedRegistryGivesAClearError) {
  Use(CompressedVector());
  bytes_[bytes_.size() - kTrailer + 20] = 0;
  EXPECT_EQ(OpenError(), "Unable to read archive file list");
}

TEST_F(ArchiveReader, DamagedRegistryStreamWithValidChecksum) {
  Use(CompressedVector());
  FlipByte(40);  // inside the registry's deflate data
  FixChecksum();
  EXPECT_EQ(OpenError(), "Unable to read archive file list");
}

// Members must lie inside the data area; the entries are under the checksum,
// so a forged entry comes with a recomputed one.
TEST_F(ArchiveReader, MemberOutsideTheDataAreaGivesAClearError) {
  struct Case {
    size_t field;
    uint32_t value;
  };
  for (const Case c : {Case{512, 0xFFFFFFFFu}, {516, 4}, {516, 0x80000000u}, {520, 1}, {520, 0xFFFFFFFDu},
                       {520, 0x7FFFFFFFu}}) {
    Use(RawVector());
    SetInt(3 + c.field, c.value);
    FixChecksum();
    EXPECT_EQ(OpenError(), "Unable to read archive file list") << c.field << "=" << c.value;
  }
}

TEST_F(ArchiveReader, EmptyRegistryOpens) {
  Use(FromHex("00000000 00000000 01000000 00000000 00000000 00") + std::string(15, '\0'));
  EXPECT_EQ(OpenError(), "");
  EXPECT_EQ(archive_.Count(), 0);
}

TEST_F(ArchiveReader, MissingFileAndFolderAndEmptyName) {
  EXPECT_FALSE(archive_.OpenArchive(""));
  EXPECT_THROW(
      {
        try {
          archive_.OpenArchive(dir_.File("none.zlb"));
        } catch (const EZLBArchiveError& e) {
          EXPECT_STREQ(e.what(), "Archive file not found");
          throw;
        }
      },
      EZLBArchiveError);
  try {
    archive_.OpenArchive(dir_.path());  // a folder is no archive file
    ADD_FAILURE();
  } catch (const EZLBArchiveError& e) {
    EXPECT_STREQ(e.what(), "Archive file not found");
  }
  EXPECT_EQ(archive_.ArchiveName(), "");
}

TEST_F(ArchiveReader, RaisingOpenedHandlerFailsTheOpen) {
  archive_.OnArchiveOpened = [](TZLBArchive&) { throw std::runtime_error("no"); };
  EXPECT_EQ(OpenError(), "Unable to read archive file list");
}

TEST_F(ArchiveReader, GetEntryOutOfBounds) {
  archive_.OpenArchive(Write());
  TZLBEntry e;
  for (int index : {-1, 1}) {
    try {
      archive_.GetEntry(index, e);
      ADD_FAILURE() << index;
    } catch (const EZLBArchiveError& err) {
      EXPECT_STREQ(err.what(), "Index out of bounds");
    }
  }
}

TEST_F(ArchiveReader, FindFileFoldsOnlyLatinLettersAndIgnoresNoFolder) {
  Use(CompressedVector());
  archive_.OpenArchive(Write());
  EXPECT_EQ(archive_.FindFile(test::Cp("Док.TXT")), 1);
  EXPECT_EQ(archive_.FindFile(test::Cp("док.txt")), -1);  // Cyrillic case is not folded
  EXPECT_EQ(archive_.FindFile("/some/folder/a.txt"), -1);  // entries hold no path
  EXPECT_EQ(archive_.FindFile("b.txt"), -1);
  archive_.CloseArchive();
  EXPECT_THROW(archive_.FindFile("a.txt"), EZLBArchiveError);
}

// An archive without members' data whose compressed registry really holds
// `count` entries of empty, nameless files: small on disk, large inflated.
std::string ZeroEntriesArchive(int count) {
  const std::string registry(static_cast<size_t>(count) * 532, '\0');
  uLongf length = compressBound(registry.size());
  std::string stream(length, '\0');
  compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(registry.data()),
            registry.size(), 9);
  stream.resize(length);
  std::string trailer(36, '\0');
  const auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) trailer[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, test::Crc32(stream));
  put(4, static_cast<uint32_t>(count));
  put(8, 1);
  put(12, static_cast<uint32_t>(stream.size()));
  trailer[20] = 1;
  return stream + trailer;
}

TEST_F(ArchiveReader, RegistryBeyondTheMemberLimitIsRefused) {
  Use(ZeroEntriesArchive(TZLBArchive::MaxMembers + 1));
  EXPECT_EQ(OpenError(), "Unable to read archive file list");
}

TEST_F(ArchiveReader, ArchiveAtTheMemberLimitOpensAndTakesNoMoreFiles) {
  Use(ZeroEntriesArchive(TZLBArchive::MaxMembers));
  const std::string name = Write();
  ASSERT_EQ(OpenError(), "");
  EXPECT_EQ(archive_.Count(), TZLBArchive::MaxMembers);
  test::WriteFileBytes(dir_.File("one.txt"), "one more");
  try {
    archive_.AddFile(dir_.File("one.txt"));
    ADD_FAILURE() << "the archive grew past its limit";
  } catch (const EZLBArchiveError& e) {
    EXPECT_STREQ(e.what(), "Too many files in the archive");
  }
  EXPECT_EQ(archive_.Count(), TZLBArchive::MaxMembers);
  EXPECT_TRUE(test::ReadFileBytes(name) == bytes_);
}

}  // namespace
}  // namespace keltrix
