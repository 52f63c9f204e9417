/*
 * Turns a CP1251 path into UTF-8, then each backslash into a slash.
 */
#include "platform/Paths.h"

#include "platform/Cp1251.h"

namespace keltrix {

std::string FileSystemPath(std::string_view cp1251Path) {
  std::string path = Cp1251ToUtf8(cp1251Path);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace keltrix
