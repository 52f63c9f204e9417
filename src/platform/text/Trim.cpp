/*
 * Cuts bytes of a caller's set from the ends of a text without copying, so a result lives no
 * longer than the text behind it.
 */
#include "platform/text/Trim.h"

namespace keltrix {

std::string_view Trim(std::string_view text, std::string_view chars) {
  const std::size_t begin = text.find_first_not_of(chars);
  // An empty view at the end of `text`, still pointing into it.
  if (begin == std::string_view::npos) return text.substr(text.size());
  return TrimRight(text.substr(begin), chars);
}

std::string_view TrimRight(std::string_view text, std::string_view chars) {
  const std::size_t last = text.find_last_not_of(chars);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

bool IsBlank(std::string_view text, std::string_view chars) {
  return text.find_first_not_of(chars) == std::string_view::npos;
}

}  // namespace keltrix
