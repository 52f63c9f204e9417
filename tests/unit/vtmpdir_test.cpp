#include "foundation/VTMPDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "AsNobody.h"
#include "TempDir.h"
#include "TestText.h"
#include "platform/os/Clock.h"

namespace keltrix {
namespace {

namespace fs = std::filesystem;
using test::Hex;

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// Decodes a base-56 text back to its number.
std::int64_t FromBase56(const std::string& digits) {
  std::int64_t n = 0;
  for (const char c : digits) {
    const auto pos = FileNameAlphabet.find(c);
    EXPECT_LT(pos, 56u) << Hex(digits);
    n = n * 56 + static_cast<std::int64_t>(pos);
  }
  return n;
}

TEST(FileNameAlphabetTest, FiftySixDigitsAndTheOverflowCharacter) {
  ASSERT_EQ(FileNameAlphabet.size(), 57u);
  EXPECT_EQ(FileNameAlphabet.substr(0, 8), "!#$&()+-");
  EXPECT_EQ(FileNameAlphabet.substr(8, 10), "0123456789");
  EXPECT_EQ(FileNameAlphabet.substr(18, 2), "=@");
  EXPECT_EQ(FileNameAlphabet.substr(20, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(Hex(std::string(FileNameAlphabet.substr(46))), Hex("[]^{}\x95\xB0\xA9\xAB\xAE\xBB"));
}

TEST(Base56Test, DigitsAndSuffixes) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {IntToBase56(0), "!"},
      {IntToBase56(55), "\xAE"},
      {IntToBase56(56), "#!"},
      {IntToBase56(12345), "&\xB0" "F"},
      {IntToBase56(2147483647), IntToBase56(2147483647)},
      {CodeSuffix(7, 56, 100, 0), "-\xBB\xBB!"},
      {CodeSuffix(12345, 0, 1, 0), "&\xB0" "F!#!"},
      {CodeSuffix(0, 55, -1, 2147483647), "!\xAE\xBB\xBB"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.got), Hex(c.expected));
  EXPECT_EQ(FromBase56(IntToBase56(2147483647)), 2147483647);
  // Negative values are read as unsigned 32-bit numbers, never out of the alphabet.
  EXPECT_EQ(FromBase56(IntToBase56(-1)), 4294967295LL);
}

class NameMakerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetClockForTest(std::nullopt);
    SetNameRandomForTest({});
  }
  // The random choices come from `values` in turn.
  void UseRandom(std::vector<unsigned> values) {
    auto next = std::make_shared<std::size_t>(0);
    SetNameRandomForTest([values, next](unsigned n) {
      const unsigned v = values[*next % values.size()];
      ++*next;
      return v % n;
    });
  }
  test::TempDir dir_;
};

TEST_F(NameMakerTest, StorageNameCarriesIdsClockAndRandomDigits) {
  SetClockForTest(At(2026, 12, 19, 9, 4, 5, 7));
  UseRandom({0, 55, 20, 9});
  const std::string name = MakeStorageName("/w/", ".pdf", 12345, 0, 1, 0);
  const std::int64_t days = static_cast<std::int64_t>(EncodeDate(2026, 12, 19)) - 36000;
  const std::int64_t part = (9 * 3600 + 4 * 60 + 5) * 1000LL / 8640;  // 10000ths of the day
  const std::string stamp = IntToBase56(static_cast<std::int32_t>(days * 10000 + part));
  EXPECT_EQ(Hex(name), Hex("/w/&\xB0" "F!#!~" + stamp + "!\xAE" "A1.pdf"));
  EXPECT_EQ(FromBase56(stamp), days * 10000 + 3778);  // 09:04:05 is 3778 ten-thousandths
}

TEST_F(NameMakerTest, StorageDayCountWrapsBefore24July1998) {
  UseRandom({0});
  SetClockForTest(At(1998, 7, 23, 0, 0, 0, 0));  // day 35999
  EXPECT_EQ(Hex(MakeStorageName("", "", 1, 2, 3, 4)),
            Hex(CodeSuffix(1, 2, 3, 4) + "~" + IntToBase56(65535 * 10000) + "!!!!"));
  SetClockForTest(At(1998, 7, 24, 23, 59, 59, 999));
  EXPECT_EQ(Hex(MakeStorageName("", ".x", 1, 2, 3, 4)),
            Hex(CodeSuffix(1, 2, 3, 4) + "~" + IntToBase56(9999) + "!!!!.x"));
}

