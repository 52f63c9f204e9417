// Packing a file for storage: a one-member archive at the best level whose
// first 35 bytes are xored with the deployment's key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "TestText.h"
#include "ZLBTestReader.h"
#include "platform/os/Paths.h"
#include "storage/ZLIBArchive.h"
#include "storage/codefile.h"

namespace keltrix {
namespace {

const std::string kKey = "ABCDEFGHIJ";

class Packing : public ::testing::Test {
 protected:
  void SetUp() override { UseSettings("archive_scramble_key=" + kKey + "\n"); }
  void TearDown() override { unsetenv("KELTRIX_SETTINGS"); }

  void UseSettings(const std::string& text) {
    const std::string path = dir_.File("keltrix.conf");
    test::WriteFileBytes(path, text);
    chmod(path.c_str(), 0600);
    setenv("KELTRIX_SETTINGS", path.c_str(), 1);
  }
  std::string Source(const std::string& name, const std::string& content) {
    const std::string path = dir_.File(name);
    test::WriteFileBytes(FileSystemPath(path), content);
    return path;
  }
  std::string Encode(const std::string& file) {
    std::string result = "unset";
    EncodeFile(file, archive_, result);
    return result;
  }
  // The archive as a reader gets it back: the head xored again by the key
  // positions, written independently of the library.
  std::string Unscrambled() {
    std::string bytes = test::ReadFileBytes(archive_);
    for (size_t b = 0; b < 35 && b < bytes.size(); ++b) bytes[b] = static_cast<char>(bytes[b] ^ kKey[(b + 1) % 10]);
    return bytes;
  }

  test::TempDir dir_;
  const std::string archive_ = dir_.File("staged.zlb");
};

TEST(Scramble, KnownVectorAndRoundTrip) {
  std::string head = test::FromHex("616263 05") + "a.txt" + std::string(40, '\0');
  const std::string plain = head;
  ScrambleArchiveHead(head, kKey);
  EXPECT_EQ(test::Hex(head.substr(0, 35)),
            test::Hex(test::FromHex("23212740 27693c313e 4142434445464748494a 4142434445464748494a 4142434445"
                                    "46")));
  EXPECT_EQ(head.substr(35), plain.substr(35));
  ScrambleArchiveHead(head, kKey);
  EXPECT_EQ(head, plain);
  std::string shortHead = "xy";
  ScrambleArchiveHead(shortHead, kKey);
  const std::string expected = {static_cast<char>('x' ^ 'B'), static_cast<char>('y' ^ 'C')};
  EXPECT_EQ(shortHead, expected);
  for (const char* key : {"", "ABCDEFGHI", "ABCDEFGHIJK"})
    EXPECT_THROW(ScrambleArchiveHead(head, key), std::invalid_argument) << key;
}

TEST_F(Packing, ArchiveOpensOnceUnscrambledAndHoldsTheFile) {
  std::string content;
  for (int i = 0; i < 2000; ++i) content += test::Cp("Входящ документ ") + std::to_string(i) + "\r\n";
  const std::string name = test::Cp("Писмо.txt");
  const std::string file = Source(name, content);
  ASSERT_EQ(Encode(file), archive_);
  const std::string scrambled = test::ReadFileBytes(archive_);
  const std::string plain = Unscrambled();
  EXPECT_NE(scrambled.substr(0, 35), plain.substr(0, 35));
  EXPECT_EQ(scrambled.substr(35), plain.substr(35));

  const auto a = test::ParseArchive(plain);
  EXPECT_EQ(a.crc, test::Crc32(plain.substr(0, plain.size() - 36)));
  ASSERT_EQ(a.count, 1);
  EXPECT_EQ(a.members[0].fileName, name);
  EXPECT_EQ(a.members[0].raw, 0);
  EXPECT_EQ(a.members[0].level, 3);
  EXPECT_EQ(a.members[0].content, content);

  TZLBArchive archive;
  EXPECT_THROW(archive.OpenArchive(archive_), EZLBArchiveError);  // scrambled: the checksum fails
  test::WriteFileBytes(archive_, plain);
  EXPECT_TRUE(archive.OpenArchive(archive_));
}

TEST_F(Packing, EmptyFileGivesAShortArchiveOfLengthUnchanged) {
  ASSERT_EQ(Encode(Source("empty.txt", "")), archive_);
  const std::string plain = Unscrambled();
  EXPECT_LT(plain.size(), 100u);
  const auto a = test::ParseArchive(plain);
  EXPECT_EQ(plain.size(), static_cast<size_t>(a.registryOffset) + a.registry.size() + 36);
  EXPECT_EQ(a.registryOffset, 0);  // the scramble falls on the registry (and trailer)
  EXPECT_EQ(a.members[0].raw, 1);
  EXPECT_EQ(a.members[0].fileSize, 0);
  EXPECT_EQ(a.members[0].crc, 0u);
}

TEST_F(Packing, ExistingArchiveNameFailsAndStaysUntouched) {
  test::WriteFileBytes(archive_, "already here");
  EXPECT_EQ(Encode(Source("a.txt", "data")), "");
  EXPECT_EQ(test::ReadFileBytes(archive_), "already here");
}

TEST_F(Packing, MissingSourceFailsWithoutAnArchive) {
  EXPECT_EQ(Encode(dir_.File("missing.txt")), "");
  EXPECT_FALSE(std::filesystem::exists(archive_));
}

TEST_F(Packing, KeyComesFromTheSettingsAndMustHave10Characters) {
  UseSettings("archive_scramble_key=KLMNOPQRST\n");
  ASSERT_EQ(Encode(Source("a.txt", "some data")), archive_);
  const std::string bytes = test::ReadFileBytes(archive_);
  std::filesystem::remove(archive_);
  UseSettings("archive_scramble_key=" + kKey + "\n");
  ASSERT_EQ(Encode(dir_.File("a.txt")), archive_);
  EXPECT_EQ(bytes[0] ^ 'L', test::ReadFileBytes(archive_)[0] ^ 'B');
  std::filesystem::remove(archive_);

  for (const std::string& settings : {std::string("other=1\n"), std::string("archive_scramble_key=SHORT\n")}) {
    UseSettings(settings);
    EXPECT_THROW(ArchiveScrambleKey(), std::runtime_error);
    EXPECT_EQ(Encode(dir_.File("a.txt")), "") << settings;
    EXPECT_FALSE(std::filesystem::exists(archive_)) << "no unscrambled archive is left";
  }
}

}  // namespace
}  // namespace keltrix
