// The import benchmark with its registries on a private Firebird server on
// 127.0.0.1 (the tests' fixture): the same batch imported through the
// server, as the importing hosts of users do, beside the same calls
// replayed by the bare loop through the server. It runs import_bench with
// the server's connection strings in place of the registry files and
// prints what that prints, its result lines named after this benchmark.
// Usage: import-server_bench IMPORT_BENCH
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DbLoginWriter.h"
#include "FirebirdServer.h"
#include "TempDir.h"
#include "TestRegistry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: import-server_bench IMPORT_BENCH\n");
    return 2;
  }
  using namespace keltrix::test;
  try {
    FirebirdServer server;
    const TestRegistry small, recorded, peer;
    TempDir work;
    // The import logs in with the settings file, as a host does; the bare
    // loop attaches without a login, so the client library takes the one
    // of ISC_USER and ISC_PASSWORD.
    WriteLoginSettings(work.File("keltrix.conf"), server.clerk().user, server.clerk().password);
    setenv("KELTRIX_SETTINGS", work.File("keltrix.conf").c_str(), 1);
    setenv("KELTRIX_LOG_DIR", work.path().c_str(), 1);
    setenv("ISC_USER", server.clerk().user.c_str(), 1);
    setenv("ISC_PASSWORD", server.clerk().password.c_str(), 1);

    std::string output;
    const int status = RunProgram({argv[1], work.path(), server.ConnectionTo(small.path()), server.Database(),
                                   server.ConnectionTo(recorded.path()), server.ConnectionTo(peer.path())},
                                  output);
    if (status != 0 || output.find("\nimport ratio=") == std::string::npos) {
      std::fprintf(stderr, "%s\nimport-server_bench: import_bench failed (status %d)\n", output.c_str(), status);
      return 1;
    }
    // "import ratio=" becomes "import-server ratio=", and so for the growth.
    const std::string name = "\nimport";
    for (const char* line : {"\nimport ratio=", "\nimport growth="}) {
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
