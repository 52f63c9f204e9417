// The debug log: a process-wide trace of one-line texts for developers.
// No levels, no buffering: each line goes to the chosen writer at once, and
// only after the log is switched on (LogEnabled) and a writer is chosen.
// Only the host's calling thread writes lines.
#pragma once

#include <exception>
#include <string>

namespace keltrix {

// False at load; set by the library's set-up, never set back.
extern bool LogEnabled;

// Chooses the line writer. ToFile false: the debugger output (WriteDebugLine).
// ToFile true: AppendLogLine into folder + "LW" + "mmdd-hns" of now + ".log",
// folder being $USERPROFILE when InProfile and it is set, else the root
// folder. The last call wins.
void InitLog(bool ToFile, bool InProfile);

// Hands the line to the debugger output.
void WriteDebugLine(const std::string& Line);
// Appends the line and CR LF to LogFileName(), opening and closing the file
// for each line (made with mode 0600, as the lines carry document data; a
// symlink is not followed); a file that cannot be opened loses the line
// silently.
void AppendLogLine(const std::string& Line);
const std::string& LogFileName();

// prefix + Msg; prefix + Caption + " : " + Text;
// prefix + Caption + " exception : " + E.what(). None of them throws.
void Log(const std::string& Msg);
void LogText(const std::string& Caption, const std::string& Text);
void LogError(const std::string& Caption, const std::exception& E);

// The prefix of a line: "dd.mm.yyyy hh:nn:ss.zzz  - : " for the local time now.
std::string LogLinePrefix();

// True when a line written now is read: the log is on and its writer goes
// somewhere (a file, or a debugger output that is on). Callers skip
// building costly texts for their lines otherwise.
bool LogRead();

// Tests: back to the state at load (off, no writer, no file name).
void ResetLogForTest();

}  // namespace keltrix
