// One open file descriptor (a file or a socket), owned by this object and
// closed when it goes; moved, never copied. -1 stands for none.
#pragma once

#include <utility>

namespace keltrix {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  // Closes the descriptor; a failure then is not reported.
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes the descriptor, if there is one; false when the system reports a
  // failure (errno says which). The descriptor is gone either way.
  bool Close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace keltrix
