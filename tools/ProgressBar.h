// One progress bar over a batch of files, drawn on standard error when it
// is a terminal (nothing otherwise): the share of the batch done, the file
// k of n and the file's own percentage.
#pragma once

#include <cstddef>
#include <string>

namespace keltrix::host {

class ProgressBar {
 public:
  explicit ProgressBar(std::size_t fileCount);
  ~ProgressBar();  // clears the bar
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // File k (from 1), named `name` (UTF-8), starts at 0%.
  void StartFile(std::size_t k, const std::string& name);
  void SetPercent(unsigned percent);
  // Takes the bar off its line so that other output can be written there,
  // and puts it back.
  void Clear();
  void Redraw() { Draw(); }
  // Shown after the percentage until the end, e.g. "stopping after this file".
  void SetNote(const std::string& note);

 private:
  void Draw();

  const bool shown_;
  const std::size_t count_;
  std::size_t file_ = 0;
  unsigned percent_ = 0;
  std::string name_;
  std::string note_;
  bool drawn_ = false;
};

}  // namespace keltrix::host
