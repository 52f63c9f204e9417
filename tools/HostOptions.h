// The command line of keltrix-import: options and file names as the library
// takes them (Windows-1251). A command line that cannot be used raises
// UsageError, whose text names the argument at fault.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace keltrix::host {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Command { Import, Esoed, Help };

// Every text below is CP1251, converted from the UTF-8 command line.
struct HostOptions {
  Command command = Command::Import;
  std::string database;
  std::string person;
  std::string dest;
  std::string attachRoot;
  std::string synonyms;
  bool caches = false;
  bool useInputDate = false;
  bool close = false;
  bool endIn30Days = false;
  std::vector<std::string> files;
  // esoed: the exchange message's texts, UTF-16 as the library takes them,
  // and the file of its XML, named as given (UTF-8).
  std::u16string serviceUri, correlationId, messageDate, documentUri;
  std::string messageFile;
};

// Reads argv[1..]. Raises UsageError for an unknown option (for esoed, one
// of the import's too), a missing value, a missing --db or FILE, an empty
// file name or one holding CR or LF (a list of file names would split it),
// and a text that is not UTF-8 or holds a character Windows-1251 cannot
// write; for esoed also for a missing message option and more than one FILE.
HostOptions ParseCommandLine(const std::vector<std::string>& args);

// A UTF-8 text in CP1251; raises UsageError naming `what` and the first
// character that does not convert.
std::string ToLibraryText(const std::string& utf8, const std::string& what);

// A UTF-8 text in UTF-16, for the exchange message; raises as ToLibraryText.
std::u16string ToMessageText(const std::string& utf8, const std::string& what);

// The text of --help (UTF-8).
const char* HelpText();

}  // namespace keltrix::host
