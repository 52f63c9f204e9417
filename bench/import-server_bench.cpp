// The import benchmark with its registries on a private Firebird server on
// 127.0.0.1 (the tests' fixture): the same batch imported through the
// server, as the importing hosts of users do, beside the same calls
// replayed by the bare loop through the server. It runs import_bench with
// the server's connection strings in place of the registry files and
// prints what that prints, its result lines named after this benchmark.
// Usage: import-server_bench IMPORT_BENCH [ROUNDS] (3 rounds when not given)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DbLoginWriter.h"
#include "FirebirdServer.h"
#include "TempDir.h"
#include "TestRegistry.h"

int main(int argc, char** argv) {
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 3;
  if (argc < 2 || argc > 3 || rounds < 3) {
    std::fprintf(stderr, "usage: import-server_bench IMPORT_BENCH [ROUNDS of at least 3]\n");
    return 2;
  }
  using namespace keltrix::test;
  try {
    FirebirdServer server;
    // The recorded import's registry, then the first file's, ours and the
    // peer's of each round.
    std::vector<std::unique_ptr<TestRegistry>> registries;
    for (int i = 0; i < 1 + 3 * rounds; ++i) registries.push_back(std::make_unique<TestRegistry>());
    TempDir work;
    // The import logs in with the settings file, as a host does; the bare
    // loop attaches without a login, so the client library takes the one
    // of ISC_USER and ISC_PASSWORD.
    WriteLoginSettings(work.File("keltrix.conf"), server.clerk().user, server.clerk().password);
    setenv("KELTRIX_SETTINGS", work.File("keltrix.conf").c_str(), 1);
    setenv("KELTRIX_LOG_DIR", work.path().c_str(), 1);
    setenv("ISC_USER", server.clerk().user.c_str(), 1);
    setenv("ISC_PASSWORD", server.clerk().password.c_str(), 1);

    std::vector<std::string> command = {argv[1], work.path()};
    for (const auto& registry : registries) command.push_back(server.ConnectionTo(registry->path()));
    std::string output;
    const int status = RunProgram(command, output);
    if (status != 0 || output.find("\nimport ratio=") == std::string::npos) {
      std::fprintf(stderr, "%s\nimport-server_bench: import_bench failed (status %d)\n", output.c_str(), status);
      return 1;
    }
    // "import ratio=" becomes "import-server ratio=", and so for the growth
    // and the calls.
    const std::string name = "\nimport";
    for (const char* line : {"\nimport ratio=", "\nimport growth=", "\nimport calls/doc="}) {
      const std::size_t at = output.find(line);
      if (at != std::string::npos) output.insert(at + name.size(), "-server");
    }
    std::fputs(output.c_str(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import-server_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
