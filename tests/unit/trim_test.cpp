#include <gtest/gtest.h>

#include <string_view>

#include "platform/text/Trim.h"

namespace keltrix {
namespace {

struct TrimCase {
  std::string_view text, chars, trimmed, trimmedRight;
};

// Each set cuts only its own characters: a tab stops the blank-only trim, a
// line end stops the blank-and-tab trim.
TEST(Trim, EachSetCutsOnlyItsOwnCharacters) {
  const TrimCase cases[] = {
      {"  12  ", kBlank, "12", "  12"},
      {"\t12 ", kBlank, "\t12", "\t12"},
      {" \t12\t ", kBlankTab, "12", " \t12"},
      {"\r\n12 \t", kBlankTab, "\r\n12", "\r\n12"},
      {"\r\n 12\t\r\n", kBlankTabLineEnds, "12", "\r\n 12"},
      {" 1 2 ", kBlank, "1 2", " 1 2"},
      {"   ", kBlank, "", ""},
      {"", kBlankTabLineEnds, "", ""},
      {"12", kBlankTab, "12", "12"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(Trim(c.text, c.chars), c.trimmed) << '"' << c.text << '"';
    EXPECT_EQ(TrimRight(c.text, c.chars), c.trimmedRight) << '"' << c.text << '"';
  }
}

// A text is blank when its set holds every one of its bytes: one byte
// outside the set (a tab for blanks only, DEL for the controls) is enough.
TEST(IsBlank, EachSetSaysBlankOnlyForItsOwnCharacters) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text, chars;
    bool blank;
  } cases[] = {
      {"", kBlank, true},
      {"   ", kBlank, true},
      {" \t ", kBlank, false},
      {" \t ", kBlankTab, true},
      {" \r\n", kBlankTab, false},
      {"\t\r\n ", kBlankTabLineEnds, true},
      {"\v", kBlankTabLineEnds, false},
      {"\0\x01\x1F \v"sv, kBlankAndControls, true},
      {" \x7F", kBlankAndControls, false},
      {" \xA0", kBlankAndControls, false},  // the CP1251 no-break space is no control
      {" x ", kBlankAndControls, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBlank(c.text, c.chars), c.blank) << '"' << c.text << '"';
}

}  // namespace
}  // namespace keltrix
