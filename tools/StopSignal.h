// SIGINT and SIGTERM as a request to stop. Both are blocked in every thread
// (the library's included, so that none of its calls is cut short) and
// taken by a thread of their own as they arrive: the first asks for a stop
// between files (Requested()); the second, of either kind, writes one line
// to standard error and ends the process at once with status 1, without
// releasing the library. Construct it before any other thread starts, so
// that the threads inherit the blocked set; the signal thread lives until
// the process ends.
#pragma once

namespace keltrix::host {

class StopSignal {
 public:
  // Raises std::runtime_error when the signals cannot be taken over.
  StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // True once SIGINT or SIGTERM has arrived, or Request() was called.
  static bool Requested();
  // Asks for the same stop as the first signal, for a reason of the host's
  // own; it does not count as a signal.
  static void Request();
};

}  // namespace keltrix::host
