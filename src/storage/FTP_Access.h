// FTP access of the file store: the process-wide FTP settings and the
// routines that use them. Every routine opens a connection of its own and
// closes it before it returns; no connection outlives a call. The settings
// live for the whole process (never destroyed), so that a directory-test
// worker abandoned after its wait can go on safely until it ends by itself.
#pragma once

#include <memory>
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

// Splits Location at its first "/" into the host (which may end in
// ":port", default 21) and the root folder, which always ends with "/"
// ("srv//arch" gives "/arch/"; "srv" alone gives an empty host and "srv/").
void SetFTPParams(const std::string& Location, const std::string& User, const std::string& Password);

// Reads of the process-wide values (each under the settings lock).
std::string FTPHost();
std::string FTPRoot();
std::string LastFTPError();
bool FTPPassive();
// Sets the data-connection mode; Tstftpdir flips it after a failed attempt.
void SetFTPPassive(bool Passive);

// The routines below that can fail give the reason with their result: a
// failure always leaves a Reason that is not empty (fit to be shown), and
// the same text in LastFTPError. Callers take the Reason: LastFTPError is
// process-wide, and an abandoned directory-test worker may still change it.

// A connected, logged-in client in binary mode with the current passive
// setting, owned by the caller; none when connecting failed. LastFTPError
// is emptied at every connect.
std::unique_ptr<TFtpClient> ConnectFTP(std::string& Reason);

// QUIT when still connected, then the client is freed. A failing QUIT is
// ignored: whatever was confirmed before it stays confirmed. Never throws.
void DisconnectFTP(std::unique_ptr<TFtpClient> Client);

// Uploads the local file to FTPRoot + Remote and confirms it by its size;
// true when the size matched. A remote file that exists before the call is
// never touched; a retry sends only what the server lacks of this call's
// own upload, so the file is never appended twice: once bytes have gone
// out, a size of 0 or a 550 reply fails the upload, a refused SIZE is
// asked again without sending, and a size above the local one fails it.
// A server without SIZE cannot confirm an upload, so nothing is sent to
// it. The attempts stop when the control connection is gone.
bool PutFile(const std::string& Local, const std::string& Remote, std::string& Reason);

// Makes FTPRoot + Name. True when it was made, or when it already exists
// as a directory (confirmed by changing into it).
bool MakeFTPDir(const std::string& Name, std::string& Reason);

// The directory test's worker: 250 when Dir less its last character is
// listed as a directory in FTPRoot or could be made, 5 when it is not
// listed and making it failed, 552 after an FTP error, 1 when no
// connection was opened.
int DirTestThreadProc(std::string Dir, std::string& Reason);

// Tests the storage directory Dir (a directory row's name ending in "/") on
// a worker thread, at most two attempts of DirTestWaitMs; after a failed
// attempt the passive mode is flipped. A worker that overruns its wait is
// left to end by itself (Reason then says that it did not answer). Writes
// its progress lines to the debug log.
bool Tstftpdir(const std::string& Dir, std::string& Reason);

// Directory-test workers still running (abandoned ones included).
int RunningDirTestWorkers();

}  // namespace keltrix
