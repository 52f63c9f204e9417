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

}  // namespace
}  // namespace keltrix
