// keltrix-import with KELTRIX_DEBUG_OUTPUT naming a FIFO: one without a
// reader turns the debug output off, once and saying so, instead of holding
// the import in open() for good; one with a reader gets every line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostProgram.h"
#include "TestRegistry.h"
#include "platform/os/FileDescriptor.h"

namespace keltrix {
namespace {

class HostDebugOutput : public test::HostFixture {
 protected:
  ~HostDebugOutput() override { ::unsetenv("KELTRIX_DEBUG_OUTPUT"); }

  std::string MakeFifo() const {
    const std::string fifo = dir.File("debug.fifo");
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
  }
  // keltrix-import of COUNT documents into a fresh registry, started with
  // its debug output going to TARGET.
  std::unique_ptr<test::HostProcess> StartImport(const std::string& target, int count) {
    registries.push_back(std::make_unique<test::TestRegistry>());
    ::setenv("KELTRIX_DEBUG_OUTPUT", target.c_str(), 1);
    return std::make_unique<test::HostProcess>(
        std::vector<std::string>{"--db", registries.back()->path(), Batch("batch.xml", 1, count)}, dir.File("stderr"));
  }
  // The host's exit status once it has ended; -1 when it had to be killed
  // after 30 s, or did not exit normally.
  static int Status(test::HostProcess& host) {
    const bool ended = host.WaitWithin(std::chrono::seconds(30));
    host.ReadToEnd();
    const int status = host.Wait();
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Errors() const { return test::ReadFileBytes(dir.File("stderr")); }

  std::vector<std::unique_ptr<test::TestRegistry>> registries;
};

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(HostDebugOutput, FifoWithoutAReaderTurnsItOffOnceAndTheImportGoesOn) {
  const std::string fifo = MakeFifo();
  auto host = StartImport(fifo, 3);
  EXPECT_EQ(Status(*host), 0) << Errors();
  EXPECT_EQ(Errors(), "keltrix: debug output off: cannot open " + fifo +
                          " (KELTRIX_DEBUG_OUTPUT): a FIFO that nobody reads\n");
  EXPECT_EQ(registries.back()->Value("SELECT COUNT(*) FROM documents"), "3");
}

// The FIFO holds one page, which the import's lines fill many times over,
// and is read only after a while, so the host has to wait for its reader;
// no line may be lost meanwhile. A regular file gives the count of lines
// that the same import writes.
TEST_F(HostDebugOutput, FifoWithAReaderGetsEveryLine) {
  auto toFile = StartImport(dir.File("debug.log"), 30);
  ASSERT_EQ(Status(*toFile), 0) << Errors();
  const std::size_t expected = Lines(test::ReadFileBytes(dir.File("debug.log")));
  ASSERT_GT(test::ReadFileBytes(dir.File("debug.log")).size(), 4 * 4096u);

  const std::string fifo = MakeFifo();
  const FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader.Valid());
  ASSERT_GE(fcntl(reader.Get(), F_SETPIPE_SZ, 4096), 0);
  auto toFifo = StartImport(fifo, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string lines;
  const auto drain = [&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader.Get(), buffer, sizeof buffer)) > 0;)
      lines.append(buffer, static_cast<std::size_t>(n));
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!toFifo->Ended() && std::chrono::steady_clock::now() < end) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  drain();
  EXPECT_EQ(Status(*toFifo), 0) << Errors();
  EXPECT_EQ(Lines(lines), expected) << lines;
  EXPECT_EQ(Errors().find("debug output off"), std::string::npos) << Errors();
}

}  // namespace
}  // namespace keltrix
