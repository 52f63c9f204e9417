/*
 * Points a registry's file store at a test server by writing its address and its scrambled
 * "user@password" login.
 */
#include "FtpStoreRows.h"

#include "FtpLoginWriter.h"

namespace keltrix::test {

void UseFtpStore(const TestRegistry& registry, const FtpServer& server, const std::string& loginKey) {
  registry.SetSystemString(11, server.host() + "/");
  registry.SetSystemString(
      12, EncodeFtpLogin(server.user() + "@" + server.password(), FtpLoginScheme{loginKey, 'A', 'A', 13}));
}

}  // namespace keltrix::test
