// A private Firebird server for one test, with a sample registry on it:
// /usr/sbin/firebird of the package firebird3.0-server, run from a root
// folder of its own (configuration, security database, lock files) and
// listening on 127.0.0.1 on a free port. The system's service is never used.
// Its security database holds SYSDBA and one ordinary user, each with a
// password; the registry is created by SYSDBA and imported into by the
// ordinary user (every object is granted to PUBLIC). The server is stopped
// by its pid and everything removed when the object goes away; should the
// test process die first, the server dies with it.
#pragma once

#include <sys/types.h>

#include <string>

#include "TempDir.h"
#include "TestRegistry.h"

namespace keltrix::test {

struct FirebirdLogin {
  std::string user;
  std::string password;
};

class FirebirdServer {
 public:
  // Creates the root folder, the security database and the registry, then
  // starts the server. Throws std::runtime_error with the server's or the
  // tool's output when something cannot be made or started.
  FirebirdServer();
  ~FirebirdServer();
  FirebirdServer(const FirebirdServer&) = delete;
  FirebirdServer& operator=(const FirebirdServer&) = delete;

  // The registry's connection string, "127.0.0.1/PORT:PATH".
  std::string Database() const { return ConnectionTo(registry_.path()); }
  // The connection string of another database file on this server.
  std::string ConnectionTo(const std::string& path) const;
  int port() const { return port_; }
  // The ordinary user and SYSDBA, with their passwords.
  const FirebirdLogin& clerk() const { return clerk_; }
  const FirebirdLogin& sysdba() const { return sysdba_; }
  // The registry; its helpers run through the server as SYSDBA, so they
  // work only while the server runs.
  const TestRegistry& registry() const { return registry_; }

  // Stops the server as an administrator would (SIGTERM) and waits for it
  // to exit; its clients' connections break. Nothing happens when it is not
  // running.
  void Stop();
  // Starts it again, on a free port that may differ from the last one.
  void Start();
  bool Running() const { return pid_ > 0; }

 private:
  // One try at starting the server on `port`: true once it listens there,
  // false when another process holds the port (the server is stopped
  // again); throws when the server exits or never listens.
  bool TryStart(int port);
  void WriteConfiguration(int port) const;
  std::string ServerOutput() const;

  TempDir dir_;
  std::string root_;  // the real path of dir_, which the server is given
  TestRegistry registry_;
  const FirebirdLogin sysdba_{"SYSDBA", "Sys-pw4K9"};
  const FirebirdLogin clerk_{"CLERK", "Clerk-pw7Q"};
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace keltrix::test
