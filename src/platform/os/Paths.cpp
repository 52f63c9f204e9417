#include "platform/os/Paths.h"

#include "platform/text/Cp1251.h"
#include "platform/os/Environment.h"

namespace keltrix {

std::string FileSystemPath(std::string_view cp1251Path) {
  std::string path = Cp1251ToUtf8(cp1251Path);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string TempFolder() {
  // The environment is UTF-8; the library's paths are CP1251.
  std::string folder = Utf8ToCp1251(EnvironmentValue("TMPDIR"));
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace keltrix
