// Switches the debug log on for one test and keeps its lines instead of
// writing them out; the log goes back to its state at load when the object
// goes away. Lines may arrive from other threads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace keltrix::test {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines as written, time-stamp prefix included.
  std::vector<std::string> Raw() const;
  // The lines without their time-stamp prefix.
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace keltrix::test
