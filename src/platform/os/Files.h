// platform/os: what the library takes from the operating system: files and
// paths, binary files, environment and settings, the clock and time zones,
// debug output and the message sink (in place of message boxes).
//
// File-system routines of the library. Paths are CP1251 texts that may use
// "\" or "/" (see Paths.h); sizes are 64-bit byte counts. None of them
// throws: failures come back as results.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/FileDescriptor.h"

namespace keltrix {

bool DirectoryExists(const std::string& Path);
// True for a regular file (a symlink to one counts).
bool FileExists(const std::string& Path);

// Makes Path and every missing parent (new folders get Mode, less the
// umask); true when Path is a directory afterwards.
bool MakeDirectories(const std::string& Path, unsigned Mode = 0777);
// Removes an empty directory; false when it is missing, not empty or no
// directory.
bool RemoveEmptyDirectory(const std::string& Path);

// Makes one directory with Mode (not its parents) and checks that it is
// private (see ExaminePrivateDirectory). An existing directory is checked
// as well. Returns an empty text when it is private, else the reason.
std::string MakePrivateDirectory(const std::string& Path, unsigned Mode = 0700);
// Makes a new directory named Prefix and six characters chosen so that the
// name was free (mkdtemp, mode 0700: no one can have taken it first), and
// checks it as MakePrivateDirectory does. Returns an empty text and puts
// the directory's name (no final separator) in Made, else the reason.
std::string MakeUniqueDirectory(const std::string& Prefix, std::string& Made);

// Which directory a path names: its device and inode.
struct TDirectoryIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const TDirectoryIdentity&) const = default;
};
// Checks that Path is private to this user: a real directory (not a
// symbolic link) owned by this user with mode 0700. Returns an empty text
// and sets Identity when it is, else the reason ("is missing", "is a
// symbolic link" ...).
std::string ExaminePrivateDirectory(const std::string& Path, TDirectoryIdentity& Identity);

// A regular file opened by OpenRegularFile.
struct TOpenedFile {
  FileDescriptor Fd;      // valid when the file was opened
  int Error = 0;          // otherwise the system's errno, or 0 for a name that is no regular file
  std::int64_t Size = 0;  // the file's length when opened

  // True when no regular file is at the name: nothing is there (a folder on
  // the way included), or something that is no regular file.
  bool Missing() const;
  // The system's reason why the open failed ("Permission denied" ...);
  // empty when it did not fail with one.
  std::string ErrorText() const;
};
// Opens Path with the open(2) Flags (O_CLOEXEC added; a file that Flags
// create gets mode 0644, less the umask) and keeps it only when it is a
// regular file. A pipe or device at the name is refused at once instead of
// blocking the caller; the descriptor returned blocks as usual.
TOpenedFile OpenRegularFile(const std::string& Path, int Flags);
// OpenRegularFile for reading only.
TOpenedFile OpenFileForReading(const std::string& Path);
// Where the open file lies now, as the system knows it: its absolute path
// with every symlink resolved, in the file system's own bytes (not CP1251;
// see Paths.h). Empty when the system cannot say.
std::string OpenedFileLocation(const FileDescriptor& Fd);

// The size of a regular file, -1 when it is missing, cannot be opened for
// reading or is no regular file.
std::int64_t FileSize(const std::string& Path);

// Creates an empty file that did not exist (mode 0600, symlinks not
// followed). Returns 0, or the errno value (EEXIST when the name is taken).
int CreateNewFile(const std::string& Path);
// Copies the regular file From (a pipe or device is refused at once) into
// To, replacing To's content (To is created, mode 0600, when missing; a
// symlink at To is refused). With FailIfExists an existing To is left alone
// and the copy fails. True when all bytes were written.
bool CopyFileTo(const std::string& From, const std::string& To, bool FailIfExists);
// CopyFileTo from a regular file open in From, read from its first byte
// whatever its offset.
bool CopyOpenedFileTo(const FileDescriptor& From, const std::string& To, bool FailIfExists);
// Removes a file; false when it could not be removed.
bool DeleteFileAt(const std::string& Path);

// Appends Bytes to the file (created, mode 0600, when missing; a symlink is
// refused); false when it cannot be opened or not all bytes were written.
bool AppendToFile(const std::string& Path, const std::string& Bytes);

}  // namespace keltrix
