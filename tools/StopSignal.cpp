#include "StopSignal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace keltrix::host {
namespace {

std::atomic<bool> gRequested{false};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void Write(const char* text) {
  for (std::size_t done = 0, size = std::strlen(text); done < size;) {
    const ssize_t n = write(STDERR_FILENO, text + done, size - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Signals taken one by one, so that two of them never merge into one
// pending signal while the library holds the main thread in a long wait.
// The second ends the process where it stands: what the registry has
// committed stays (every document whole but the one in flight), and the
// import log, written after each file, lacks only the file in hand.
[[noreturn]] void TakeSignals(sigset_t set) {
  for (int taken = 0;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (++taken == 1) {
      gRequested = true;
      continue;
    }
    if (isatty(STDERR_FILENO) == 1) Write("\r\x1b[K");  // off the progress bar's line
    Write("keltrix-import: a second signal: stopped at once; the file being imported was not finished "
          "and the import log lacks it\n");
    _exit(1);
  }
}

}  // namespace

StopSignal::StopSignal() {
  const sigset_t set = StopSet();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) throw std::runtime_error("cannot take over SIGINT and SIGTERM");
  std::thread(TakeSignals, set).detach();
}

void StopSignal::Request() { gRequested = true; }

bool StopSignal::Requested() { return gRequested; }

}  // namespace keltrix::host
