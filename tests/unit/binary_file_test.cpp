// The binary file: what each mode opens, appends that go to the end, and
// what a write cut short leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "FileSizeLimit.h"
#include "TempDir.h"
#include "platform/os/BinaryFile.h"

namespace keltrix {
namespace {

using Mode = TBinaryFile::TMode;

class BinaryFile : public ::testing::Test {
 protected:
  test::TempDir dir_;
  const std::string name_ = dir_.File("f.bin");
};

TEST_F(BinaryFile, AppendModeCreatesTheFileAndAddsToItsEnd) {
  {
    TBinaryFile file(name_, Mode::Append);
    file.Append("abc", 3);
  }
  TBinaryFile file(name_, Mode::Append);
  file.Append("de", 2);
  EXPECT_EQ(file.Size(), 5);
  EXPECT_EQ(test::ReadFileBytes(name_), "abcde");
}

TEST_F(BinaryFile, PositionedWriteInAppendModeIsRefused) {
  TBinaryFile file(name_, Mode::Append);
  EXPECT_THROW(file.WriteAt(0, "x", 1), std::logic_error);
  EXPECT_EQ(file.Size(), 0);
}

TEST_F(BinaryFile, MissingFileOrFolderIsRefusedForReading) {
  for (const Mode mode : {Mode::Read, Mode::ReadWrite}) {
    try {
      TBinaryFile file(name_, mode);
      ADD_FAILURE() << "a missing file opened";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), ENOENT);
      EXPECT_NE(std::string(e.what()).find(name_), std::string::npos) << e.what();
    }
    EXPECT_THROW(TBinaryFile(dir_.path(), mode), std::system_error);
  }
  EXPECT_FALSE(std::filesystem::exists(name_));
}

TEST_F(BinaryFile, NamedPipeIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(mkfifo(name_.c_str(), 0600), 0);
  for (const Mode mode : {Mode::Read, Mode::ReadWrite}) {
    try {
      TBinaryFile file(name_, mode);
      ADD_FAILURE() << "the pipe opened";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EINVAL);
      EXPECT_NE(std::string(e.what()).find("not a regular file: " + name_), std::string::npos) << e.what();
    }
  }
}

TEST_F(BinaryFile, AppendCutShortRaisesWithTheSystemsReasonAndKeepsThePart) {
  TBinaryFile file(name_, Mode::Append);
  file.Append("12345", 5);
  {
    test::FileSizeLimit limit(8);
    try {
      file.Append("67890", 5);
      ADD_FAILURE() << "the write beyond the limit succeeded";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EFBIG);
    }
  }
  EXPECT_EQ(file.Size(), 8);
  file.Truncate(5);
  EXPECT_EQ(test::ReadFileBytes(name_), "12345");
}

TEST_F(BinaryFile, ReadWriteModeWritesInPlaceAndReadsBack) {
  test::WriteFileBytes(name_, "abcdef");
  TBinaryFile file(name_, Mode::ReadWrite);
  file.WriteAt(2, "XY", 2);
  file.Append("g", 1);
  char buffer[16] = {};
  EXPECT_EQ(file.ReadAt(1, buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "bXYefg");
  file.Close();
  EXPECT_EQ(test::ReadFileBytes(name_), "abXYefg");
}

}  // namespace
}  // namespace keltrix
