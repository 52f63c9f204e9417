#include "platform/os/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {
std::mutex gLock;
std::function<void(const std::string&)> gTestSink;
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
    if (std::FILE* f = std::fopen(target, "ab")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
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
