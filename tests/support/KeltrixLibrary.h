// What a test needs to drive the library as a host does: libkeltrix.so
// loaded with dlopen and its four exports, recorders for the host's two
// callbacks, and (StderrCapture.h) a capture of standard error, where the
// library's messages go. The library is never unloaded (its engine threads
// may outlive it).
#pragma once

#include <string>
#include <vector>

#include "StderrCapture.h"
#include "keltrix.h"

namespace keltrix::test {

class KeltrixLibrary {
 public:
  // Loads the library built beside the tests; throws std::runtime_error
  // with dlerror's text when it cannot be loaded or an export is missing.
  KeltrixLibrary();

  decltype(&::InitKeltrix) InitKeltrix = nullptr;
  decltype(&::ImportFromXML) ImportFromXML = nullptr;
  decltype(&::ImportFromESOED) ImportFromESOED = nullptr;
  decltype(&::FreeImportDLL) FreeImportDLL = nullptr;

  // The library's file, e.g. ".../build/libkeltrix.so".
  static std::string Path();
};

// The host's log callback, keeping each line (CP1251) as one entry.
class HostLog {
 public:
  TImportLogEvent Event() { return {&HostLog::Add, this}; }
  std::vector<std::string> lines;
  // The lines that begin with `prefix`, each without it.
  std::vector<std::string> After(const std::string& prefix) const;

 private:
  static void Add(void* ctx, const char* line);
};

// The host's progress callback, keeping every percentage reported.
class HostProgress {
 public:
  TImportProgressEvent Event() { return {&HostProgress::Add, this}; }
  std::vector<int> reports;

 private:
  static void Add(void* ctx, unsigned char percent);
};

}  // namespace keltrix::test
