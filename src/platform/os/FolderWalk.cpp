/*
 * Collects a folder's entries through std::filesystem, converts their names to CP1251 and sorts
 * them, since the iterator's own order is unspecified.
 */
#include "platform/os/FolderWalk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/os/Paths.h"
#include "platform/text/Cp1251.h"

namespace keltrix {

std::vector<TFolderItem> ListFolder(const std::string& Folder) {
  namespace fs = std::filesystem;
  std::vector<TFolderItem> items;
  std::error_code ec;
  // The error_code forms report failures without throwing; a failed increment ends the loop and
  // keeps the items read so far.
  for (fs::directory_iterator it(FileSystemPath(Folder), ec), last; !ec && it != last; it.increment(ec)) {
    std::error_code entryError;  // a dangling link is listed as a file
    items.push_back({Utf8ToCp1251(it->path().filename().string()), it->is_directory(entryError),
                     it->is_symlink(entryError)});
  }
  std::sort(items.begin(), items.end(), [](const TFolderItem& a, const TFolderItem& b) { return a.Name < b.Name; });
  return items;
}

}  // namespace keltrix
