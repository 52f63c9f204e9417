/*
 * Converts between the library's CP1251 paths and the file system's UTF-8 ones; the other
 * functions build on the same pair of text conversions.
 */
#include "platform/os/Paths.h"

#include <cstdlib>
#include <memory>

#include "platform/text/Cp1251.h"
#include "platform/os/Environment.h"

namespace keltrix {

std::string FileSystemPath(std::string_view cp1251Path) {
  std::string path = Cp1251ToUtf8(cp1251Path);
  // Works on single bytes: in UTF-8 no byte of a longer character equals "\".
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string RealFileSystemPath(std::string_view cp1251Path) {
  if (cp1251Path.empty()) return {};
  // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&std::free)> resolved(
      ::realpath(FileSystemPath(cp1251Path).c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string LibraryPath(std::string_view fileSystemPath) { return Utf8ToCp1251(fileSystemPath); }

std::string TempFolder() {
  // The environment is UTF-8; the library's paths are CP1251.
  std::string folder = Utf8ToCp1251(EnvironmentValue("TMPDIR"));
  if (folder.empty()) folder = "/tmp";
  // back() needs the non-empty text ensured above; "/var/tmp" becomes "/var/tmp/".
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace keltrix
