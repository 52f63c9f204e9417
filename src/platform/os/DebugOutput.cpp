#include "platform/os/DebugOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/FileDescriptor.h"
#include "platform/os/MessageSink.h"
#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {
std::mutex gLock;
std::function<void(const std::string&)> gTestSink;
bool gFileOff = false;  // an open of the file failed once: no line goes there any more

std::string OpenFailure(int error) { return error == ENXIO ? "a FIFO that nobody reads" : std::strerror(error); }

// The file opened for one line. The open never waits: a FIFO without a
// reader would hold the import in open() for good, where not even a signal
// ends it. One that has a reader then takes its lines with blocking writes,
// as a file does. The first open that fails turns the file off, saying why
// once.
FileDescriptor OpenForLine(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd.Valid()) {
    const int error = errno;  // before the message's allocations
    gFileOff = true;
    ShowMessage(Utf8ToCp1251("debug output off: cannot open " + path + " (KELTRIX_DEBUG_OUTPUT): " +
                             OpenFailure(error)));
    return fd;
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void OutputDebugLine(const std::string& line) {
  try {
    std::lock_guard lock(gLock);
    if (gTestSink) {
      gTestSink(line);
      return;
    }
    const char* target = std::getenv("KELTRIX_DEBUG_OUTPUT");
    if (!target || !*target) return;
    const std::string text = Cp1251ToUtf8(line) + "\n";
    if (std::string(target) == "-") {
      std::fwrite(text.data(), 1, text.size(), stderr);
      return;
    }
    if (gFileOff) return;
    const FileDescriptor file = OpenForLine(target);
    if (file.Valid()) WriteAll(file.Get(), text);
  } catch (...) {
    // Tracing never disturbs the caller.
  }
}

bool DebugOutputOn() {
  std::lock_guard lock(gLock);
  if (gTestSink) return true;
  const char* target = std::getenv("KELTRIX_DEBUG_OUTPUT");
  return target && *target;
}

void SetDebugOutputForTest(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(gLock);
  gTestSink = std::move(sink);
}

}  // namespace keltrix
