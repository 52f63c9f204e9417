// Paths at the file system: the library's paths are CP1251 texts that may
// use "\" or "/"; the file system gets UTF-8 with "/".
#pragma once

#include <string>
#include <string_view>

namespace keltrix {

// The path to hand to a file-system call.
std::string FileSystemPath(std::string_view cp1251Path);

// Path made absolute with every symlink, "." and ".." resolved, in the file
// system's own bytes: not CP1251, since a folder on the way may be named in
// characters that CP1251 lacks. Empty when it does not exist or cannot be
// resolved.
std::string RealFileSystemPath(std::string_view cp1251Path);

// A path in the file system's bytes as a library path (CP1251; a character
// that CP1251 lacks becomes "?").
std::string LibraryPath(std::string_view fileSystemPath);

// The folder for temporary files as a CP1251 path: $TMPDIR when set, else
// "/tmp"; always ending with "/".
std::string TempFolder();

}  // namespace keltrix
