// A registry's file store named for a test FTP server: the rows of
// system_strings that the library reads when it connects its store.
#pragma once

#include <string>

#include "FtpServer.h"
#include "TestRegistry.h"

namespace keltrix::test {

// Row 11 of REGISTRY names SERVER as the store's location, and row 12
// holds SERVER's user and password scrambled with LOGINKEY (the setting
// ftp_login_key of the test).
void UseFtpStore(const TestRegistry& registry, const FtpServer& server, const std::string& loginKey);

}  // namespace keltrix::test
