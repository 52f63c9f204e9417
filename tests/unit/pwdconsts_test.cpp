// The database login settings: the scrambled form and the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "DbLoginWriter.h"
#include "TempDir.h"
#include "foundation/pwdconsts.h"

namespace keltrix {
namespace {

using test::ScrambleDbLogin;
const std::string& kKey = test::kTestLoginKey;

// Bytes 1 to 255 go through the scrambler and back; byte 0 is not covered.
TEST(Descramble, RoundTripsEveryByte) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string plain;
  Descramble(kKey, ScrambleDbLogin(kKey, all), plain);
  EXPECT_EQ(plain, all);
  Descramble(kKey, ScrambleDbLogin(kKey, "SYSDBA"), plain);
  EXPECT_EQ(plain, "SYSDBA");
}

// Scrambled text is two leading characters and then two for each plain one, so n characters give
// (n - 2) / 2, rounded down: 10 give 4, 9 give 3, 5 give 1. Fewer than four characters, or an
// empty key, give an empty result.
TEST(Descramble, LengthsAndEmptyInputs) {
  const std::string coded = ScrambleDbLogin(kKey, "abcd");  // 2 + 8 characters
  struct Case {
    std::string key, coded;
    std::size_t length;
  } cases[] = {
      {"", coded, 0},
      {kKey, "", 0},
      {kKey, coded.substr(0, 1), 0},
      {kKey, coded.substr(0, 2), 0},
      {kKey, coded.substr(0, 3), 0},
      {kKey, coded.substr(0, 4), 1},
      {kKey, coded.substr(0, 5), 1},  // a trailing single character is ignored
      {kKey, coded.substr(0, 8), 3},
      {kKey, coded.substr(0, 9), 3},
      {kKey, coded, 4},
  };
  for (const auto& c : cases) {
    // The old content must be replaced even when nothing is decoded, so the output starts filled.
    std::string plain = "left over";
    Descramble(c.key, c.coded, plain);
    EXPECT_EQ(plain.size(), c.length) << c.coded.size();
    EXPECT_EQ(plain, std::string("abcd").substr(0, c.length));
  }
}

// The two leading characters are overwritten with others, one of them above 0x7F, and the result
// must not change.
TEST(Descramble, FillerCharactersCarryNothing) {
  std::string coded = ScrambleDbLogin(kKey, "user"), a, b;
  Descramble(kKey, coded, a);
  coded[0] = '#';
  coded[1] = '\xFF';
  Descramble(kKey, coded, b);
  EXPECT_EQ(a, b);
}

// Points KELTRIX_SETTINGS at a file in a temporary folder for one test and puts the variable back
// afterwards. The file does not exist until Write is called, which the test without a settings
// file relies on.
class Credentials : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("KELTRIX_SETTINGS");
    had_ = old != nullptr;
    // Copied at once, because setenv may make the pointer from getenv invalid. had_ keeps an unset
    // variable apart from an empty one.
    if (had_) old_ = old;
    path_ = dir_.path() + "/keltrix.conf";
    setenv("KELTRIX_SETTINGS", path_.c_str(), 1);
  }
  void TearDown() override {
    if (had_)
      setenv("KELTRIX_SETTINGS", old_.c_str(), 1);
    else
      unsetenv("KELTRIX_SETTINGS");
  }
  void Write(const std::string& text, mode_t mode = 0600) {
    test::WriteFileBytes(path_, text);
    // Set after writing, so that the umask has no say in the mode the reader sees.
    chmod(path_.c_str(), mode);
  }
  std::string Settings(const std::string& user, const std::string& password) {
    std::string text = "# login\ndb_login_key=" + kKey + "\n";
    // An empty argument leaves its line out altogether instead of writing an empty value.
    if (!user.empty()) text += "db_user_scrambled=" + ScrambleDbLogin(kKey, user) + "\n";
    if (!password.empty()) text += "db_password_scrambled=" + ScrambleDbLogin(kKey, password) + "\n";
    return text;
  }

  test::TempDir dir_;
  std::string path_, old_;
  bool had_ = false;
};

