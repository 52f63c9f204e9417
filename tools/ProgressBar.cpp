/*
 * Keeps the state of a batch and repaints one terminal line from it. StartFile, SetPercent and
 * SetNote store a value and call Draw, which paints nothing until a first file has started. Clear
 * wipes the line but keeps the state, so Draw can restore it.
 */
#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace keltrix::host {
namespace {

constexpr int kWidth = 30;

std::size_t TerminalColumns() {
  winsize size{};
  // A terminal may report zero columns; the result stays at least 1, so Draw can subtract 1.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

// At most `columns` characters of a UTF-8 text, cut between characters; a
// line longer than the terminal would wrap, and "\r" would not reach back.
std::string Fit(const std::string& text, std::size_t columns) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes belong to a character already counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == columns) return text.substr(0, i);
  }
  return text;
}

}  // namespace

ProgressBar::ProgressBar(std::size_t fileCount) : shown_(isatty(STDERR_FILENO) == 1), count_(fileCount) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::StartFile(std::size_t k, const std::string& name) {
  file_ = k;
  name_ = name;
  percent_ = 0;
  Draw();
}

void ProgressBar::SetPercent(unsigned percent) {
  percent_ = percent > 100 ? 100 : percent;
  Draw();
}

void ProgressBar::SetNote(const std::string& note) {
  note_ = note;
  Draw();
}

void ProgressBar::Clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

void ProgressBar::Draw() {
  if (!shown_ || count_ == 0 || file_ == 0) return;
  // File 2 of 4 at 50% gives (1 + 0.5) / 4 = 0.375, so 11 of 30 marks.
  const double done = (static_cast<double>(file_ - 1) + percent_ / 100.0) / static_cast<double>(count_);
  const int filled = static_cast<int>(done * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  char head[128];
  std::snprintf(head, sizeof head, "[%s] file %zu of %zu %3u%% ", bar.c_str(), file_, count_, percent_);
  std::string line = head + name_;
  if (!note_.empty()) line += " - " + note_;
  // Escape codes are added after the cut; the last one erases leftovers of a longer line.
  std::fprintf(stderr, "\r%s\x1b[K", Fit(line, TerminalColumns() - 1).c_str());
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace keltrix::host
