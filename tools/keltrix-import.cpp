// keltrix-import: runs an import from the shell through the library's four
// exports, or one exchange message through ImportFromESOED. See HelpText()
// for the command line; exit status 0 imported, 1 failed or stopped, 2
// usage error.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostOptions.h"
#include "ProgressBar.h"
#include "StopSignal.h"
#include "keltrix.h"
#include "platform/text/Cp1251.h"

namespace keltrix::host {
namespace {

constexpr int kImported = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void Complain(const std::string& text) { std::fprintf(stderr, "keltrix-import: %s\n", text.c_str()); }

// FreeImportDLL on every way out once InitKeltrix was called: it commits,
// closes the registry and writes the import log.
struct LibrarySession {
  LibrarySession() = default;
  ~LibrarySession() { FreeImportDLL(); }
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;
};

// The callbacks' context is the progress bar (none for an exchange
// message), which gives way to each line.
void PrintLogLine(void* ctx, const char* line) {
  auto* bar = static_cast<ProgressBar*>(ctx);
  if (bar) bar->Clear();
  const std::string text = Cp1251ToUtf8(line ? line : "") + "\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written && errno == EPIPE) {
    // The log has no reader any more (keltrix-import ... | head): the batch
    // stops after this file, as it does on SIGTERM.
    if (!StopSignal::Requested()) Complain("standard output has no reader any more; stopping after this file");
    StopSignal::Request();
  }
  if (bar) bar->Redraw();
}

void ShowProgress(void* ctx, unsigned char percent) {
  auto* bar = static_cast<ProgressBar*>(ctx);
  if (StopSignal::Requested()) bar->SetNote("stopping after this file");
  bar->SetPercent(percent);
}

int RunImport(const HostOptions& o, const std::vector<std::string>& shownNames) {
  ProgressBar bar(o.files.size());  // outlives the session: FreeImportDLL may still log
  LibrarySession session;
  const bool ready = InitKeltrix(0, o.database.c_str(), "", o.synonyms.c_str(), o.person.c_str(),
                                 o.attachRoot.c_str(), o.dest.c_str(), o.useInputDate, o.close, o.caches,
                                 o.endIn30Days, TImportLogEvent{PrintLogLine, &bar},
                                 TImportProgressEvent{ShowProgress, &bar});
  if (!ready) {
    Complain("the registry could not be set up for the import (see the messages above)");
    return kFailed;
  }
  for (std::size_t k = 0; k < o.files.size(); ++k) {
    if (StopSignal::Requested()) {
      bar.Clear();
      Complain("stopped after " + std::to_string(k) + " of " + std::to_string(o.files.size()) +
               " files; " + shownNames[k] + " and the files after it were not imported");
      return kFailed;
    }
    bar.StartFile(k + 1, shownNames[k]);
    if (!ImportFromXML(o.files[k].c_str())) {
      bar.Clear();
      const bool later = k + 1 < o.files.size();
      Complain("the import failed in " + shownNames[k] + (later ? "; later files were not imported" : ""));
      return kFailed;
    }
  }
  return kImported;
}

const uint16_t* MessageText(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.c_str()); }

// One exchange message: FILE's bytes go to the library as they are.
int RunEsoed(const HostOptions& o) {
  std::ifstream in(o.messageFile, std::ios::binary);
  if (!in.is_open()) {
    Complain("esoed: cannot open " + o.messageFile + ": " + std::strerror(errno));
    return kFailed;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(o.messageFile, error)) {
    Complain("esoed: " + o.messageFile + " is not a file");
    return kFailed;
  }
  const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    Complain("esoed: cannot read " + o.messageFile);
    return kFailed;
  }
  if (xml.find('\0') != std::string::npos) {
    Complain("esoed: " + o.messageFile + " holds a NUL byte, which no XML text holds");
    return kFailed;
  }
  const TESOEDMessage message{MessageText(o.messageDate), MessageText(o.serviceUri), MessageText(o.correlationId),
                              MessageText(o.documentUri)};
  const std::int32_t id =
      ImportFromESOED(xml.c_str(), o.database.c_str(), &message, TImportLogEvent{PrintLogLine, nullptr});
  if (id <= 0) {
    Complain("esoed: no document of " + o.messageFile + " was registered (see the log above)");
    return kFailed;
  }
  std::printf("%d\n", static_cast<int>(id));
  return kImported;
}

int Main(int argc, char** argv) {
  // A reader of the output that goes away must not end the process in the
  // middle of an import: the writes fail instead (see PrintLogLine).
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  HostOptions options;
  try {
    options = ParseCommandLine(args);
  } catch (const UsageError& e) {
    Complain(std::string(e.what()) + " (keltrix-import --help lists the options)");
    return kUsage;
  }
  switch (options.command) {
    case Command::Help:
      std::fputs(HelpText(), stdout);
      return kImported;
    case Command::Esoed:
      return RunEsoed(options);
    case Command::Import:
      break;
  }
  std::vector<std::string> shownNames;
  for (const std::string& file : options.files) shownNames.push_back(Cp1251ToUtf8(file));
  StopSignal stop;
  return RunImport(options, shownNames);
}

}  // namespace
}  // namespace keltrix::host

int main(int argc, char** argv) {
  // The client library reads the registry's path in the process's character
  // set, and a program starts in the "C" locale whatever its environment
  // names. The host's texts are UTF-8, so its character set is UTF-8 too.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
  try {
    return keltrix::host::Main(argc, argv);
  } catch (const std::exception& e) {
    keltrix::host::Complain(e.what());
    return keltrix::host::kFailed;
  }
}
