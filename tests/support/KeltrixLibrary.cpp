/*
 * Loads the shared library at run time, fills one function pointer per export by name, and
 * collects what the host callbacks receive into vectors.
 */
#include "KeltrixLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace keltrix::test {
namespace {

template <typename Fn>
void Resolve(void* handle, const char* name, Fn& target) {
  // Fn is deduced from the member being filled, so the cast follows the declaration in keltrix.h.
  target = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!target) throw std::runtime_error(std::string("no export ") + name + " in " + KeltrixLibrary::Path());
}

}  // namespace

std::string KeltrixLibrary::Path() { return KELTRIX_LIBRARY; }

KeltrixLibrary::KeltrixLibrary() {
  // RTLD_NOW reports unresolved functions here, not at their first call. A second load in the same
  // process gets the same library, global state included.
  void* handle = dlopen(KELTRIX_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
  Resolve(handle, "InitKeltrix", InitKeltrix);
  Resolve(handle, "ImportFromXML", ImportFromXML);
  Resolve(handle, "ImportFromESOED", ImportFromESOED);
  Resolve(handle, "FreeImportDLL", FreeImportDLL);
}

// ctx is the address that Event() stored, so the recorder must neither move nor go away while
// callbacks can arrive. The text is copied.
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

}  // namespace keltrix::test
