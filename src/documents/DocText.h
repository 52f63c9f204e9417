// Text cuts of the document code, on CP1251 bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/Trim.h"

namespace keltrix {

// Blanks and control characters (every byte up to 0x20), what the
// registry's texts are trimmed of.
inline constexpr std::string_view kBlankAndControls(
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20",
    33);

inline std::string TrimBlanks(std::string_view Text) {
  return std::string(Trim(Text, kBlankAndControls));
}

}  // namespace keltrix
