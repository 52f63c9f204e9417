// A test FTP server on 127.0.0.1: tests/ftp_server.py (pyftpdlib) started on
// a free port with its own home folder, stopped and removed when the object
// goes away. Switches make it answer as other or broken servers do, and a
// pause makes it a server that has stopped answering.
#pragma once

#include <sys/types.h>

#include <string>

#include "TempDir.h"

namespace keltrix::test {

struct FtpServerOptions {
  bool refuseSize = false;   // SIZE answered 502
  bool refusePort = false;   // PORT answered 500, so only passive works
  std::string mkdReply;      // the reply to a failed MKD, when not empty
  bool dropAtQuit = false;   // QUIT closes the connection without a reply
  bool loseHalfOnce = false; // the first SIZE of an existing file halves it first
  bool sizeBusyOnce = false; // the first SIZE of an existing file is answered 451
  std::string sizeOfExisting;  // every SIZE of an existing file is answered this, when not empty
  double replyDelay = 0;     // seconds each reply is sent late
  bool refuseAppendExisting = false;  // APPE to an existing file answered 451, as proftpd does
  bool refuseDele = false;   // DELE answered 550
  bool silent = false;       // accepts connections and never greets
  std::string user = "keltrix";         // the one user name it accepts
  std::string password = "pw-Secret7";  // and its password
};

class FtpServer {
 public:
  explicit FtpServer(FtpServerOptions options = {});
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:" + port, the host part of a storage location.
  std::string host() const;
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // The server's home folder on disk; a file name given as CP1251 bytes
  // is found there under the same bytes.
  const std::string& root() const { return home_.path(); }
  // root() + "/" + relative path (raw bytes).
  std::string OnDisk(const std::string& relative) const { return home_.File(relative); }

  // Stops the server's process (SIGSTOP): connections are still taken by
  // the system, and never answered. Resume (SIGCONT) lets it serve them;
  // so does the destructor, to end it.
  void Pause();
  void Resume();
  // The connections the server has taken so far (those that arrived while
  // it was paused count once it has served them after Resume).
  int Connections() const;

 private:
  TempDir home_;
  TempDir state_;  // outside the home folder: the connection log
  std::string user_;
  std::string password_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace keltrix::test
