// keltrix-import: runs an import from the shell through the library's four
// exports, or one exchange message through ImportFromESOED. See HelpText()
// for the command line; exit status 0 imported, 1 failed or stopped, 2
// usage error, 3 imported but attachments were not stored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "HostOptions.h"
#include "ProgressBar.h"
#include "StopSignal.h"
#include "keltrix.h"
#include "platform/os/FileDescriptor.h"
#include "platform/text/Cp1251.h"

namespace keltrix::host {
namespace {

constexpr int kImported = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNotStored = 3;

// The library's log line for each attachment whose local file exists but
// was not stored.
constexpr std::string_view kNotStoredLine = "Attachment not stored: ";

void Complain(const std::string& text) { std::fprintf(stderr, "keltrix-import: %s\n", text.c_str()); }

// FreeImportDLL on every way out once InitKeltrix was called: it commits,
// closes the registry and writes the import log.
struct LibrarySession {
  LibrarySession() = default;
  ~LibrarySession() { FreeImportDLL(); }
  LibrarySession(const LibrarySession&) = delete;
  LibrarySession& operator=(const LibrarySession&) = delete;
};

// The log callback's context: the progress bar, which gives way to each
// line (none for an exchange message), and the count of the attachments
// that the log says were not stored.
struct LogSink {
  ProgressBar* bar = nullptr;
  std::size_t notStored = 0;
};

void PrintLogLine(void* ctx, const char* line) {
  LogSink& sink = *static_cast<LogSink*>(ctx);
  const std::string_view cp1251 = line ? line : "";
  if (cp1251.starts_with(kNotStoredLine)) ++sink.notStored;
  if (sink.bar) sink.bar->Clear();
  const std::string text = Cp1251ToUtf8(cp1251) + "\n";
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written && errno == EPIPE) {
    // The log has no reader any more (keltrix-import ... | head): the batch
    // stops after this file, as it does on SIGTERM.
    if (!StopSignal::Requested()) Complain("standard output has no reader any more; stopping after this file");
    StopSignal::Request();
  }
  if (sink.bar) sink.bar->Redraw();
}

void ShowProgress(void* ctx, unsigned char percent) {
  auto* bar = static_cast<ProgressBar*>(ctx);
  if (StopSignal::Requested()) bar->SetNote("stopping after this file");
  bar->SetPercent(percent);
}

// The import from InitKeltrix to FreeImportDLL, which has run when it
// returns; 0 when every file was imported, else 1.
int ImportWithLibrary(const HostOptions& o, const std::vector<std::string>& shownNames, ProgressBar& bar,
                      LogSink& log) {
  LibrarySession session;
  const bool ready = InitKeltrix(0, o.database.c_str(), "", o.synonyms.c_str(), o.person.c_str(),
                                 o.attachRoot.c_str(), o.dest.c_str(), o.useInputDate, o.close, o.caches,
                                 o.endIn30Days, TImportLogEvent{PrintLogLine, &log},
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

// The batch's status: ImportWithLibrary's, or 3 in place of a 0 when
// attachments were not stored. Their count is the last line on standard
// error, whatever the status.
int RunImport(const HostOptions& o, const std::vector<std::string>& shownNames) {
  ProgressBar bar(o.files.size());  // outlives the session: FreeImportDLL may still log
  LogSink log{&bar};
  const int status = ImportWithLibrary(o, shownNames, bar, log);
  if (log.notStored == 0) return status;
  bar.Clear();
  Complain(std::to_string(log.notStored) + " attachments not stored; the log names each one");
  return status == kImported ? kNotStored : status;
}

const uint16_t* MessageText(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.c_str()); }

// What stands at a name that is no regular file, as a message names it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// The bytes of the file NAME; raises std::runtime_error naming it and the
// fault. The open does not wait, and only then is the file looked at: a
// FIFO that nobody writes would hold a waiting open for good.
std::string ReadRegularFile(const std::string& name) {
  const FileDescriptor fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) throw std::runtime_error("cannot open " + name + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(name + " is not a file but " + KindOf(st.st_mode));
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

// One exchange message: FILE's bytes go to the library as they are.
int RunEsoed(const HostOptions& o) {
  std::string xml;
  try {
    xml = ReadRegularFile(o.messageFile);
  } catch (const std::runtime_error& e) {
    Complain(std::string("esoed: ") + e.what());
    return kFailed;
  }
  if (xml.find('\0') != std::string::npos) {
    Complain("esoed: " + o.messageFile + " holds a NUL byte, which no XML text holds");
    return kFailed;
  }
  const TESOEDMessage message{MessageText(o.messageDate), MessageText(o.serviceUri), MessageText(o.correlationId),
                              MessageText(o.documentUri)};
  LogSink log;
  const std::int32_t id =
      ImportFromESOED(xml.c_str(), o.database.c_str(), &message, TImportLogEvent{PrintLogLine, &log});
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
