/*
 * Passes a message to the test sink or, without one, to standard error, with one lock keeping
 * messages and sink changes apart. The window handle is atomic and needs no lock.
 */
#include "platform/os/MessageSink.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {
std::mutex gLock;
std::function<void(const std::string&)> gTestSink;
std::atomic<std::uintptr_t> gAppHandle{0};
}  // namespace

void ShowMessage(const std::string& text) {
  try {
    // Held while the sink runs, so a sink must not call ShowMessage or SetMessageSinkForTest
    // itself.
    std::lock_guard lock(gLock);
    if (gTestSink) {
      gTestSink(text);
      return;
    }
    const std::string line = "keltrix: " + Cp1251ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
  }
}

void SetAppHandle(std::uintptr_t handle) { gAppHandle = handle; }
std::uintptr_t AppHandle() { return gAppHandle; }

void SetMessageSinkForTest(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(gLock);
  gTestSink = std::move(sink);
}

}  // namespace keltrix
