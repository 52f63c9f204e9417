// Trimming. Callers cut different characters, so each names its set; the
// usual ones are below.
#pragma once

#include <string_view>

namespace keltrix {

inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kBlankTab = " \t";
inline constexpr std::string_view kBlankTabLineEnds = " \t\r\n";

// `text` without the leading and trailing bytes that are in `chars`; a view
// into `text`, empty when every byte is in `chars`.
std::string_view Trim(std::string_view text, std::string_view chars);
// `text` without the trailing bytes that are in `chars`.
std::string_view TrimRight(std::string_view text, std::string_view chars);

}  // namespace keltrix