TEST_F(NameMakerTest, StorageNameRandomDigitsStayInTheBase) {
  for (int i = 0; i < 5; ++i) {
    const std::string name = MakeStorageName("", "", 1, 0, 1, 0);
    const auto tilde = name.find('~');
    ASSERT_NE(tilde, std::string::npos);
    FromBase56(name.substr(tilde + 1));  // every character a digit (not 0xBB)
    EXPECT_EQ(name.substr(0, tilde), CodeSuffix(1, 0, 1, 0));
  }
}

TEST_F(NameMakerTest, TempNameJustAfterMidnightAndLettersAToX) {
  SetClockForTest(At(2026, 12, 19, 0, 0, 0, 500));
  UseRandom({0, 23, 24});
  EXPECT_EQ(MakeTempName("", ".tmp"), "0AXA.tmp");
  SetClockForTest(At(2026, 12, 19, 23, 59, 59, 999));
  EXPECT_EQ(MakeTempName("", ""), "99999AXA");
  SetClockForTest(At(2026, 12, 19, 12, 0, 0, 0));
  SetNameRandomForTest({});
  const std::string name = MakeTempName("", "");
  ASSERT_EQ(name.size(), 8u);
  EXPECT_EQ(name.substr(0, 5), "50000");
  for (const char c : name.substr(5)) EXPECT_TRUE(c >= 'A' && c <= 'X') << name;
}

TEST_F(NameMakerTest, TempNameMakesAMissingFolder) {
  const std::string dir = dir_.path() + "/a/b/";
  const std::string name = MakeTempName(dir, ".t");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(name.substr(0, dir.size()), dir);
  EXPECT_FALSE(fs::exists(name));  // the name alone, no file
}

