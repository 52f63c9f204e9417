// FTP time limits for tests of the file store, and a wait for the
// directory-test workers that a test abandoned.
#pragma once

#include <chrono>
#include <thread>

#include "storage/FTP_Access.h"

namespace keltrix::test {

// Short limits, so that only the test that needs them waits the real ones.
inline TFtpTimeLimits QuickFtpLimits() {
  TFtpTimeLimits l;
  l.ConnectMs = 2000;
  l.LoginMs = 2000;
  l.CommandMs = 2000;
  l.UploadRepliesMs = 4000;
  l.TransferIdleMs = 2000;
  l.DirTestReplyMs = 1000;
  l.DirTestWaitMs = 4000;
  return l;
}

// True once no directory-test worker runs, looked at every 20 ms; false when
// some still run after `limit`.
inline bool DirTestWorkersEndWithin(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (RunningDirTestWorkers() > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return RunningDirTestWorkers() == 0;
}

}  // namespace keltrix::test
