/*
 * Routes debug output into a vector guarded by a mutex, from construction until the destructor
 * takes the handler away.
 */
#include "LogCapture.h"

#include "foundation/ODSLog.h"
#include "platform/os/DebugOutput.h"

namespace keltrix::test {

LogCapture::LogCapture() {
  ResetLogForTest();
  SetDebugOutputForTest([this](const std::string& line) {
    std::lock_guard guard(lock_);
    lines_.push_back(line);
  });
  InitLog(false, false);
  LogEnabled = true;
}

LogCapture::~LogCapture() {
  // The handler holds a pointer to this object, so it is removed before the vector and mutex are
  // destroyed.
  SetDebugOutputForTest({});
  ResetLogForTest();
}

std::vector<std::string> LogCapture::Raw() const {
  std::lock_guard guard(lock_);
  return lines_;
}

std::vector<std::string> LogCapture::Lines() const {
  // Only the prefix's length is used, as its text may differ from line to line; a line shorter
  // than that is kept whole.
  const std::size_t prefix = LogLinePrefix().size();
  std::vector<std::string> out;
  for (const std::string& line : Raw()) out.push_back(line.size() >= prefix ? line.substr(prefix) : line);
  return out;
}

void LogCapture::Clear() {
  std::lock_guard guard(lock_);
  lines_.clear();
}

}  // namespace keltrix::test
