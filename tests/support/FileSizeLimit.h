// Caps the size of files this process may write, for as long as the object
// lives: a write that crosses the cap is cut short, the next one fails with
// EFBIG (SIGXFSZ is ignored meanwhile). The earlier limit and signal
// handling come back when the object goes.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>

namespace keltrix::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::int64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit capped = old_;
    capped.rlim_cur = static_cast<rlim_t>(bytes);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &capped);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace keltrix::test
