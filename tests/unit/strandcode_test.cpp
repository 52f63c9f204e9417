/*
 * Checks the text helpers behind the registry and the file store: clearing names for lookups,
 * quotes and lists, date texts, and the scrambled FTP login. Names are compared with fixed results
 * and also with the registry's own function, both fed from one case list. Login tests encode with
 * the test writer and decode with the library, first with an explicit scheme and then with the one
 * read from the settings file. The short date format and the settings variable are process-wide,
 * so the fixtures put them back after each test.
 */
#include "foundation/strAndcode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "FtpLoginWriter.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"
#include "platform/text/DateFormat.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Hex;

// ---- Cleared names ----

struct NameCase {
  std::string input, cleared;
};

// Shared by both name tests, so a case added here is checked against the library and the registry
// alike.
std::vector<NameCase> NameCases() {
  std::string allBytes;
  for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
  std::string allCleared;
  for (int b = 1; b < 256; ++b) {
    // The expected text is built by rule: these marks are dropped, while a to z and bytes from
    // 0xE0 up move down by 0x20, so 0xE0 becomes 0xC0. Everything else stays, including control
    // characters and letters below 0xE0, which is why "ёж" clears to "ёЖ" with its first letter
    // still small.
    if (std::string(" !\"#'*+,-./:;?\\_").find(static_cast<char>(b)) != std::string::npos) continue;
    allCleared += static_cast<char>((b >= 'a' && b <= 'z') || b >= 0xE0 ? b - 0x20 : b);
  }
  return {
      {Cp("  Ст. Петров-Иванов/ 2  "), Cp("СТПЕТРОВИВАНОВ2")},
      {"a_b\\c", "ABC"},
      {"(x)", "(X)"},
      {Cp("ёж"), Cp("ёЖ")},
      {Cp("іяа"), Cp("іЯА")},
      {"", ""},
      {" .-/ ", ""},
      {"a\tb&c", "A\tB&C"},
      {"$%<=>@[]", "$%<=>@[]"},
      {"x'y\"z*+,:;?!#", "XYZ"},
      {"\x95\xB0\xA9\xDF\xC0", "\x95\xB0\xA9\xDF\xC0"},
      {allBytes, allCleared},
  };
}

// Compared as hex, so that control bytes and code page letters can be read in a failure message.
TEST(NormalizeNameTest, ClearsByTheByteTable) {
  for (const NameCase& c : NameCases())
    EXPECT_EQ(Hex(NormalizeName(c.input)), Hex(c.cleared)) << Hex(c.input);
}

// Line ends shown as marks, since the registry's rows come back as lines.
std::string MarkLineEnds(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("<LF>") : c == '\r' ? std::string("<CR>") : std::string(1, c);
  return out;
}

// The registry's function and the library must clear names alike, or no
// nomenclature lookup finds its row.
TEST(NormalizeNameTest, RegistryFunctionGivesTheSameBytes) {
  test::TestRegistry reg;
  std::string sql;
  const std::vector<NameCase> cases = NameCases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string literal;
    // An apostrophe is doubled so that it does not end the SQL literal.
    for (const char c : cases[i].input) literal += c == '\'' ? std::string("''") : std::string(1, c);
    if (i) sql += " union all ";
    // All cases go into one query, and n restores their order, which a union does not promise. The
    // brackets keep empty results and outer blanks visible, so a name that clears to nothing comes
    // back as "[]".
    sql += "select " + std::to_string(i) +
           " as n, '[' || replace(replace(udf_vclearstr(_WIN1251 '" + literal +
           "'), ascii_char(10), '<LF>'), ascii_char(13), '<CR>') || ']' as r from rdb$database";
  }
  const auto rows = reg.Select("select r from (" + sql + ") order by n");
  ASSERT_EQ(rows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 1u);
    // The library's result gets the same line-end marks and brackets that the query put around the
    // registry's.
    EXPECT_EQ(Hex(rows[i][0]), Hex("[" + MarkLineEnds(NormalizeName(cases[i].input)) + "]")) << Hex(cases[i].input);
  }
}

// ---- Quotes, lists, date texts ----

TEST(DoubleQuotesTest, DoublesEveryDoubleQuoteOnly) {
  // Quotes that are already doubled are doubled again, two becoming four, so the function must be
  // applied once to a text. Apostrophes are left alone.
  EXPECT_EQ(DoubleQuotes("a\"\"b"), "a\"\"\"\"b");
  EXPECT_EQ(DoubleQuotes("\""), "\"\"");
  EXPECT_EQ(DoubleQuotes("it's"), "it's");
  EXPECT_EQ(DoubleQuotes(""), "");
}

// The head is cut off and the rest stays in `s`, so repeated calls walk through a list. Without a
// semicolon the whole text is the head. The old head is overwritten even when the input is empty.
TEST(SplitFirstTest, SplitsAtTheFirstSemicolon) {
  struct Case {
    std::string s, head, rest;
  } cases[] = {{"a;b;c", "a", "b;c"}, {"abc", "abc", ""}, {";x", "", "x"}, {"", "", ""}, {"x;", "x", ""}};
  for (const Case& c : cases) {
    std::string s = c.s, head = "old";
    SplitFirst(s, head);
    EXPECT_EQ(head, c.head) << c.s;
    EXPECT_EQ(s, c.rest) << c.s;
  }
}

