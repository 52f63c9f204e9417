/*
 * Moves and closes descriptors so that a number has one owner at a time.
 */
#include "platform/os/FileDescriptor.h"

#include <unistd.h>

namespace keltrix {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool FileDescriptor::Close() noexcept {
  if (fd_ < 0) return true;
  // fd_ is -1 before close runs, so a later Close() or the destructor cannot close a number the
  // system has since given to another file.
  return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace keltrix
