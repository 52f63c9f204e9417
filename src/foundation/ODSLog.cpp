#include "foundation/ODSLog.h"

#include "platform/os/Clock.h"
#include "platform/text/Cp1251.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/Environment.h"
#include "platform/os/Files.h"
#include "platform/text/DateFormat.h"

namespace keltrix {

bool LogEnabled = false;

namespace {

using LineWriterFn = void (*)(const std::string&);
LineWriterFn gLineWriter = nullptr;
std::string gLogFileName;

// Builds the line only when it will be read; nothing escapes.
template <typename Build>
void WriteLine(Build build) noexcept {
  try {
    if (LogRead()) gLineWriter(LogLinePrefix() + build());
  } catch (...) {
    // The trace never disturbs the caller.
  }
}

}  // namespace

bool LogRead() {
  if (!LogEnabled || !gLineWriter) return false;
  return gLineWriter != WriteDebugLine || DebugOutputOn();
}

std::string LogLinePrefix() {
  return FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", Now()) + "  - : ";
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
  gLogFileName = folder + "LW" + FormatDateTime("mmdd-hns", Now()) + ".log";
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