TEST(DateTextTest, FixedFormats) {
  // Day 0 of TDateTime is 30.12.1899 and the fraction is the time of day, so 0.5 is noon.
  EXPECT_EQ(DateToText(0), "30.12.1899");
  EXPECT_EQ(DateTimeToText(0.5), "30.12.1899 12:00:00");
  // The 600 milliseconds are dropped from the text, not rounded up: it shows second 09.
  const TDateTime t = EncodeDate(2008, 1, 5) + EncodeTime(7, 3, 9, 600);
  EXPECT_EQ(DateToText(t), "05.01.2008");
  EXPECT_EQ(DateTimeToText(t), "05.01.2008 07:03:09");
  // Rounded to whole milliseconds first: 23:59:59.9996 is the next day.
  EXPECT_EQ(DateTimeToText(EncodeDate(2008, 12, 31) + (86'400'000 - 0.4) / 86'400'000), "01.01.2009 00:00:00");
}

// ---- Incoming date texts ----

class ParseDateTimeTextTest : public ::testing::Test {
 protected:
  // ParseDateTimeText and these tests change the process-wide short date format, which later tests
  // would otherwise inherit.
  void TearDown() override { ResetShortDateFormatForTest(); }
};

TEST_F(ParseDateTimeTextTest, ReadsTheListedForms) {
  // Dots mean day first and slashes month first, and the two cannot be mixed. The year needs four
  // digits and the date must start the text. A bad time costs only the time, while a bad date
  // gives 0, the same value as 30.12.1899.
  struct Case {
    std::string text;
    TDateTime expected;
  } cases[] = {
      {"25.12.2008", EncodeDate(2008, 12, 25)},
      {"25.12.2008 10:30", EncodeDate(2008, 12, 25) + EncodeTime(10, 30, 0, 0)},
      {"12/25/2008 10:30:15", EncodeDate(2008, 12, 25) + EncodeTime(10, 30, 15, 0)},
      {"5.1.2008 7:05", EncodeDate(2008, 1, 5) + EncodeTime(7, 5, 0, 0)},
      {"1/5/2008", EncodeDate(2008, 1, 5)},
      {"29.02.2008", EncodeDate(2008, 2, 29)},
      {"25.12.2008    10:30:15   ", EncodeDate(2008, 12, 25) + EncodeTime(10, 30, 15, 0)},
      // A time that does not convert is dropped.
      {"25.12.2008 word", EncodeDate(2008, 12, 25)},
      {"25.12.2008 24:00", EncodeDate(2008, 12, 25)},
      {"25.12.2008 10:30:15.250", EncodeDate(2008, 12, 25)},
      {"25.12.2008 ", EncodeDate(2008, 12, 25)},
      // Dates that do not convert give 0.
      {"31.02.2008", 0},
      {"29.02.2009", 0},
      {"13/25/2008", 0},
      {"25.13.2008", 0},
      {"", 0},
      {" 25.12.2008", 0},
      {"25.12.08", 0},
      {"25.12", 0},
      {"25.12.2008.1", 0},
      {"2008-12-25", 0},
      {"+5.12.2008", 0},
      {"25/12.2008", 0},
      {"x", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDateTimeText(c.text), c.expected) << '"' << c.text << '"';
}

// The format has to end up day first after a failed parse (13/25/2008 has no month 13) as well as
// after a successful one with slashes.
TEST_F(ParseDateTimeTextTest, LeavesTheShortDateFormatDayFirstOnEveryPath) {
  SetShortDateFormat("M.d.yyyy");  // as a host with month first would have it
  EXPECT_EQ(ParseDateTimeText("13/25/2008"), 0);
  EXPECT_EQ(ShortDateFormat(), "dd.mm.yyyy");
  SetShortDateFormat("M.d.yyyy");
  EXPECT_NE(ParseDateTimeText("12/25/2008"), 0);
  EXPECT_EQ(ShortDateFormat(), "dd.mm.yyyy");
  // Later conversions of the library read day first.
  TDateTime d = 0;
  ASSERT_TRUE(TryStrToDate("02.03.2010", d));
  EXPECT_EQ(d, EncodeDate(2010, 3, 2));
}

// A few blanks before the time are accepted, but after 200 of them the time lies beyond the part
// that is read, so the date alone is returned.
TEST_F(ParseDateTimeTextTest, OverlongTimePartIsCutAndNeverOverread) {
  const std::string text = "25.12.2008 " + std::string(200, ' ') + "10:30";
  EXPECT_EQ(ParseDateTimeText(text), EncodeDate(2008, 12, 25));
  EXPECT_EQ(ParseDateTimeText("25.12.2008 " + std::string(5000, '9')), EncodeDate(2008, 12, 25));
  EXPECT_EQ(ParseDateTimeText(std::string(5000, '1')), 0);
}

// ---- Storage login ----

const FtpLoginScheme kScheme{"KELTRIXSECRET", 'A', 'a', 7};

using test::EncodeFtpLogin;

// The writer's first value is varied below and above the modulus of 7. The decoded login must not
// depend on it.
TEST(DecodeFtpLoginTest, ReadsWhatTheWriterStored) {
  for (const std::string& plain : {std::string("user@pass"), std::string("a@"), Cp("потр@парола"),
                                   std::string(34, 'x')}) {
    for (const unsigned char first : {0, 1, 6, 200, 255}) {
      std::string text = EncodeFtpLogin(plain, kScheme, first);
      DecodeFtpLogin(text, kScheme);
      EXPECT_EQ(Hex(text), Hex(plain)) << plain << " " << int(first);
    }
  }
}

// The stored form is made of two-character cells, so a single character left at the end belongs to
// none and is ignored.
TEST(DecodeFtpLoginTest, TrailingUnpairedCharacterChangesNothing) {
  std::string text = EncodeFtpLogin("user@pass", kScheme, 3) + "Z";
  DecodeFtpLogin(text, kScheme);
  EXPECT_EQ(text, "user@pass");
}

// A form that is cut short or contradicts itself empties the text, so no half-decoded login is
// ever used. The full form has 72 characters; 70 lack the last cell and 71 hold half of it.
TEST(DecodeFtpLoginTest, IncompleteFormsGiveAnEmptyLogin) {
  const std::string good = EncodeFtpLogin("user@pass", kScheme, 3);
  std::string kept0 = good;
  kept0[70] = 'A', kept0[71] = 'a';  // last cell: kept length 0
  std::string kept40 = good;
  // A cell is a high and a low half counted from the base letters: 'C' is 2 above 'A' and 'i' is 8
  // above 'a', so 2 * 16 + 8 = 40.
  kept40[70] = 'C', kept40[71] = 'i';  // kept length 0x28, more than the matrix
  for (std::string text : {std::string("a"), std::string("ab"), std::string("abc"), good.substr(0, 70),
                           good.substr(0, 71), kept0, kept40, std::string()}) {
    DecodeFtpLogin(text, kScheme);
    EXPECT_EQ(text, "");
  }
  FtpLoginScheme shortKey = kScheme;
  // The stored text is intact here; a key of five characters is enough to give an empty login.
  shortKey.Key = "SHORT";
  std::string text = good;
  DecodeFtpLogin(text, shortKey);
  EXPECT_EQ(text, "");
}

class DecodeFtpLoginSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("KELTRIX_SETTINGS"); }
  void UseSettings(const std::string& content) {
    test::WriteFileBytes(dir_.File("keltrix.conf"), content);
    // Any wider mode such as 0644 makes reading the settings raise, as the last test shows.
    chmod(dir_.File("keltrix.conf").c_str(), 0600);
    setenv("KELTRIX_SETTINGS", dir_.File("keltrix.conf").c_str(), 1);
  }
  test::TempDir dir_;
};

