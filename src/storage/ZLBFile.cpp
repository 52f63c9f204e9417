/*
 * Wraps one POSIX descriptor for positioned file access and adds two helpers that create and
 * rename files. Reads and writes carry their own offset, so no call depends on a file position
 * left by another. Failed system calls end in RaiseSystemError, which turns errno into an
 * exception.
 */
#include "storage/ZLBFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/Paths.h"

namespace keltrix {

namespace {

// Reads errno, so it must be called before another system call can overwrite the reason.
[[noreturn]] void RaiseSystemError(const std::string& what, const std::string& name) {
  throw std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

}  // namespace

TZLBFile::TZLBFile(const std::string& name, TMode mode) : name_(name) {
  const int flags = (mode == TMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  fd_ = ::open(FileSystemPath(name).c_str(), flags);
  if (fd_ < 0) RaiseSystemError("cannot open", name_);
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    // Closed by hand because the destructor does not run when a constructor throws.
    fd_ = -1;
    errno = EINVAL;
    RaiseSystemError("not a regular file:", name_);
  }
}

TZLBFile::~TZLBFile() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TZLBFile::Size() const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) RaiseSystemError("cannot query the size of", name_);
  return st.st_size;
}

// pread may deliver less than asked, so the loop goes on until count is reached or 0 marks the
// end: 100 bytes asked at offset 950 of a 1000-byte file give 50, then 0, and 50 is returned.
std::size_t TZLBFile::ReadAt(int64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError("cannot read", name_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void TZLBFile::WriteAt(int64_t offset, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      // A signal interrupted the call before anything was written; the same range is tried again.
      if (errno == EINTR) continue;
      RaiseSystemError("cannot write", name_);
    }
    done += static_cast<std::size_t>(n);
  }
}

void TZLBFile::Append(const void* buffer, std::size_t count) { WriteAt(Size(), buffer, count); }

void TZLBFile::Truncate(int64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) RaiseSystemError("cannot truncate", name_);
}

void TZLBFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the close, so that the destructor does not close the number a second time when
  // this raises.
  fd_ = -1;
  if (::close(fd) != 0) RaiseSystemError("cannot close", name_);
}

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix) {
  std::string dir = folder.empty() ? std::string(".") : folder;
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  // Built in the file system's encoding, while the returned name is put together from the caller's
  // own texts. mkostemp overwrites the six X in place.
  std::string pattern = FileSystemPath(dir) + FileSystemPath(prefix) + "XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) RaiseSystemError("cannot create a temporary file in", dir);
  ::close(fd);
  // mkstemp's characters are ASCII, so the last six bytes are the same in
  // CP1251.
  return dir + prefix + pattern.substr(pattern.size() - 6);
}

void ReplaceFile(const std::string& from, const std::string& to) {
  if (::rename(FileSystemPath(from).c_str(), FileSystemPath(to).c_str()) != 0)
    RaiseSystemError("cannot replace", to);
}

}  // namespace keltrix
