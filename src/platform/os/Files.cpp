#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Paths.h"

namespace keltrix {
namespace {

// One open file descriptor, closed when the owner goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Opens a regular file for reading; a pipe or device is refused before it
// can block the caller. -1 when it cannot be opened or is no regular file.
int OpenRegularFileForReading(const std::string& Path, struct stat& st) {
  const int fd = ::open(FileSystemPath(Path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool DirectoryExists(const std::string& Path) {
  if (Path.empty()) return false;
  struct stat st{};
  return ::stat(FileSystemPath(Path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& Path) {
  if (Path.empty()) return false;
  struct stat st{};
  return ::stat(FileSystemPath(Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirectories(const std::string& Path, unsigned Mode) {
  if (Path.empty()) return false;
  const std::string path = WithoutTrailingSlashes(FileSystemPath(Path));
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), static_cast<mode_t>(Mode)) != 0 && errno != EEXIST) {
      struct stat st{};
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    if (pos == std::string::npos) break;
  }
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveEmptyDirectory(const std::string& Path) {
  if (Path.empty()) return false;
  return ::rmdir(WithoutTrailingSlashes(FileSystemPath(Path)).c_str()) == 0;
}

std::string MakePrivateDirectory(const std::string& Path, unsigned Mode) {
  const std::string path = WithoutTrailingSlashes(FileSystemPath(Path));
  if (::mkdir(path.c_str(), static_cast<mode_t>(Mode)) != 0 && errno != EEXIST)
    return std::string("cannot be made: ") + std::strerror(errno);
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::string("cannot be examined: ") + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if (st.st_mode & (S_IRWXG | S_IRWXO)) return "is open to group or others";
  return "";
}

std::int64_t FileSize(const std::string& Path) {
  if (Path.empty()) return -1;
  struct stat st{};
  Fd fd(OpenRegularFileForReading(Path, st));
  return fd.ok() ? static_cast<std::int64_t>(st.st_size) : -1;
}

int CreateNewFile(const std::string& Path) {
  if (Path.empty()) return ENOENT;
  Fd fd(::open(FileSystemPath(Path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return fd.ok() ? 0 : errno;
}

bool CopyFileTo(const std::string& From, const std::string& To, bool FailIfExists) {
  if (From.empty() || To.empty()) return false;
  struct stat st{};
  Fd in(OpenRegularFileForReading(From, st));
  if (!in.ok()) return false;
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (FailIfExists ? O_EXCL : O_TRUNC);
  Fd out(::open(FileSystemPath(To).c_str(), flags, 0600));
  if (!out.ok()) return false;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (!WriteAll(out.get(), buffer, static_cast<std::size_t>(n))) return false;
  }
  return true;
}

bool DeleteFileAt(const std::string& Path) {
  return !Path.empty() && ::unlink(FileSystemPath(Path).c_str()) == 0;
}

bool AppendToFile(const std::string& Path, const std::string& Bytes) {
  if (Path.empty()) return false;
  Fd out(::open(FileSystemPath(Path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  return out.ok() && WriteAll(out.get(), Bytes.data(), Bytes.size());
}

}  // namespace keltrix
