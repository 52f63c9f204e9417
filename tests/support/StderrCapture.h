// Standard error sent to a file of its own while a capture lives, so that a
// test can read what the process wrote there (the library's messages, or
// anything a component prints behind its back).
#pragma once

#include <string>

#include "TempDir.h"
#include "platform/os/FileDescriptor.h"

namespace keltrix::test {

class StderrCapture {
 public:
  // Throws std::runtime_error when standard error cannot be redirected.
  StderrCapture();
  // Puts the earlier standard error back.
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // What was written since the capture began, as the bytes stand.
  std::string Text() const;

 private:
  TempDir dir_;
  FileDescriptor saved_;  // the standard error before, put back by the destructor
};

}  // namespace keltrix::test
