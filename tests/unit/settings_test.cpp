// The settings file: how its lines read, and when it is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "AsNobody.h"
#include "TempDir.h"
#include "platform/os/Settings.h"

namespace keltrix {
namespace {

// The fixture names a path in a fresh folder but creates no file, so a test that never calls Write
// sees a missing settings file.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("keltrix.conf");
    setenv("KELTRIX_SETTINGS", path_.c_str(), 1);
  }
  void TearDown() override { unsetenv("KELTRIX_SETTINGS"); }
  // The chmod after writing sets the exact mode, whatever the umask. The default 0600 matters:
  // with a bit for group or others set, reading fails before a test reaches what it checks.
  void Write(const std::string& text, mode_t mode = 0600) {
    test::WriteFileBytes(path_, text);
    chmod(path_.c_str(), mode);
  }
  // The message of the failure of reading `name`, "" when it reads.
  std::string Failure(const char* name) {
    // An empty result also covers a setting that is absent, not just one with a value. Exceptions
    // other than std::runtime_error pass through and fail the test.
    try {
      ReadSetting(name);
      return "";
    } catch (const std::runtime_error& e) {
      return e.what();
    }
  }

  test::TempDir dir_;
  std::string path_;
};

// Editors and hand edits leave these; none of them may change a value.
TEST_F(SettingsFile, BlanksLineEndsAndAByteOrderMarkAreNotPartOfNamesOrValues) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"plain", "key=k3Y-7q!\n"},
      {"byte-order mark", "\xEF\xBB\xBFkey=k3Y-7q!\n"},
      {"blanks around =", "key = k3Y-7q!\n"},
      {"trailing blank", "key=k3Y-7q! \n"},
      {"tabs", "\tkey\t=\tk3Y-7q!\t\n"},
      {"CR LF", "# comment\r\nkey=k3Y-7q!\r\nother=1\r\n"},
      {"no final line end", "other=1\nkey=k3Y-7q!"},
      {"line without =", "just words\n  # indented comment\nkey=k3Y-7q!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.text);
    EXPECT_EQ(ReadSetting("key"), std::optional<std::string>("k3Y-7q!"));
  }
  Write("key= a b \n");
  EXPECT_EQ(ReadSetting("key"), std::optional<std::string>("a b")) << "inner blanks stay";
  // The commented line does not count as a first giving of key, so this is no duplicate. An empty
  // value reads as "", which differs from the nullopt of an absent name.
  Write("# key=commented\nkey=\n");
  EXPECT_EQ(ReadSetting("key"), std::optional<std::string>(""));
  EXPECT_EQ(ReadSetting("KEY"), std::nullopt) << "names are case-sensitive";
}

TEST_F(SettingsFile, NameGivenTwiceIsAnErrorNamingTheFileAndTheLine) {
  Write("key=first-secret\n# note\nother=1\n key = second-secret\n");
  const std::string message = Failure("other");
  EXPECT_EQ(message, "settings file " + path_ +
                         " line 4: setting key is given twice (first on line 1)");
  // Both values contain "secret", so this shows that the message quotes neither.
  EXPECT_EQ(message.find("secret"), std::string::npos);
}

TEST_F(SettingsFile, MissingFileReadsAsNoSettings) {
  EXPECT_EQ(ReadSetting("key"), std::nullopt);
  EXPECT_EQ(ReadSettings({"key", "other"}), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

TEST_F(SettingsFile, SeveralSettingsComeInTheOrderAsked) {
  // The file has b before a, so an answer in file order would be caught.
  Write("b=2\na=1\n");
  EXPECT_EQ(ReadSettings({"a", "missing", "b"}),
            (std::vector<std::optional<std::string>>{"1", std::nullopt, "2"}));
}

TEST_F(SettingsFile, FileOthersCanReadIsRefused) {
  Write("key=value\n", 0640);
  EXPECT_NE(Failure("key").find("is open to group or others"), std::string::npos);
}

// As a normal user: a settings file that exists but cannot be read is an
// error, never "no settings" (which would connect without the login).
TEST_F(SettingsFile, FileTheUserCannotReadIsAnErrorNotAMissingFile) {
  // Root passes permission checks, so a child still running as root would make the cases below
  // meaningless.
  if (geteuid() == 0) {
    ASSERT_EQ(test::RunAsNobody([] { return geteuid() == 65534 ? 0 : 1; }), 0);
  }
  Write("key=value\n");
  // Mode 0700 on the folder keeps nobody from even looking up the file; with 0755 the lookup works
  // and the file's own 0600 stops the open.
  const struct {
    const char* what;
    mode_t folder;
  } cases[] = {{"folder closed", 0700}, {"file closed", 0755}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(dir_.path().c_str(), c.folder), 0);
    // The child reports through its return value, since an expectation failing in its own memory
    // would not reach the parent.
    const int outcome = test::RunAsNobody([&] {
      const std::string message = Failure("key");
      if (message.empty()) return 1;
      return message == "settings file " + path_ + " cannot be read" ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0) << "1: read as missing or readable, 2: another message";
  }
}

}  // namespace
}  // namespace keltrix