TEST_F(NameMakerTest, StagedFileIsCreatedExclusivelyWithANewNameOnCollision) {
  SetClockForTest(At(2026, 12, 19, 9, 4, 5, 7));
  UseRandom({0, 0, 0, 0, 1, 1, 1, 1});
  const std::string dir = dir_.path() + "/";
  const std::string taken = MakeStorageName(dir, ".pdf", 5, 0, 1, 0);
  test::WriteFileBytes(taken, "earlier copy");
  const std::string staged = CreateStorageFile(dir, ".pdf", 5, 0, 1, 0);
  EXPECT_NE(staged, taken);
  EXPECT_EQ(test::ReadFileBytes(taken), "earlier copy");
  EXPECT_EQ(test::ReadFileBytes(staged), "");
  struct stat st{};
  ASSERT_EQ(stat(staged.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A symlink planted under the next name is not followed.
  UseRandom({2});
  const std::string planted = MakeTempName(dir, "");
  fs::create_symlink(dir_.path() + "/target", planted);
  UseRandom({2, 2, 2, 3});
  const std::string temp = CreateTempFile(dir, "");
  EXPECT_NE(temp, planted);
  EXPECT_FALSE(fs::exists(dir_.path() + "/target"));
}

TEST_F(NameMakerTest, StagedFileInAMissingFolderRaises) {
  EXPECT_THROW(CreateStorageFile(dir_.path() + "/missing/", ".x", 1, 0, 1, 0), std::runtime_error);
}

class WorkDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWorkDirForTest();
    setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    ResetWorkDirForTest();
  }
  std::string Expected() const { return tmp_.path() + "/__lw_/"; }
  // How WorkDir() stands beside the usual name: 0 when it is a new folder
  // "__lw_" + six characters there, a real directory of this user with
  // mode 0700; else 1 (another name) or 2 (not private). For checks in a
  // child process too, which cannot use assertions.
  int FallBackState() const {
    const std::string prefix = tmp_.path() + "/__lw_";
    const std::string dir = WorkDir();
    if (dir.size() != prefix.size() + 7 || dir.compare(0, prefix.size(), prefix) != 0 || dir.back() != '/') return 1;
    struct stat st{};
    if (lstat(dir.substr(0, dir.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid() || (st.st_mode & 07777) != 0700)
      return 2;
    return 0;
  }
  // The folders InitWorkDir made beside the usual name, removed.
  void RemoveFallBacks() const {
    for (const auto& entry : fs::directory_iterator(tmp_.path()))
      if (entry.path().filename().string().size() == 11 && entry.path().filename().string().rfind("__lw_", 0) == 0)
        fs::remove_all(entry.path());
  }
  static void MakeFolder(const std::string& path, mode_t mode) {
    fs::create_directory(path);
    chmod(path.c_str(), mode);
  }
  static unsigned Mode(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  test::TempDir tmp_;
};

TEST_F(WorkDirTest, MadeUnderTmpdirPrivateToTheUser) {
  EXPECT_EQ(WorkDir(), "");
  InitWorkDir("_lw_");
  EXPECT_EQ(WorkDir(), Expected());
  EXPECT_TRUE(fs::is_directory(Expected()));
  EXPECT_EQ(Mode(Expected()), 0700u);
}

TEST_F(WorkDirTest, EmptyOldFolderIsMadeAgainAndOneWithFilesStays) {
  fs::create_directory(Expected());
  chmod(Expected().c_str(), 0700);
  test::WriteFileBytes(Expected() + "left.pdf", "kept");
  InitWorkDir("_lw_");
  EXPECT_EQ(WorkDir(), Expected());
  EXPECT_EQ(test::ReadFileBytes(Expected() + "left.pdf"), "kept");
  fs::remove(Expected() + "left.pdf");
  chmod(Expected().c_str(), 0755);  // an empty folder open to others is replaced by a private one
  InitWorkDir("_lw_");
  EXPECT_EQ(WorkDir(), Expected());
  EXPECT_EQ(Mode(Expected()), 0700u);
}

TEST_F(WorkDirTest, MissingTmpdirFolderIsMade) {
  setenv("TMPDIR", (tmp_.path() + "/deeper/tmp").c_str(), 1);
  InitWorkDir("_lw_");
  EXPECT_EQ(WorkDir(), tmp_.path() + "/deeper/tmp/__lw_/");
  EXPECT_TRUE(fs::is_directory(WorkDir()));
}

// The environment holds UTF-8, the library CP1251: the folder made is the
// one $TMPDIR names, not its bytes read as CP1251.
TEST_F(WorkDirTest, CyrillicTmpdirNamesTheSameFolder) {
  const std::string utf8 = tmp_.path() + "/временни";
  setenv("TMPDIR", utf8.c_str(), 1);
  InitWorkDir("_lw_");
  EXPECT_EQ(Hex(WorkDir()), Hex(tmp_.path() + test::Cp("/временни/__lw_/")));
  EXPECT_TRUE(fs::is_directory(utf8 + "/__lw_"));
}

// The refused folder is left as it is, and a new one beside it, with a name
// no one could foresee, takes its place.
TEST_F(WorkDirTest, FolderOthersCouldUseIsRefused) {
  const std::string dir = tmp_.path() + "/__lw_";
  const auto expectFallBack = [&] {
    ASSERT_NO_THROW(InitWorkDir("_lw_"));
    EXPECT_EQ(FallBackState(), 0) << WorkDir();
    RemoveFallBacks();
  };
  // Holding files and open to others.
  fs::create_directory(dir);
  chmod(dir.c_str(), 0777);
  test::WriteFileBytes(dir + "/planted", "x");
  expectFallBack();
  EXPECT_EQ(test::ReadFileBytes(dir + "/planted"), "x");
  fs::remove_all(dir);
  // A symlink to a folder elsewhere.
  test::TempDir elsewhere;
  chmod(elsewhere.path().c_str(), 0700);
  test::WriteFileBytes(elsewhere.File("f"), "x");
  fs::create_directory_symlink(elsewhere.path(), dir);
  expectFallBack();
  EXPECT_TRUE(fs::is_symlink(dir));
  fs::remove(dir);
  // Owned by another user.
  if (geteuid() == 0) {
    fs::create_directory(dir);
    chmod(dir.c_str(), 0700);
    test::WriteFileBytes(dir + "/f", "x");
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    expectFallBack();
    fs::remove_all(dir);
  }
  // A file in the way of the folder.
  test::WriteFileBytes(dir, "file");
  expectFallBack();
}

// In a shared temporary folder (mode 1777, as /tmp) another user has taken
// the usual name first: one mkdir, or one link, must not block the user's
// imports. Run as the user nobody; root is the other user.
TEST_F(WorkDirTest, NameTakenByAnotherUserInASharedFolderFallsBackToANewOne) {
  ASSERT_EQ(chmod(tmp_.path().c_str(), 01777), 0);
  test::TempDir elsewhere;
  const std::string taken = tmp_.path() + "/__lw_";
  struct Case {
    const char* what;
    std::function<void()> take;
    bool onlyAsRoot;
  };
  const std::vector<Case> cases = {
      {"a folder open to all", [&] { MakeFolder(taken, 0777); }, false},
      {"a private folder", [&] { MakeFolder(taken, 0700); }, true},
      {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere.path(), taken); }, false},
  };
  for (const Case& c : cases) {
    if (c.onlyAsRoot && geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    c.take();
    const int outcome = test::RunAsNobody([&] {
      try {
        InitWorkDir("_lw_");
      } catch (const std::exception&) {
        return 3;
      }
      return FallBackState();
    });
    EXPECT_EQ(outcome, 0) << "1: another folder, 2: not private, 3: set-up failed";
    EXPECT_TRUE(fs::exists(fs::symlink_status(taken)));
    RemoveFallBacks();
    fs::remove(taken);
  }
}

// Where no folder can be made at all the set-up fails, and WorkDir names
// no folder.
TEST_F(WorkDirTest, FolderTheUserCannotWriteInFailsTheSetUp) {
  if (geteuid() != 0) GTEST_SKIP() << "needs another user to own the temporary folder";
  ASSERT_EQ(chmod(tmp_.path().c_str(), 0755), 0);
  const int outcome = test::RunAsNobody([] {
    try {
      InitWorkDir("_lw_");
      return 1;
    } catch (const std::runtime_error&) {
      return WorkDir().empty() ? 0 : 2;
    }
  });
  EXPECT_EQ(outcome, 0) << "1: set-up succeeded, 2: WorkDir names a folder";
}

TEST(FileSizeTest, SizesOfFilesAndMinusOneOtherwise) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("empty"), "");
  test::WriteFileBytes(dir.File("five"), "12345");
  EXPECT_EQ(GetFileSizeByName(dir.File("empty")), 0);
  EXPECT_EQ(GetFileSizeByName(dir.File("five")), 5);
  EXPECT_EQ(GetFileSizeByName(dir.File("missing")), -1);
  EXPECT_EQ(GetFileSizeByName(dir.path()), -1);
  EXPECT_EQ(GetFileSizeByName(""), -1);
  // Sizes beyond 32 bits come out whole (a sparse file takes no space).
  ASSERT_EQ(truncate(dir.File("five").c_str(), 5'000'000'123LL), 0);
  EXPECT_EQ(GetFileSizeByName(dir.File("five")), 5'000'000'123LL);
}

TEST(DirRoutinesTest, ForceDirsMakesParentsAndReportsFailure) {
  test::TempDir dir;
  EXPECT_TRUE(ForceDirs(dir.path() + "/x/y/z/"));
  EXPECT_TRUE(DirExists(dir.path() + "/x/y/z/"));
  EXPECT_TRUE(ForceDirs(dir.path() + "/x/y/z"));
  test::WriteFileBytes(dir.File("file"), "");
  EXPECT_FALSE(ForceDirs(dir.File("file") + "/sub/"));
  EXPECT_FALSE(DirExists(dir.File("file")));
  EXPECT_FALSE(ForceDirs(""));
}

}  // namespace
}  // namespace keltrix
