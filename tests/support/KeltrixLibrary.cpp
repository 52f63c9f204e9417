#include "KeltrixLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace keltrix::test {
namespace {

template <typename Fn>
void Resolve(void* handle, const char* name, Fn& target) {
  target = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!target) throw std::runtime_error(std::string("no export ") + name + " in " + KeltrixLibrary::Path());
}

}  // namespace

std::string KeltrixLibrary::Path() { return KELTRIX_LIBRARY; }

KeltrixLibrary::KeltrixLibrary() {
  void* handle = dlopen(KELTRIX_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
  Resolve(handle, "InitKeltrix", InitKeltrix);
  Resolve(handle, "ImportFromXML", ImportFromXML);
  Resolve(handle, "ImportFromESOED", ImportFromESOED);
  Resolve(handle, "FreeImportDLL", FreeImportDLL);
}

void HostLog::Add(void* ctx, const char* line) { static_cast<HostLog*>(ctx)->lines.emplace_back(line); }

std::vector<std::string> HostLog::After(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

void HostProgress::Add(void* ctx, unsigned char percent) {
  static_cast<HostProgress*>(ctx)->reports.push_back(percent);
}

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = FileDescriptor(dup(STDERR_FILENO));
  const FileDescriptor file(open(dir_.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
  if (!saved_.Valid() || !file.Valid()) throw std::runtime_error("cannot capture standard error");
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
