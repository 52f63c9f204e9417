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

  // True once SIGINT or SIGTERM has arrived.
  static bool Requested();
};

}  // namespace keltrix::host
