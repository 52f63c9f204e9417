// Text cuts of the document code, on CP1251 bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/Trim.h"

namespace keltrix {

// The registry's texts are trimmed of blanks and control characters.
inline std::string TrimBlanks(std::string_view Text) {
  return std::string(Trim(Text, kBlankAndControls));
}

}  // namespace keltrix