// Only the key is a setting: the base letters and the modulus are the
// program's own, whatever a settings file says of them.
TEST_F(DecodeFtpLoginSettingsTest, KeyComesFromTheSettingsAndTheFixedValuesFromTheProgram) {
  UseSettings("ftp_login_key=KELTRIXSECRET\nftp_login_base1=B\nftp_login_base2=a\nftp_login_modulus=7\n");
  const FtpLoginScheme fixed = ReadFtpLoginScheme();
  EXPECT_EQ(fixed.Key, "KELTRIXSECRET");
  EXPECT_EQ(fixed.Base1, 'A');
  EXPECT_EQ(fixed.Base2, 'A');
  EXPECT_EQ(fixed.Modulus, 13u);
  // The scheme is given by its key alone, so its default values have to match the program's own.
  // The one-argument DecodeFtpLogin reads its scheme from the settings file.
  std::string text = EncodeFtpLogin("ftp@secret", FtpLoginScheme{"KELTRIXSECRET"}, 9);
  DecodeFtpLogin(text);
  EXPECT_EQ(text, "ftp@secret");
  // A readable file without the key is no error: the login simply decodes to nothing.
  UseSettings("# no key\n");
  text = EncodeFtpLogin("ftp@secret", FtpLoginScheme{"KELTRIXSECRET"}, 9);
  DecodeFtpLogin(text);
  EXPECT_EQ(text, "");
}

TEST_F(DecodeFtpLoginSettingsTest, RefusedSettingsFileRaises) {
  UseSettings("ftp_login_key=KELTRIXSECRET\n");
  // Has to follow UseSettings, which sets the mode to 0600. Unlike an absent key, a refused file
  // raises, both when decoding and when reading the scheme directly.
  chmod(dir_.File("keltrix.conf").c_str(), 0644);
  std::string text = EncodeFtpLogin("ftp@secret", kScheme, 9);
  EXPECT_THROW(DecodeFtpLogin(text), std::runtime_error);
  EXPECT_THROW(ReadFtpLoginScheme(), std::runtime_error);
}

}  // namespace
}  // namespace keltrix
