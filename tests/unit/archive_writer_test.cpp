// Archives written by TZLBArchive, taken apart by the independent test reader
// field by field, every member inflated.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "TempDir.h"
#include "TestText.h"
#include "ZLBTestReader.h"
#include "platform/os/Paths.h"
#include "storage/ZLIBArchive.h"

namespace keltrix {
namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::string Text(size_t n) {
  static const char* words[] = {"registry ", "document ", "resolution ", "attachment ", "store "};
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += words[(i * 7 + i / 3) % 5];
  s.resize(n);
  return s;
}

// zlib's own one-shot stream at a level, to compare our member bytes with.
std::string Compress(const std::string& data, int level) {
  uLongf len = compressBound(data.size());
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()), data.size(),
            level);
  out.resize(len);
  return out;
}

class ArchiveWriter : public ::testing::Test {
 protected:
  // A source file; its CP1251 name reaches the disk as UTF-8.
  std::string Source(const std::string& name, const std::string& content) {
    const std::string path = dir_.File(name);
    test::WriteFileBytes(FileSystemPath(path), content);
    return path;
  }
  // Writes a new archive of the given files and parses it.
  test::ParsedArchive Pack(const std::vector<std::string>& files,
                           TFileCompressionLevel level = TFileCompressionLevel::fcMaximum) {
    TZLBArchive archive;
    archive.CompressionLevel = level;
    archive.CreateArchive(archiveName_);
    for (const auto& f : files) archive.AddFile(f);
    return test::ParseArchive(test::ReadFileBytes(archiveName_));
  }
  // Names left in the folder besides the sources and the archive.
  std::vector<std::string> TempFilesLeft() {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (e.path().filename().string().rfind("ZLB", 0) == 0) left.push_back(e.path().filename().string());
    return left;
  }

  test::TempDir dir_;
  const std::string archiveName_ = dir_.File("out.zlb");
};

void ExpectSoundTrailer(const test::ParsedArchive& a, const std::string& bytes) {
  EXPECT_EQ(a.fixed, 1);
  EXPECT_EQ(a.registryCompressed, 1);
  EXPECT_EQ(a.registryStoredSize, static_cast<int32_t>(a.registry.size()));
  EXPECT_EQ(a.trailerReserved, std::string(15, '\0'));
  EXPECT_EQ(a.crc, test::Crc32(bytes.substr(0, bytes.size() - 36)));
  int32_t at = 0;
  for (const auto& m : a.members) {
    EXPECT_EQ(m.offset, at);
    EXPECT_EQ(m.reserved, 0);
    EXPECT_EQ(m.pathField, std::string(256, '\0'));
    EXPECT_EQ(test::Crc32(m.content), m.crc);
    EXPECT_EQ(static_cast<int32_t>(m.content.size()), m.fileSize);
    at += m.storedSize;
  }
  EXPECT_EQ(a.registryOffset, at);
}

struct MemberCase {
  const char* name;
  std::string content;
  bool raw;
};

class MemberForm : public ArchiveWriter, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(MemberForm, IsKeptCompressedOnlyWhenStrictlyShorter) {
  const MemberCase& c = GetParam();
  const std::string zlibForm = Compress(c.content, 9);
  // The tie and near-tie cases rest on this zlib's output length.
  if (c.content.size() == 11 || c.content.size() == 12)
    if (zlibForm.size() != 11) GTEST_SKIP() << "this zlib compresses the vector to " << zlibForm.size();

