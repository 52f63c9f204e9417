#include "import/SimpleLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Paths.h"

namespace keltrix {

namespace {

std::string FileNameForNow() {
  const DateTimeParts t = DecodeDateTime(Now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d-%02d-%02d", t.day, t.month, t.year, t.hour, t.minute);
  return SimpleLogFolder() + "LWImport-simpleLog" + stamp + ".log";
}

std::runtime_error WriteFailure(const std::string& fileName, int error) {
  return std::runtime_error("Cannot write " + fileName + ": " + std::strerror(error));
}

}  // namespace

std::string SimpleLogFolder() {
  std::string folder;
  if (const char* dir = std::getenv("KELTRIX_LOG_DIR"); dir && *dir) {
    folder = dir;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && *home ? home : ".") + "/dbwork";
  }
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

TSimpleImportLog::TSimpleImportLog() : fileName_(FileNameForNow()) {
  std::error_code ignored;
  std::filesystem::create_directories(FileSystemPath(SimpleLogFolder()), ignored);
  buffer_.reserve(kBlockLines);
}

void TSimpleImportLog::Add(const std::string& line) {
  if (buffer_.size() >= kBlockLines) Flush();
  buffer_.push_back(line);
}

void TSimpleImportLog::Flush() {
  std::string block;
  for (const std::string& line : buffer_) {
    block += line;
    block += "\r\n";
  }
  const int fd = ::open(FileSystemPath(fileName_).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) throw WriteFailure(fileName_, errno);
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0;
  std::size_t done = 0;
  int error = 0;
  while (done < block.size()) {
    const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // No half block stays behind: the lines are kept and written again,
  // whole, by the next attempt. A failing cut leaves nothing more to try.
  const bool cut = error != 0 && done > 0 && sized && ::ftruncate(fd, before.st_size) == 0;
  (void)cut;
  ::close(fd);
  if (error != 0) throw WriteFailure(fileName_, error);
  buffer_.clear();
}

}  // namespace keltrix
