// FTP access of the file store: the FTP settings of one store and the
// routines that use them. Every routine opens a connection of its own and
// closes it before it returns; no connection outlives a call.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/net/FtpClient.h"

namespace keltrix {

// Time limits and attempts; the defaults are the production values. Tests
// shorten them so that only one test waits the full directory-test time.
// Each limit bounds a whole call, not only one reply.
struct TFtpTimeLimits {
  int ConnectMs = 5000;          // establishing the control connection
  int LoginMs = 30000;           // connect and log-in, in all
  int CommandMs = 30000;         // each MKD, CWD, LIST or QUIT, in all
  int UploadRepliesMs = 60000;   // the control replies of one PutFile, shared
  int TransferIdleMs = 30000;    // an upload's data transfer without a byte moved
  int DirTestReplyMs = 1500;     // each reply on the directory test's connection after log-in
  int DirTestWaitMs = 5010;      // how long Tstftpdir waits for one worker
  int PutAttempts = 8;           // uploads tried by PutFile
  int PutPauseMs = 20;           // pause after each completed upload attempt
};
void SetFtpTimeLimits(const TFtpTimeLimits& limits);
TFtpTimeLimits FtpTimeLimits();

// The FTP values of one file store: its server, login and root folder, the
// data-connection mode and the last failure. Each store has its own, so two
// stores of one process (two registries) never send files to each other's
// server. Shared: a directory-test worker keeps a copy of the pointer, so
// one abandoned after its wait goes on safely after its store is gone.
// Every read and write takes the lock, as that worker runs on its own thread.
class TFtpSettings {
 public:
  // Splits Location at its first "/" into the host (which may end in
  // ":port", default 21) and the root folder, which always ends with "/"
  // ("srv//arch" gives "/arch/"; "srv" alone gives an empty host and "srv/").
  void SetFTPParams(const std::string& Location, const std::string& User, const std::string& Password);

  std::string FTPHost() const;
  std::string FTPRoot() const;
  std::string LastFTPError() const;
  void SetLastFTPError(const std::string& Text);
  bool FTPPassive() const;
  // Sets the data-connection mode; Tstftpdir flips it after a failed attempt.
  void SetFTPPassive(bool Passive);
  // Host, user and password read together.
  void Login(std::string& Host, std::string& User, std::string& Password) const;

 private:
  mutable std::mutex lock_;
  std::string host_, root_, user_, password_, lastError_;
  bool passive_ = false;
};

// The routines below that can fail give the reason with their result: a
// failure always leaves a Reason that is not empty (fit to be shown), and
// the same text in the settings' LastFTPError. Callers take the Reason: an
// abandoned directory-test worker of the same store may still change
// LastFTPError.

// How an upload ended, for a caller that watches for a server that has
// stopped answering.
enum class TFtpEnd {
  Answered,  // the server answered: the upload was confirmed, or refused or left unconfirmed by a reply
  TimedOut,  // a time limit ran out: connecting, the greeting, log-in, a command or the data transfer
  Other,     // neither: the connection was refused or dropped, or nothing was sent
};

// A connected, logged-in client in binary mode with the settings' passive
// mode, owned by the caller; none when connecting failed. LastFTPError is
// emptied at every connect.
std::unique_ptr<TFtpClient> ConnectFTP(TFtpSettings& Settings, std::string& Reason);

// QUIT when still connected, then the client is freed. A failing QUIT is
// ignored: whatever was confirmed before it stays confirmed. Never throws.
void DisconnectFTP(std::unique_ptr<TFtpClient> Client);

// Uploads the local file to the root folder + Remote and confirms it by its size;
// true when the size matched. A remote file that exists before the call is
// never touched; a retry sends only what the server lacks of this call's
// own upload, so the file is never appended twice: once bytes have gone
// out, a size of 0 or a 550 reply fails the upload, a refused SIZE is
// asked again without sending, and a size above the local one fails it.
// A server without SIZE cannot confirm an upload, and a local file that
// cannot be read could never be confirmed: nothing is sent then. The
// attempts stop when the control connection is gone, and when the server
// refuses to append the rest of a broken upload (proftpd's default), whose
// reply is then the Reason. End, when given, says how the call ended.
bool PutFile(TFtpSettings& Settings, const std::string& Local, const std::string& Remote, std::string& Reason,
             TFtpEnd* End = nullptr);

// Removes the root folder + Remote (DELE) over a connection of its own.
bool DeleteFTPFile(TFtpSettings& Settings, const std::string& Remote, std::string& Reason);

// Makes the root folder + Name. True when it was made, or when it already exists
// as a directory (confirmed by changing into it).
bool MakeFTPDir(TFtpSettings& Settings, const std::string& Name, std::string& Reason);

// The directory test's worker: 250 when Dir less its last character is
// listed as a directory in the root folder or could be made, 5 when it is not
// listed and making it failed, 552 after an FTP error, 1 when no
// connection was opened.
int DirTestThreadProc(TFtpSettings& Settings, std::string Dir, std::string& Reason);

// Tests the storage directory Dir (a directory row's name ending in "/") on
// a worker thread, at most two attempts of DirTestWaitMs; after a failed
// attempt the passive mode is flipped. A worker that overruns its wait is
// left to end by itself, holding its own share of Settings (Reason then
// says that it did not answer). Writes its progress lines to the debug log.
bool Tstftpdir(const std::shared_ptr<TFtpSettings>& Settings, const std::string& Dir, std::string& Reason);

// Directory-test workers still running (abandoned ones included).
int RunningDirTestWorkers();

}  // namespace keltrix