  const auto a = Pack({Source(c.name, c.content)});
  ExpectSoundTrailer(a, test::ReadFileBytes(archiveName_));
  ASSERT_EQ(a.count, 1);
  const auto& m = a.members[0];
  EXPECT_EQ(m.fileName, c.name);
  EXPECT_EQ(m.content, c.content);
  EXPECT_EQ(m.raw, c.raw ? 1 : 0);
  EXPECT_EQ(m.level, c.raw ? 0 : 3);
  EXPECT_EQ(m.stored, c.raw ? c.content : zlibForm);  // the same stream as zlib's at level 9
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberForm,
    ::testing::Values(MemberCase{"empty", "", true},
                      MemberCase{"tie", "\xF5" + Repeat('a', 10), true},  // 11 bytes deflate to 11
                      MemberCase{"justShorter", "\xF5" + Repeat('a', 11), false},
                      MemberCase{"random", RandomBytes(1024, 1), true},
                      MemberCase{"text", Text(100 * 1024), false},
                      MemberCase{"mixedOverChunks", Text(300 * 1024) + RandomBytes(300 * 1024, 2), false},
                      MemberCase{"randomOverChunks", RandomBytes(600 * 1024, 3), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveWriter, EveryLevelIsRecordedAndTheRegistryIsAlwaysCompressed) {
  const std::string text = Text(20000);
  struct Case {
    TFileCompressionLevel level;
    int zlevel;
  };
  for (const Case c : {Case{TFileCompressionLevel::fcFastest, 1}, {TFileCompressionLevel::fcDefault, 6},
                       {TFileCompressionLevel::fcMaximum, 9}}) {
    std::filesystem::remove(archiveName_);
    const auto a = Pack({Source("t.txt", text)}, c.level);
    EXPECT_EQ(a.members[0].level, static_cast<int>(c.level));
    EXPECT_EQ(a.members[0].stored, Compress(text, c.zlevel));
    EXPECT_EQ(a.registry, Compress(a.registry.empty() ? "" : test::Inflate(a.registry), c.zlevel));
  }
  std::filesystem::remove(archiveName_);
  const auto a = Pack({Source("t.txt", text)}, TFileCompressionLevel::fcNone);
  EXPECT_EQ(a.members[0].raw, 1);  // stored deflate blocks are longer than the file
  EXPECT_EQ(a.registryCompressed, 1);
  ExpectSoundTrailer(a, test::ReadFileBytes(archiveName_));
}

// A file name on disk has at most 255 bytes, which the entry holds; longer
// names only come from other file systems, so the cut is tested on the entry.
TEST_F(ArchiveWriter, NameLongerThanTheEntryHoldsIsCutTo255Bytes) {
  const std::string longest = Repeat('n', 255);
  EXPECT_EQ(Pack({Source(longest, "x")}).members[0].fileName, longest);

  TZLBEntry entry;
  entry.Bytes.fill(0xEE);
  entry.SetFileName(test::Cp("Ж") + Repeat('n', 299));
  EXPECT_EQ(entry.FileName(), test::Cp("Ж") + Repeat('n', 254));
  EXPECT_EQ(entry.Bytes[0], 255);
  EXPECT_EQ(entry.Bytes[256], 0xEE);  // the Path field is not touched
  entry.SetFileName("ab");
  EXPECT_EQ(std::string(entry.Bytes.begin(), entry.Bytes.begin() + 256), "\x02" "ab" + std::string(253, '\0'));
}

TEST_F(ArchiveWriter, SecondMemberFollowsTheFirstWhoseBytesStay) {
  const std::string first = Text(5000);
  const auto one = Pack({Source("one.txt", first)});
  TZLBArchive archive;
  ASSERT_TRUE(archive.OpenArchive(archiveName_));
  archive.AddFile(Source(test::Cp("Два.bin"), RandomBytes(300, 4)));
  const auto two = test::ParseArchive(test::ReadFileBytes(archiveName_));
  ExpectSoundTrailer(two, test::ReadFileBytes(archiveName_));
  ASSERT_EQ(two.count, 2);
  EXPECT_EQ(two.members[0].stored, one.members[0].stored);
  EXPECT_EQ(two.members[1].offset, one.members[0].storedSize);
  EXPECT_EQ(two.members[1].fileName, test::Cp("Два.bin"));
  EXPECT_EQ(archive.Count(), 2);  // read back from the new file
  EXPECT_EQ(archive.FindFile(test::Cp("два.BIN")), -1);  // only A-Z are folded
  EXPECT_EQ(archive.FindFile(test::Cp("Два.BIN")), 1);
  EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(ArchiveWriter, SameNameInOtherCaseIsRefused) {
  TZLBArchive archive;
  archive.CreateArchive(archiveName_);
  archive.AddFile(Source("Report.TXT", "a"));
  std::filesystem::create_directory(dir_.File("sub"));
  try {
    archive.AddFile(Source("sub/report.txt", "b"));  // without saved paths folders do not count
    ADD_FAILURE();
  } catch (const EZLBArchiveError& e) {
    EXPECT_STREQ(e.what(), "File already exists");
  }
  EXPECT_EQ(archive.Count(), 1);
}

TEST_F(ArchiveWriter, FailedAddLeavesTheArchiveAsItWasAndIsReported) {
  Pack({Source("one.txt", Text(3000))});
  const std::string before = test::ReadFileBytes(archiveName_);
  TZLBArchive archive;
  archive.OpenArchive(archiveName_);
  const std::string missing = dir_.File("missing.txt");
  try {
    archive.AddFile(missing);
    ADD_FAILURE() << "a failed add must not pass as success";
  } catch (const EZLBArchiveError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file (" + missing + ")");
  }
  EXPECT_EQ(test::ReadFileBytes(archiveName_), before);
  EXPECT_EQ(archive.Count(), 1);
  EXPECT_EQ(archive.ArchiveName(), archiveName_);
  EXPECT_TRUE(TempFilesLeft().empty());
  archive.AddFile(Source("two.txt", "2"));  // the archive is still usable
  EXPECT_EQ(archive.Count(), 2);
}

TEST_F(ArchiveWriter, FailedAddToANewArchiveWritesNothing) {
  TZLBArchive archive;
  archive.CreateArchive(archiveName_);
  EXPECT_THROW(archive.AddFile(dir_.File("missing.txt")), EZLBArchiveError);
  EXPECT_FALSE(std::filesystem::exists(archiveName_));
  EXPECT_TRUE(TempFilesLeft().empty());
  archive.AddFile(Source("late.txt", "x"));  // still the new archive
  EXPECT_EQ(archive.Count(), 1);
}

TEST_F(ArchiveWriter, WriteCutShortByAFullDiskLeavesTheArchiveAsItWas) {
  Pack({Source("one.txt", Text(3000))});
  const std::string before = test::ReadFileBytes(archiveName_);
  const std::string big = Source("big.bin", RandomBytes(200 * 1024, 5));
  TZLBArchive archive;
  archive.OpenArchive(archiveName_);
  {
    test::FileSizeLimit limit(64 * 1024);  // every file this process writes
    try {
      archive.AddFile(big);
      ADD_FAILURE() << "a write cut short passed as success";
    } catch (const EZLBArchiveError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Unable to add file (" + big + "): ", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(test::ReadFileBytes(archiveName_), before);
  EXPECT_EQ(archive.Count(), 1);
  EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(ArchiveWriter, AddToAnOpenedArchiveWhoseFileWentFails) {
  Pack({Source("empty.txt", "")});  // a data area of no bytes
  TZLBArchive archive;
  archive.OpenArchive(archiveName_);
  std::filesystem::remove(archiveName_);
  try {
    archive.AddFile(Source("two.txt", "2"));
    ADD_FAILURE() << "an archive that went was written anew";
  } catch (const EZLBArchiveError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file (" + archiveName_ + ")");
  }
  EXPECT_FALSE(std::filesystem::exists(archiveName_));
  EXPECT_EQ(archive.Count(), 1);
  EXPECT_TRUE(TempFilesLeft().empty());
}

TEST_F(ArchiveWriter, ProgressHandlerThatRaisesLeavesNoTemporaryFile) {
  Pack({Source("one.txt", Text(3000))});
  const std::string before = test::ReadFileBytes(archiveName_);
  TZLBArchive archive;
  archive.OpenArchive(archiveName_);
  const std::string two = Source("two.txt", Text(4000));
  archive.OnProgress = [&](const std::string& msg, int) {
    if (msg == "Updating " + two) throw 42;  // not even a std::exception
  };
  EXPECT_THROW(archive.AddFile(two), int);
  EXPECT_TRUE(TempFilesLeft().empty());
  EXPECT_EQ(test::ReadFileBytes(archiveName_), before);
  EXPECT_EQ(archive.Count(), 1);
  EXPECT_EQ(archive.ArchiveName(), archiveName_);
}

TEST_F(ArchiveWriter, StatesAndTheirErrors) {
  TZLBArchive archive;
  try {
    archive.AddFile(Source("a.txt", "a"));
    ADD_FAILURE();
  } catch (const EZLBArchiveError& e) {
    EXPECT_STREQ(e.what(), "No archive is currently open");
  }
  bool opened = false;
  archive.OnArchiveOpened = [&](TZLBArchive&) { opened = true; };
  archive.CreateArchive("");
  EXPECT_FALSE(opened);
  EXPECT_EQ(archive.ArchiveName(), "");
  test::WriteFileBytes(archiveName_, "x");
  try {
    archive.CreateArchive(archiveName_);
    ADD_FAILURE();
  } catch (const EZLBArchiveError& e) {
    EXPECT_STREQ(e.what(), "File already exists");
  }
  EXPECT_EQ(archive.ArchiveName(), "");
  EXPECT_FALSE(opened);
  std::filesystem::remove(archiveName_);
  archive.CreateArchive(archiveName_);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(std::filesystem::exists(archiveName_));  // nothing written before the first file
}

TEST_F(ArchiveWriter, ProgressOfAnAddIncludingAnEmptyMember) {
  TZLBArchive archive;
  std::vector<std::pair<std::string, int>> seen;
  archive.OnProgress = [&](const std::string& msg, int pct) { seen.emplace_back(msg, pct); };
  archive.CreateArchive(archiveName_);
  const std::string empty = Source("empty.txt", "");
  archive.AddFile(empty);  // nothing to measure: no division by zero
  const std::string big = Source("big.txt", Text(1 << 20));
  seen.clear();
  archive.AddFile(big);
  std::vector<int> updating;
  bool writing = false;
  for (const auto& [msg, pct] : seen) {
    if (msg == "Updating " + big) updating.push_back(pct);
    if (msg == "Writing archive registry") writing = pct == 0;
  }
  ASSERT_GE(updating.size(), 2u);
  EXPECT_TRUE(std::is_sorted(updating.begin(), updating.end()));
  EXPECT_EQ(updating.back(), 100);
  EXPECT_TRUE(writing);
  EXPECT_EQ(seen.back(), std::make_pair(archiveName_, 0));
}

TEST_F(ArchiveWriter, SavedPathDropsTheDrivePart) {
  std::filesystem::create_directories(dir_.File("d:docs"));
  const std::string source = Source("d:docs/a.txt", "a");
  TZLBArchive archive;
  archive.SavePaths = true;
  archive.CreateArchive(archiveName_);
  archive.AddFile(source);
  const auto a = test::ParseArchive(test::ReadFileBytes(archiveName_));
  const std::string path = a.members[0].pathField.substr(1, static_cast<unsigned char>(a.members[0].pathField[0]));
  EXPECT_EQ(path, "docs/");
  EXPECT_EQ(archive.FindFile(source), 0);
}

TEST_F(ArchiveWriter, FileListPutsSubFolderContentsFirst) {
  std::filesystem::create_directories(dir_.File("top/sub"));
  Source("top/b.txt", "");
  Source("top/sub/a.txt", "");
  TZLBArchive archive;
  archive.RecursePaths = true;
  archive.SavePaths = true;
  TStrings list;
  archive.GetFileList(dir_.File("top/"), list);
  const std::string top = dir_.File("top");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], top + "/sub/a.txt");
  EXPECT_EQ(list[1], top + "/b.txt");
  EXPECT_EQ(list[2], top + "/sub");
}

TEST_F(ArchiveWriter, FileListWalksNoLinkedFolderAndPassesDanglingLinks) {
  std::filesystem::create_directories(dir_.File("top"));
  Source("top/a.txt", "");
  Source("top/z.txt", "");
  std::filesystem::create_directory_symlink(".", dir_.File("top/self"));  // a loop
  std::filesystem::create_symlink("missing", dir_.File("top/dangling"));
  TZLBArchive archive;
  archive.RecursePaths = true;
  archive.SavePaths = true;
  TStrings list;
  archive.GetFileList(dir_.File("top"), list);
  const std::string top = dir_.File("top");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], top + "/a.txt");
  EXPECT_EQ(list[1], top + "/dangling");
  EXPECT_EQ(list[2], top + "/self");
  EXPECT_EQ(list[3], top + "/z.txt");
}

}  // namespace
}  // namespace keltrix
