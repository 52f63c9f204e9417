#include <gtest/gtest.h>

#include "TestText.h"
#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Hex;

TEST(Cp1251, EveryAssignedByteRoundTripsThroughIconvsTable) {
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x98) continue;
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = test::Utf8(one);
    EXPECT_EQ(Cp1251ToUtf8(one), utf8) << "byte " << b;
    EXPECT_EQ(Utf8ToCp1251(utf8), one) << "byte " << b;
  }
}

TEST(Cp1251, UnmappableAndMalformedBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD" "b"), "a?b");          // CJK
  EXPECT_EQ(Utf8ToCp1251("\xF0\x9F\x98\x80"), "?");              // emoji
  EXPECT_EQ(Utf8ToCp1251("x\xC3"), "x?");                        // cut short
  EXPECT_EQ(Utf8ToCp1251("\xC3(" ), "?(");                        // bad continuation
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "?");
  EXPECT_EQ(Utf16ToCp1251(u"\u0416\U0001F600\xD800z"), Cp("Ж") + "??z");
}

TEST(Cp1251, CaseFoldCoversCyrillicPairs) {
  EXPECT_EQ(Hex(UpperCaseCp1251(Cp("абвгдёжіїєґўщъьюя"))), Hex(Cp("АБВГДЁЖІЇЄҐЎЩЪЬЮЯ")));
  EXPECT_EQ(LowerCaseCp1251(Cp("ЁІЪ Abc")), Cp("ёіъ abc"));
  EXPECT_TRUE(SameText(Cp("ёлка"), Cp("ЁЛКА")));
  EXPECT_FALSE(SameText("wq", "wqx"));
  EXPECT_TRUE(CaseLess{}("WQ", "wr"));
}

// The ASCII fold leaves every byte outside A-Z alone, Cyrillic letters and
// the bytes next to the letters ("@", "[", "`", "{") included.
TEST(Cp1251, AsciiFoldTouchesOnlyLatinLetters) {
  const std::string mixed = "@AZ[`az{" + Cp("ёЁжЖ");
  EXPECT_EQ(Hex(UpperCaseAscii(mixed)), Hex("@AZ[`AZ{" + Cp("ёЁжЖ")));
  EXPECT_EQ(Hex(LowerCaseAscii(mixed)), Hex("@az[`az{" + Cp("ёЁжЖ")));
  EXPECT_TRUE(SameTextAscii("Docs", "dOCS"));
  EXPECT_FALSE(SameTextAscii(Cp("ё"), Cp("Ё")));
  EXPECT_FALSE(SameTextAscii("@", "`"));
  EXPECT_FALSE(SameTextAscii("ab", "abc"));
}

}  // namespace
}  // namespace keltrix