TEST_F(Credentials, BothValuesAreReadByName) {
  Write(Settings("clerk", "s3cret"));
  TStrings list;
  FillDBCredentials(list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "USER NAME=clerk");
  EXPECT_EQ(list[1], "PASSWORD=s3cret");
  EXPECT_EQ(CredentialUserName(list), "clerk");
  EXPECT_EQ(CredentialPassword(list), "s3cret");
}

// With the user name empty the list holds one line; the password must not
// be taken for the user name.
TEST_F(Credentials, EmptyUserNameDoesNotMakeThePasswordTheUserName) {
  Write(Settings("", "s3cret"));
  TStrings list;
  FillDBCredentials(list);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(CredentialUserName(list), "");
  EXPECT_EQ(CredentialPassword(list), "s3cret");
}

TEST_F(Credentials, ValuesGoUnderTheirNames) {
  Write(Settings("clerk", "s3cret"));
  TStrings list;
  list.Add("password=old");
  // The existing "password" entry matches without regard to case: it is replaced at its place and
  // takes the spelling PASSWORD, while the user name is added at the end.
  FillDBCredentials(list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "PASSWORD=s3cret");
  EXPECT_EQ(list[1], "USER NAME=clerk");
}

// A missing file is no error, even though the variable names one; the list stays empty.
TEST_F(Credentials, NoSettingsFileMeansNoLogin) {
  TStrings list;
  FillDBCredentials(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(CredentialUserName(list), "");
  EXPECT_EQ(CredentialPassword(list), "");
}

// A login that cannot be read must not turn into a refused login with no
// hint: each misfit names the settings involved, never a value.
TEST_F(Credentials, SettingsThatDoNotFitTogetherAreErrorsNamingThem) {
  const std::string user = "db_user_scrambled=" + ScrambleDbLogin(kKey, "clerk") + "\n";
  const std::string password = "db_password_scrambled=" + ScrambleDbLogin(kKey, "s3cret") + "\n";
  const struct {
    const char* what;
    std::string text, message;
  } cases[] = {
      {"login without key", user + password,
       "setting db_login_key is missing; db_user_scrambled needs it"},
      {"password without key", password,
       "setting db_login_key is missing; db_password_scrambled needs it"},
      {"key without login", "db_login_key=" + kKey + "\n",
       "setting db_login_key is given without db_user_scrambled or db_password_scrambled"},
      {"short key", "db_login_key=k3Y-7q\n" + user, "setting db_login_key must be 7 characters long"},
      {"long key", "db_login_key=k3Y-7q!x\n" + user, "setting db_login_key must be 7 characters long"},
  };
  // The message must match in full. With both login values and no key only db_user_scrambled is
  // named; the two wrong keys have 6 and 8 characters, one either side of the required 7. A failed
  // call leaves the list empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.text);
    TStrings list;
    try {
      FillDBCredentials(list);
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "settings file " + path_ + ": " + c.message);
    }
    EXPECT_EQ(list.Count(), 0);
  }
}

// The settings file's own rules reach the login: blanks, CR LF and a
// byte-order mark do not change the key or the scrambled values.
TEST_F(Credentials, HandEditedFileGivesTheSameLogin) {
  // The \xBF escape can be followed by # because that is no hex digit; a letter from a to f would
  // be read as part of it.
  Write("\xEF\xBB\xBF# login\r\ndb_login_key = " + kKey + " \r\ndb_user_scrambled =\t" +
        ScrambleDbLogin(kKey, "clerk") + "\r\ndb_password_scrambled= " + ScrambleDbLogin(kKey, "s3cret") + "\r\n");
  TStrings list;
  FillDBCredentials(list);
  EXPECT_EQ(CredentialUserName(list), "clerk");
  EXPECT_EQ(CredentialPassword(list), "s3cret");
}

TEST_F(Credentials, FileOpenToOthersIsRefusedWithoutShowingValues) {
  // Mode 0644 lets group and others read the file, which is enough for the refusal.
  Write(Settings("clerk", "s3cret"), 0644);
  TStrings list;
  try {
    FillDBCredentials(list);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos);
    EXPECT_EQ(std::string(e.what()).find(kKey), std::string::npos);
  }
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace keltrix
