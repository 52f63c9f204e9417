#include "platform/os/BinaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/os/Files.h"
#include "platform/os/Paths.h"

namespace keltrix {

namespace {

[[noreturn]] void RaiseSystemError(int error, const std::string& what, const std::string& name) {
  throw std::system_error(error, std::generic_category(), what + " " + name);
}

[[noreturn]] void RaiseSystemError(const std::string& what, const std::string& name) {
  RaiseSystemError(errno, what, name);
}

// An appended file may lie in a folder others can write to, under a name
// known in advance: a symlink planted there must not lead the writes
// elsewhere.
int OpenFlags(TBinaryFile::TMode mode) {
  switch (mode) {
    case TBinaryFile::TMode::Read: return O_RDONLY;
    case TBinaryFile::TMode::ReadWrite: return O_RDWR;
    case TBinaryFile::TMode::Append: return O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
  }
  return O_RDONLY;
}

}  // namespace

TBinaryFile::TBinaryFile(const std::string& name, TMode mode)
    : name_(name), appending_(mode == TMode::Append) {
  TOpenedFile file = OpenRegularFile(name, OpenFlags(mode));
  if (file.Error != 0) RaiseSystemError(file.Error, "cannot open", name_);
  if (!file.Fd.Valid()) RaiseSystemError(EINVAL, "not a regular file:", name_);
  fd_ = std::move(file.Fd);
}

TBinaryFile::TBinaryFile(const FileDescriptor& open, const std::string& name)
    : fd_(::fcntl(open.Get(), F_DUPFD_CLOEXEC, 0)), name_(name), appending_(false) {
  if (!fd_.Valid()) RaiseSystemError("cannot read", name_);
}

TBinaryFile::~TBinaryFile() = default;

int64_t TBinaryFile::Size() const {
  struct stat st{};
  if (::fstat(fd_.Get(), &st) != 0) RaiseSystemError("cannot query the size of", name_);
  return st.st_size;
}

std::size_t TBinaryFile::ReadAt(int64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_.Get(), out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError("cannot read", name_);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void TBinaryFile::WriteAll(int64_t offset, const void* buffer, std::size_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = offset < 0
                          ? ::write(fd_.Get(), in + done, count - done)
                          : ::pwrite(fd_.Get(), in + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would take nothing again.
    if (n <= 0) RaiseSystemError(n < 0 ? errno : EIO, "cannot write", name_);
    done += static_cast<std::size_t>(n);
  }
}

void TBinaryFile::WriteAt(int64_t offset, const void* buffer, std::size_t count) {
  // With O_APPEND the system would put the bytes at the end whatever the offset.
  if (appending_) throw std::logic_error("positioned write to " + name_ + ", which is open for appending");
  WriteAll(offset, buffer, count);
}

void TBinaryFile::Append(const void* buffer, std::size_t count) {
  WriteAll(appending_ ? -1 : Size(), buffer, count);
}

void TBinaryFile::Truncate(int64_t size) {
  if (::ftruncate(fd_.Get(), static_cast<off_t>(size)) != 0) RaiseSystemError("cannot truncate", name_);
}

void TBinaryFile::Close() {
  if (!fd_.Close()) RaiseSystemError("cannot close", name_);
}

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix) {
  std::string dir = folder.empty() ? std::string(".") : folder;
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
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
