// The entries of one folder, for walks over the file system (the storage
// archive's file list). Names are CP1251 texts; they are converted at the
// file-system call (see Paths.h).
#pragma once

#include <string>
#include <vector>

namespace keltrix {

struct TFolderItem {
  std::string Name;       // the entry's own name, no folder part
  bool IsFolder = false;  // a folder, or a symbolic link to one
  bool IsLink = false;    // a symbolic link, dangling ones included (listed as files)
};

// The entries of Folder ("." and ".." left out) in byte order of their
// names. A folder that cannot be opened gives none; one that fails while
// it is read gives what was read until then. Never raises.
std::vector<TFolderItem> ListFolder(const std::string& Folder);

}  // namespace keltrix
