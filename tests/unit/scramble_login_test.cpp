// scripts/scramble-login, the tool users write their logins with: what it
// prints is what the library reads back, for the database login settings
// and for the FTP login of system_strings row 12.
#include <gtest/gtest.h>

#include <sstream>

#include "TestRegistry.h"
#include "TestText.h"
#include "foundation/pwdconsts.h"
#include "foundation/strAndcode.h"
#include "platform/text/Strings.h"

namespace keltrix {
namespace {

const std::string kTool = std::string(KELTRIX_SOURCE_DIR) + "/scripts/scramble-login";

// Runs the tool with ARGS, PASSWORD on its standard input; its exit status.
int Scramble(const std::string& args, const std::string& password, std::string& output) {
  return test::RunProgram({"/bin/sh", "-c", "printf '%s\\n' \"$0\" | " + kTool + " " + args, password}, output);
}

TEST(ScrambleLogin, DatabaseLoginReadsBackAsGiven) {
  // Texts arrive as UTF-8, as a terminal gives them; the library keeps them
  // as CP1251.
  for (const std::string password : {"s3cret pass", "p@ss=word;#1", "парола"}) {
    std::string output;
    ASSERT_EQ(Scramble("db clerk", password, output), 0) << output;
    TStrings lines;
    lines.SetText(output);
    const std::string key = lines.Value("db_login_key");
    ASSERT_EQ(key.size(), 7u) << output;
    std::string user, plain;
    Descramble(key, lines.Value("db_user_scrambled"), user);
    Descramble(key, lines.Value("db_password_scrambled"), plain);
    EXPECT_EQ(user, "clerk");
    EXPECT_EQ(plain, test::Cp(password));
    EXPECT_EQ(output.find(password), std::string::npos) << "the password shows in the clear";
  }
}

TEST(ScrambleLogin, FtpLoginReadsBackAsGiven) {
  const std::string key = "HQ4ZXWVUT7RPO";
  std::string output;
  ASSERT_EQ(Scramble("ftp " + key + " keltrix", "Zx9-pass", output), 0) << output;
  std::string text = output.substr(0, output.find('\n'));
  DecodeFtpLogin(text, FtpLoginScheme{key});
  EXPECT_EQ(text, "keltrix@Zx9-pass");
}

TEST(ScrambleLogin, BadUseIsRefused) {
  std::string output;
  EXPECT_EQ(Scramble("ftp SHORTKEY keltrix", "x", output), 2) << output;
  EXPECT_EQ(Scramble("ftp HQ4ZXWVUT7RPO " + std::string(40, 'u'), "x", output), 2) << "longer than the table holds";
  EXPECT_EQ(Scramble("db", "x", output), 2) << output;
}

}  // namespace
}  // namespace keltrix
