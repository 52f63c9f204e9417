// The library loaded, set up with a file store on the test FTP server and
// unloaded again, thirty times: what it allocated for its process-wide FTP
// values goes with it each time.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FtpServer.h"
#include "FtpStoreRows.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "keltrix.h"

namespace {
// Bytes of operator new in use. The library loaded with dlopen takes its
// operator new from this program, so its allocations count here too.
std::atomic<long long> gLiveBytes{0};
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  gLiveBytes += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gLiveBytes -= static_cast<long long>(malloc_usable_size(p));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
  std::free(p);  // allocated by the operator new above
#pragma GCC diagnostic pop
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace keltrix {
namespace {

TEST(FtpValuesUnload, LoadingAndUnloadingTheLibraryLeavesNothingOfItBehind) {
  const std::string key = "KQZXWVUTSRPON";
  test::TempDir files;
  const std::string conf = files.File("keltrix.conf");
  test::WriteFileBytes(conf, "ftp_login_key=" + key + "\n");
  chmod(conf.c_str(), 0600);
  ::setenv("KELTRIX_SETTINGS", conf.c_str(), 1);
  ::setenv("KELTRIX_LOG_DIR", files.path().c_str(), 1);
  test::FtpServer server;
  test::TestRegistry registry;
  test::UseFtpStore(registry, server, key);
  const auto cycle = [&] {
    void* lib = dlopen(KELTRIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const auto init = reinterpret_cast<decltype(&::InitKeltrix)>(dlsym(lib, "InitKeltrix"));
    const auto release = reinterpret_cast<decltype(&::FreeImportDLL)>(dlsym(lib, "FreeImportDLL"));
    ASSERT_EQ(init(0, registry.path().c_str(), "", "", "", "", "", 0, 0, 0, 0, {}, {}), 1);
    release();
    ASSERT_EQ(dlclose(lib), 0);
  };
  cycle();  // what the client library and the engine keep for the process
  const long long before = gLiveBytes;
  for (int i = 0; i < 30; ++i) cycle();
  EXPECT_EQ(gLiveBytes - before, 0);
}

}  // namespace
}  // namespace keltrix
