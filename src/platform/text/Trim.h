// Trimming and blank tests. Callers cut different characters, so each names
// its set; the usual ones are below.
#pragma once

#include <string_view>

namespace keltrix {

inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kBlankTab = " \t";
inline constexpr std::string_view kBlankTabLineEnds = " \t\r\n";
// Every byte up to 0x20: the blank and the control characters.
inline constexpr std::string_view kBlankAndControls(
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x20",
    33);

// `text` without the leading and trailing bytes that are in `chars`; a view
// into `text`, empty when every byte is in `chars`.
std::string_view Trim(std::string_view text, std::string_view chars);
// `text` without the trailing bytes that are in `chars`.
std::string_view TrimRight(std::string_view text, std::string_view chars);
// True when every byte of `text` is in `chars`, and for an empty text.
bool IsBlank(std::string_view text, std::string_view chars);

}  // namespace keltrix
