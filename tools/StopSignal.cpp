#include "StopSignal.h"

#include <pthread.h>
#include <signal.h>

#include <stdexcept>

namespace keltrix::host {
namespace {

volatile sig_atomic_t gCaught = 0;

// Runs only in a thread that unblocked the signals for itself.
void Catch(int) { gCaught = 1; }

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignal::StopSignal() {
  struct sigaction action {};
  action.sa_handler = Catch;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  const sigset_t set = StopSet();
  if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0 ||
      pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
    throw std::runtime_error("cannot take over SIGINT and SIGTERM");
}

void StopSignal::Request() { gCaught = 1; }

bool StopSignal::Requested() {
  if (gCaught) return true;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1;
}

}  // namespace keltrix::host
