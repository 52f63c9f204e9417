#include "foundation/ODSLog.h"

#include <cstdio>

#include "platform/os/Clock.h"
#include "platform/text/Cp1251.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/Environment.h"
#include "platform/os/Files.h"

namespace keltrix {

bool LogEnabled = false;

namespace {

using LineWriterFn = void (*)(const std::string&);
LineWriterFn gLineWriter = nullptr;
std::string gLogFileName;

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Builds the line only when it will be written; nothing escapes.
template <typename Build>
void WriteLine(Build build) noexcept {
  if (!LogEnabled || !gLineWriter) return;
  try {
    gLineWriter(LogLinePrefix() + build());
  } catch (...) {
    // The trace never disturbs the caller.
  }
}

}  // namespace

std::string LogLinePrefix() {
  const DateTimeParts t = DecodeDateTime(Now());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d.%03d ", t.day, t.month, t.year, t.hour,
                t.minute, t.second, t.millisecond);
  return std::string(buf) + " - : ";
}

void InitLog(bool ToFile, bool InProfile) {
  if (!ToFile) {
    gLineWriter = WriteDebugLine;
    return;
  }
  // The root folder stands for the system drive's root.
  std::string folder = "/";
  const std::string profile = Utf8ToCp1251(EnvironmentValue("USERPROFILE"));
  if (InProfile && !profile.empty()) folder = profile + "/";
  const DateTimeParts t = DecodeDateTime(Now());
  gLogFileName = folder + "LW" + TwoDigits(t.month) + TwoDigits(t.day) + "-" + std::to_string(t.hour) +
                 std::to_string(t.minute) + std::to_string(t.second) + ".log";
  gLineWriter = AppendLogLine;
}

void WriteDebugLine(const std::string& Line) { OutputDebugLine(Line); }

void AppendLogLine(const std::string& Line) {
  // The trace holds document data: the file is the user's own (0600).
  AppendToFile(gLogFileName, Line + "\r\n");
}

const std::string& LogFileName() { return gLogFileName; }

void Log(const std::string& Msg) {
  WriteLine([&] { return Msg; });
}

void LogText(const std::string& Caption, const std::string& Text) {
  WriteLine([&] { return Caption + " : " + Text; });
}

void LogError(const std::string& Caption, const std::exception& E) {
  WriteLine([&] { return Caption + " exception : " + E.what(); });
}

void ResetLogForTest() {
  LogEnabled = false;
  gLineWriter = nullptr;
  gLogFileName.clear();
}

}  // namespace keltrix
