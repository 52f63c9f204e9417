// A binary file: one open file descriptor, owned by the object and closed by
// it, with positioned reads and writes and appends in 64-bit offsets, for the
// archive code and the import log. Names are CP1251 texts; they reach the
// file system through FileSystemPath. Failures raise std::system_error
// (a std::runtime_error) whose code is the system's errno and whose text
// names the file and the system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/FileDescriptor.h"

namespace keltrix {

class TBinaryFile {
 public:
  enum class TMode {
    Read,       // an existing regular file, read only
    ReadWrite,  // an existing regular file, read and write
    Append,     // write only, created (mode 0644 less the umask) when
                // missing; every write goes to the end of the file; a
                // symlink at the name is refused (ELOOP), not followed
  };

  // Opens `name`; raises when it cannot be opened, and at once (without
  // waiting on a pipe) when it is no regular file.
  TBinaryFile(const std::string& name, TMode mode);
  // Reads a file that is open already (its own duplicate of the
  // descriptor); `name` is the file's name in messages. Raises when the
  // descriptor cannot be duplicated.
  TBinaryFile(const FileDescriptor& open, const std::string& name);
  // Closes the descriptor; a failure then is not reported.
  ~TBinaryFile();
  TBinaryFile(const TBinaryFile&) = delete;
  TBinaryFile& operator=(const TBinaryFile&) = delete;

  // The file's length in bytes now.
  int64_t Size() const;
  // Reads up to `count` bytes at `offset`; returns the number read, fewer
  // only at the end of the file.
  std::size_t ReadAt(int64_t offset, void* buffer, std::size_t count) const;
  // Writes all `count` bytes at `offset` (not in Append mode: raises
  // std::logic_error there). After a failure part of them may be written.
  void WriteAt(int64_t offset, const void* buffer, std::size_t count);
  // Writes all `count` bytes at the end of the file. After a failure part
  // of them may be written.
  void Append(const void* buffer, std::size_t count);
  // Cuts (or extends) the file to `size` bytes.
  void Truncate(int64_t size);
  // Closes the descriptor, raising when the system reports a failed write;
  // the descriptor is closed either way.
  void Close();

 private:
  // Writes all bytes at `offset`, or through write() when `offset` is
  // negative.
  void WriteAll(int64_t offset, const void* buffer, std::size_t count);

  FileDescriptor fd_;
  const std::string name_;
  const bool appending_;
};

// Creates a new empty file in `folder` (with or without its final separator,
// empty for the current folder) whose name starts with `prefix`,
// private to the user; returns its name. Raises when it cannot be created.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix);
// Puts `from` in the place of `to` in one step: `to` keeps its old content
// until `from` has replaced it. Both must lie on one file system. Raises on
// failure.
void ReplaceFile(const std::string& from, const std::string& to);

}  // namespace keltrix
