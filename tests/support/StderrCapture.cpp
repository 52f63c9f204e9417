/*
 * Points descriptor 2 at a temporary file and back again, flushing stdio at each switch so that
 * buffered text lands on the right side.
 */
#include "StderrCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace keltrix::test {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = FileDescriptor(dup(STDERR_FILENO));
  const FileDescriptor file(open(dir_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  if (!saved_.Valid() || !file.Valid()) throw std::runtime_error("cannot capture standard error");
  // Descriptor 2 is now its own reference to the file, which stays open when the local one closes.
  dup2(file.Get(), STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  dup2(saved_.Get(), STDERR_FILENO);
}

std::string StderrCapture::Text() const {
  std::fflush(stderr);
  return ReadFileBytes(dir_.File("stderr"));
}

}  // namespace keltrix::test
