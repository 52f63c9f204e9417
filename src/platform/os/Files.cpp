/*
 * Each routine turns its CP1251 path into the file system's form with FileSystemPath and then
 * makes plain system calls, reporting failure by its result. Reading goes through OpenRegularFile,
 * which decides on the open descriptor whether the file is acceptable; copying and appending share
 * WriteAll. The directory checks look at the name itself with lstat, and both makers of private
 * directories end in ExaminePrivateDirectory.
 */
#include "platform/os/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/FileDescriptor.h"
#include "platform/os/Paths.h"

namespace keltrix {
namespace {

// write may take only part of the data: when 60 of 100 bytes went out, the next round sends the
// last 40. A call interrupted by a signal is repeated; other errors end the loop.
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

// The size test keeps the root: "/" stays "/", while "a//" becomes "a".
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
  // The search starts at 1 so that a leading "/" gives no empty part: "/a/b" makes "/a", then
  // "/a/b". In the last round pos is npos, and substr takes the whole path.
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string part = path.substr(0, pos);
    // mkdir may report something other than EEXIST for a folder that is already there, for example
    // on a read-only file system, so stat decides whether to go on.
    if (::mkdir(part.c_str(), static_cast<mode_t>(Mode)) != 0 && errno != EEXIST) {
      struct stat st{};
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    if (pos == std::string::npos) break;
  }
  struct stat st{};
  // EEXIST is also the answer when a plain file has the name, so success depends on this last
  // look.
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
  TDirectoryIdentity identity;
  // Reached for a new directory as well as for an existing name, so a umask that took owner bits
  // from the new one shows up here too.
  return ExaminePrivateDirectory(Path, identity);
}

std::string ExaminePrivateDirectory(const std::string& Path, TDirectoryIdentity& Identity) {
  // The slashes must go before lstat: with one at the end it would follow a symbolic link, and the
  // link test below would not see it.
  const std::string path = WithoutTrailingSlashes(FileSystemPath(Path));
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? "is missing" : std::string("cannot be examined: ") + std::strerror(errno);
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  // The nine permission bits must match exactly: 0755 gives "has mode 0755, not 0700", and a
  // stricter 0500 is refused too.
  if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 0777));
    return std::string("has mode ") + mode + ", not 0700";
  }
  Identity.Device = static_cast<std::uint64_t>(st.st_dev);
  Identity.Inode = static_cast<std::uint64_t>(st.st_ino);
  return "";
}

std::string MakeUniqueDirectory(const std::string& Prefix, std::string& Made) {
  std::string pattern = FileSystemPath(Prefix) + "XXXXXX";
  // mkdtemp writes its six characters over the X's in pattern. The name returned is built from
  // Prefix and those six, so Prefix keeps its own CP1251 bytes and separators.
  if (!::mkdtemp(pattern.data())) return std::string("cannot be made: ") + std::strerror(errno);
  // mkdtemp's characters are ASCII, the same in CP1251.
  const std::string name = Prefix + pattern.substr(pattern.size() - 6);
  std::string reason = MakePrivateDirectory(name);
  // Made keeps its old value on failure.
  if (reason.empty()) Made = name;
  return reason;
}

TOpenedFile OpenRegularFile(const std::string& Path, int Flags) {
  TOpenedFile file;
  // Without O_NONBLOCK, opening a FIFO could wait for its other end before its type is known.
  // fstat then examines the very file that was opened, even if the name has come to mean another
  // one.
  FileDescriptor fd(::open(FileSystemPath(Path).c_str(), Flags | O_CLOEXEC | O_NONBLOCK, 0644));
  struct stat st{};
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
    file.Error = errno;
    return file;
  }
  // Error stays 0 here, which Missing() counts as no regular file at the name.
  if (!S_ISREG(st.st_mode)) return file;
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    file.Error = errno;
    return file;
  }
  // Fd is handed over only after every check, so a valid Fd implies a regular file in blocking
  // mode with Size set.
  file.Fd = std::move(fd);
  file.Size = static_cast<std::int64_t>(st.st_size);
  return file;
}

bool TOpenedFile::Missing() const {
  // ENOTDIR comes when a part on the way is a file, as for "a/b" where "a" is one.
  return !Fd.Valid() && (Error == 0 || Error == ENOENT || Error == ENOTDIR);
}

std::string TOpenedFile::ErrorText() const { return Error == 0 ? std::string() : std::strerror(Error); }

TOpenedFile OpenFileForReading(const std::string& Path) { return OpenRegularFile(Path, O_RDONLY); }

std::string OpenedFileLocation(const FileDescriptor& Fd) {
  // An unlinked file is named " (deleted)" after its old path.
  struct stat st{};
  if (!Fd.Valid() || ::fstat(Fd.Get(), &st) != 0 || st.st_nlink == 0) return {};
  const std::string link = "/proc/self/fd/" + std::to_string(Fd.Get());
  // readlink does not say that it cut a name short. A completely filled buffer may hold a cut
  // name, so it is doubled, from 4096 bytes up to 1 MiB, until there is room to spare.
  for (std::size_t size = 4096; size <= 1 << 20; size *= 2) {
    std::string target(size, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      // Not a path: a pipe, a socket or an anonymous file.
      if (target.empty() || target[0] != '/') return {};
      return target;
    }
  }
  return {};
}

std::int64_t FileSize(const std::string& Path) {
  if (Path.empty()) return -1;
  const TOpenedFile file = OpenRegularFile(Path, O_RDONLY);
  return file.Fd.Valid() ? file.Size : -1;
}

int CreateNewFile(const std::string& Path) {
  if (Path.empty()) return ENOENT;
  // O_EXCL makes the test for the name and the creation one step, so of two callers racing for a
  // name only one gets 0.
  const FileDescriptor fd(
      ::open(FileSystemPath(Path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return fd.Valid() ? 0 : errno;
}

bool CopyFileTo(const std::string& From, const std::string& To, bool FailIfExists) {
  if (From.empty()) return false;
  // The temporary holding the descriptor lives until the call returns, so the source stays open
  // during the copy. A failed open passes an invalid Fd, which is refused there.
  return CopyOpenedFileTo(OpenFileForReading(From).Fd, To, FailIfExists);
}

bool CopyOpenedFileTo(const FileDescriptor& From, const std::string& To, bool FailIfExists) {
  if (!From.Valid() || To.empty()) return false;
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (FailIfExists ? O_EXCL : O_TRUNC);
  const FileDescriptor out(::open(FileSystemPath(To).c_str(), flags, 0600));
  if (!out.Valid()) return false;
  char buffer[64 * 1024];
  for (off_t at = 0;;) {
    // pread takes its position from at, so From's own offset is neither used nor moved.
    const ssize_t n = ::pread(From.Get(), buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (!WriteAll(out.Get(), buffer, static_cast<std::size_t>(n))) return false;
    at += n;
  }
  return true;
}

bool DeleteFileAt(const std::string& Path) {
  // unlink removes a symbolic link itself, not the file it points to.
  return !Path.empty() && ::unlink(FileSystemPath(Path).c_str()) == 0;
}

bool AppendToFile(const std::string& Path, const std::string& Bytes) {
  if (Path.empty()) return false;
  // With O_APPEND each write goes to the end of the file as it is then, even when another process
  // has added to it.
  const FileDescriptor out(
      ::open(FileSystemPath(Path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  return out.Valid() && WriteAll(out.Get(), Bytes.data(), Bytes.size());
}

}  // namespace keltrix
