// SIGINT and SIGTERM as a request to stop between files. Both are blocked
// in every thread (the library's included, so that none of its calls is cut
// short) and stay pending, where Requested() sees them. Construct it before
// any other thread starts, so that the threads inherit the blocked set.
#pragma once

namespace keltrix::host {

class StopSignal {
 public:
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // True once SIGINT or SIGTERM has arrived, or Request() was called.
  static bool Requested();
  // Asks for the same stop as the signals, for a reason of the host's own.
  static void Request();
};

}  // namespace keltrix::host
