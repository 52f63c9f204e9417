// platform/net: sockets with bounded waits and the FTP client over them, in
// place of the FTP component. The file store talks to its server only here.
//
// TFtpClient: a small FTP client over one control connection, with the
// commands the file store sends (USER/PASS, TYPE I, PASV or PORT, APPE,
// SIZE, MKD, CWD, LIST, DELE, QUIT). The object owns its sockets; every
// wait has a time limit, so no call hangs (see StartTimeBudget).
// Replies are parsed exactly as received. A server's text leaves the client
// only through Shown: FtpError messages are made that way, and a caller
// that passes on LastReply uses it too.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/Socket.h"

namespace keltrix {

// A failed command. Code is the reply code, 0 when no reply was read;
// TimedOut is set when a time limit ran out (connecting, waiting for a reply
// or moving the data). The message is fit to be shown (see TFtpClient::Shown).
class FtpError : public std::runtime_error {
 public:
  FtpError(int code, const std::string& text, bool timedOut = false)
      : std::runtime_error(text), Code(code), TimedOut(timedOut) {}
  int Code;
  bool TimedOut;
};

// One reply as received: its code, its text (the lines of a multi-line
// reply joined by a blank, code included) and the command it answers
// ("" for the greeting).
struct TFtpReply {
  int Code = 0;
  std::string Text;
  std::string Command;
};

// One item of a directory listing.
struct TFtpListItem {
  std::string Name;
  bool IsDirectory = false;
};

// Reads one LIST line in the Unix ("drwxr-xr-x 2 o g 4096 Jan 01 07:00 name")
// or the DOS form ("01-01-27  07:00AM  <DIR>  name"). False for a line of
// neither form, such as "total 8".
bool ParseFtpListLine(const std::string& line, TFtpListItem& item);

class TFtpClient {
 public:
  // Nothing is sent before Connect. Port 21 is the standard one.
  TFtpClient(std::string host, int port, std::string user, std::string password);
  ~TFtpClient();  // closes without QUIT
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // Connects within connectTimeoutMs, reads the greeting, logs in and
  // switches to binary transfers (TYPE I), all of it within loginTimeoutMs.
  // Throws FtpError; the client is then not connected.
  void Connect(int connectTimeoutMs, int loginTimeoutMs);
  bool Connected() const { return control_.Valid(); }

  // Passive (PASV) or active (PORT) data connections; active by default.
  void SetPassive(bool passive) { passive_ = passive; }
  bool Passive() const { return passive_; }

  // Time limits. Every wait on the control connection, for an active data
  // connection and for a listing's data draws on one budget: the time given
  // to the last StartTimeBudget (Connect starts its own). Each reply waits
  // at most ReplyTimeout besides (0, the default: no limit of its own). An
  // upload's data transfer does not draw on the budget; it fails after
  // TransferIdleTimeout without a byte moved (30 s by default).
  void StartTimeBudget(int milliseconds);
  void SetReplyTimeout(int milliseconds) { replyTimeoutMs_ = milliseconds; }
  void SetTransferIdleTimeout(int milliseconds) { transferIdleMs_ = milliseconds; }

  // CWD; success is 200 or 250.
  void ChangeDir(const std::string& path);
  // MKD; success is 257.
  void MakeDir(const std::string& path);
  // DELE; success is 250.
  void Delete(const std::string& path);
  // SIZE: the size from a 213 reply, -1 for any other reply (LastReply then
  // holds it). Throws only when no reply arrives.
  std::int64_t Size(const std::string& path);
  // APPE: appends the bytes of the local file (a library path) from
  // `fromOffset` on to the remote file. The local file is opened before
  // anything is sent, so a file that cannot be read changes nothing remote.
  void Append(const std::string& localPath, const std::string& remote, std::int64_t fromOffset = 0);
  // Bytes written to upload data connections since Connect, those of
  // failed transfers included.
  std::int64_t BytesSent() const { return bytesSent_; }
  // LIST of the current directory, parsed; lines of an unknown form are left out.
  std::vector<TFtpListItem> List();
  // QUIT, then closes. The connection is closed also when QUIT fails, and
  // the failure is then thrown.
  void Quit();

  // The last reply read, exactly as received: it may hold the password.
  const TFtpReply& LastReply() const { return lastReply_; }
  // A reply's text as it may be shown: see ShownText. The replies to USER
  // and PASS are shown as their code only when the password has fewer than
  // 4 characters, and when they run over several lines, in which a server
  // could echo the password in pieces that no mask finds.
  std::string Shown(const TFtpReply& reply) const;
  // A text holding what a server sent, as it may leave the library: the
  // password masked ("***") in any letter case, also across the blank that
  // joins the lines of a reply (one of fewer than 4 characters is not
  // looked for), and control bytes (0x00-0x1F, 0x7F) as "?".
  std::string ShownText(const std::string& text) const;

 private:
  // Raises FtpError, before anything is sent, for an argument holding CR,
  // LF or NUL, which would end the command line early.
  void RefuseUnsafeArgument(const std::string& verb, const std::string& argument);
  void SendCommand(const std::string& verb, const std::string& argument);
  TFtpReply ReadReply();
  TFtpReply Command(const std::string& verb, const std::string& argument = std::string());
  [[noreturn]] void Fail(const TFtpReply& reply);
  [[noreturn]] void FailLocal(const std::string& text, bool timedOut = false);
  // Milliseconds left of the budget, and the same capped by the reply limit.
  int BudgetLeft() const;
  int WaitLimit() const;
  // Opens the data connection and sends the transfer command; returns the
  // data socket once the server has answered with a preliminary reply. An
  // active data connection that fails after that reply closes the control
  // connection too, since the server's late reply would put it out of step.
  TSocket OpenTransfer(const std::string& verb, const std::string& argument);
  void FinishTransfer();
  // After a transfer broke on this side: closes `data`, reads the server's
  // reply to the broken transfer (to stay in step), then raises FtpError
  // "VERB: reason" (TimedOut as the transfer's failure says).
  [[noreturn]] void AbandonTransfer(TSocket& data, const std::string& verb, const SocketError& reason);
  // The next line of the control connection, without its line end; raises
  // SocketError when the server closes the connection, the line grows too
  // long or `deadline` (a tick) passes.
  std::string ReadLine(std::uint64_t deadline);

  const std::string host_;
  const int port_;
  const std::string user_;
  const std::string password_;
  bool passive_ = false;
  int replyTimeoutMs_ = 0;
  int transferIdleMs_ = 30000;
  int connectTimeoutMs_ = 5000;
  std::uint64_t deadline_ = 0;  // tick at which the budget runs out
  std::int64_t bytesSent_ = 0;
  TSocket control_;
  std::string pending_;  // control bytes read past the last line
  std::string lastVerb_;  // the command the next reply answers
  TFtpReply lastReply_;
};

}  // namespace keltrix
