// A file of the storage archive code: one open file descriptor, owned and
// closed by the object, with positioned reads and appending writes in 64-bit
// offsets. Names are CP1251 texts; they reach the file system through
// FileSystemPath. Failures raise std::runtime_error naming the file and the
// system's reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keltrix {

class TZLBFile {
 public:
  enum class TMode {
    Read,       // an existing file, read only
    ReadWrite,  // an existing file, read and write
  };

  // Opens `name`; raises when it cannot be opened.
  TZLBFile(const std::string& name, TMode mode);
  ~TZLBFile();
  TZLBFile(const TZLBFile&) = delete;
  TZLBFile& operator=(const TZLBFile&) = delete;

  int64_t Size() const;
  // Reads up to `count` bytes at `offset`; returns the number read, fewer
  // only at the end of the file.
  std::size_t ReadAt(int64_t offset, void* buffer, std::size_t count) const;
  // Writes all `count` bytes at `offset`.
  void WriteAt(int64_t offset, const void* buffer, std::size_t count);
  // Writes all `count` bytes at the end of the file.
  void Append(const void* buffer, std::size_t count);
  // Cuts (or extends) the file to `size` bytes.
  void Truncate(int64_t size);
  // Closes the descriptor, raising when the system reports a failed write.
  void Close();

 private:
  int fd_ = -1;
  const std::string name_;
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
