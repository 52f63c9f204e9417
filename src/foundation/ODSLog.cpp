#include "foundation/ODSLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Paths.h"

namespace keltrix {

bool LogEnabled = false;

namespace {

using LineWriterFn = void (*)(const std::string&);
LineWriterFn gLineWriter = nullptr;
std::string gLogFileName;

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

void WriteLine(const std::string& line) {
  if (!LogEnabled || !gLineWriter) return;
  try {
    gLineWriter(line);
  } catch (...) {
  }
}

}  // namespace

std::string LogLinePrefix() {
  const DateTimeParts t = DecodeDateTime(Now());
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d.%03d ", t.day, t.month, t.year, t.hour,
                t.minute, t.second, t.millisecond);
  return std::string(buf) + " - : ";
}

void InitLog(bool ToFile, bool InProfile) {
  if (!ToFile) {
    gLineWriter = WriteDebugLine;
    return;
  }
  std::string folder = "/";
  const char* profile = std::getenv("USERPROFILE");
  if (InProfile && profile && *profile) folder = std::string(profile) + "/";
  const DateTimeParts t = DecodeDateTime(Now());
  gLogFileName = folder + "LW" + TwoDigits(t.month) + TwoDigits(t.day) + "-" + std::to_string(t.hour) +
                 std::to_string(t.minute) + std::to_string(t.second) + ".log";
  gLineWriter = AppendLogLine;
}

void WriteDebugLine(const std::string& Line) { OutputDebugLine(Line); }

void AppendLogLine(const std::string& Line) {
  const int fd = ::open(FileSystemPath(gLogFileName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string bytes = Line + "\r\n";
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  (void)written;
  ::close(fd);
}

const std::string& LogFileName() { return gLogFileName; }

void Log(const std::string& Msg) {
  if (LogEnabled && gLineWriter) WriteLine(LogLinePrefix() + Msg);
}

void LogText(const std::string& Caption, const std::string& Text) {
  if (LogEnabled && gLineWriter) WriteLine(LogLinePrefix() + Caption + " : " + Text);
}

void LogError(const std::string& Caption, const std::exception& E) {
  if (LogEnabled && gLineWriter) WriteLine(LogLinePrefix() + Caption + " exception : " + E.what());
}

void ResetLogForTest() {
  LogEnabled = false;
  gLineWriter = nullptr;
  gLogFileName.clear();
}

}  // namespace keltrix
