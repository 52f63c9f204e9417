#include "storage/FTP_Access.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "foundation/ODSLog.h"
#include "foundation/VTMPDir.h"
#include "platform/os/Clock.h"
#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {

// Process-wide: the time limits (production values, or a test's) and the
// count of running directory-test workers. Held jointly by the library and
// by each directory-test worker, so that it goes with its last holder: an
// abandoned worker still counts itself out after the library has let go of
// it (unloaded, or at the end of the process). A worker reads no limits
// through it: it is given its own copy when it starts.
struct TFtpLimits {
  std::mutex Lock;
  TFtpTimeLimits Limits;
  std::atomic<int> Workers{0};
};

const std::shared_ptr<TFtpLimits>& Shared() {
  static const std::shared_ptr<TFtpLimits> shared = std::make_shared<TFtpLimits>();
  return shared;
}

// How a failure that the client raised ended the call.
TFtpEnd EndOf(const std::exception& e) {
  const auto* ftp = dynamic_cast<const FtpError*>(&e);
  if (!ftp) return TFtpEnd::Other;
  if (ftp->TimedOut) return TFtpEnd::TimedOut;
  return ftp->Code != 0 ? TFtpEnd::Answered : TFtpEnd::Other;
}

// A failure of the caller's own call: its Reason, and the store's last
// error as well.
void Failure(TFtpSettings& Settings, std::string& Reason, const std::string& text) {
  Reason = text;
  Settings.SetLastFTPError(text);
}

// "name" or "name:port"; the port defaults to 21.
bool SplitHostPort(const std::string& host, std::string& name, int& port) {
  name = host;
  port = 21;
  const std::size_t colon = host.rfind(':');
  if (colon == std::string::npos) return true;
  const std::string digits = host.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = std::stoi(digits);
  name = host.substr(0, colon);
  return port >= 1 && port <= 65535;
}

// A file of that name that was there before belongs to someone else, and
// without SIZE an upload could never be confirmed: then nothing is sent.
bool RemoteNameIsFree(TFtpSettings& Settings, TFtpClient& client, const std::string& path, std::string& Reason,
                      TFtpEnd& End) {
  try {
    End = TFtpEnd::Answered;
    if (client.Size(path) >= 0) {
      Failure(Settings, Reason, "remote file already exists: " + path);
      return false;
    }
    if (client.LastReply().Code != 550) {
      Failure(Settings, Reason, client.Shown(client.LastReply()));
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    End = EndOf(e);
    Failure(Settings, Reason, e.what());
    return false;
  }
}

// The attempts of PutFile on a name that was free. Every attempt that does
// not succeed leaves its own reason and end, so the last one is the real one.
bool Upload(TFtpSettings& Settings, TFtpClient& client, const TFtpTimeLimits& limits, const std::string& local,
            const std::string& path, std::int64_t localSize, std::string& Reason, TFtpEnd& End) {
  // Where the next APPE starts; -1 while the server's size must be asked
  // first. Once bytes have gone out, nothing is sent from offset 0 again:
  // a server that then reports no file, or an empty one, is not believed
  // (another upload of the whole would only append it once more).
  std::int64_t resumeAt = 0;
  for (int attempts = 0; attempts < limits.PutAttempts;) {
    try {
      if (resumeAt >= 0) {
        const std::int64_t sent = client.BytesSent();
        try {
          client.Append(local, path, resumeAt);
        } catch (const FtpError& e) {
          // A server that lets no file be appended to (proftpd's default:
          // "451 Append/Restart not permitted") refuses every resumption
          // alike; asking the size once more would only hide why.
          if (resumeAt > 0 && e.Code != 0 && client.BytesSent() == sent) {
            Failure(Settings, Reason, e.what());
            End = TFtpEnd::Answered;
            return false;
          }
          throw;
        }
      }
      const std::int64_t remoteSize = client.Size(path);
      ++attempts;
      End = TFtpEnd::Answered;
      if (remoteSize >= 0 && remoteSize == localSize) return true;
      const bool missing = remoteSize == 0 || (remoteSize < 0 && client.LastReply().Code == 550);
      if (missing && client.BytesSent() > 0) {
        Failure(Settings, Reason, "upload not confirmed: " + client.Shown(client.LastReply()));
        return false;
      }
      if (missing || remoteSize < 0) {
        Failure(Settings, Reason, client.Shown(client.LastReply()));
        // Nothing has gone out yet, or a refused SIZE is asked again
        // before anything more is sent.
        resumeAt = missing ? 0 : -1;
      } else {
        Failure(Settings, Reason, "remote size " + std::to_string(remoteSize) + " does not match local size " +
                            std::to_string(localSize) + ": " + path);
        if (remoteSize > localSize) return false;
        resumeAt = remoteSize;  // the next attempt sends only the rest
      }
      SleepMs(static_cast<unsigned>(limits.PutPauseMs));
    } catch (const std::exception& e) {
      Failure(Settings, Reason, e.what());
      End = EndOf(e);
      ++attempts;
      // Without the control connection every further attempt would only
      // fail again, and its message would hide this one.
      if (!client.Connected()) return false;
      resumeAt = -1;  // the size is asked before more is sent
    }
  }
  if (Reason.empty()) Failure(Settings, Reason, "no upload attempted: " + path);
  return false;
}

}  // namespace

void SetFtpTimeLimits(const TFtpTimeLimits& limits) {
  TFtpLimits& s = *Shared();
  std::lock_guard lock(s.Lock);
  s.Limits = limits;
}

TFtpTimeLimits FtpTimeLimits() {
  TFtpLimits& s = *Shared();
  std::lock_guard lock(s.Lock);
  return s.Limits;
}

void TFtpSettings::SetFTPParams(const std::string& Location, const std::string& User,
                                const std::string& Password) {
  const std::size_t slash = Location.find('/');
  std::string host, root;
  if (slash == std::string::npos) {
    root = Location;
  } else {
    host = Location.substr(0, slash);
    root = Location.substr(slash + 1);
  }
  if (root.empty() || root.back() != '/') root += '/';
  std::lock_guard lock(lock_);
  host_ = host;
  root_ = root;
  user_ = User;
  password_ = Password;
}

std::string TFtpSettings::FTPHost() const {
  std::lock_guard lock(lock_);
  return host_;
}

std::string TFtpSettings::FTPRoot() const {
  std::lock_guard lock(lock_);
  return root_;
}

std::string TFtpSettings::LastFTPError() const {
  std::lock_guard lock(lock_);
  return lastError_;
}

void TFtpSettings::SetLastFTPError(const std::string& Text) {
  std::lock_guard lock(lock_);
  lastError_ = Text;
}

bool TFtpSettings::FTPPassive() const {
  std::lock_guard lock(lock_);
  return passive_;
}

void TFtpSettings::SetFTPPassive(bool Passive) {
  std::lock_guard lock(lock_);
  passive_ = Passive;
}

void TFtpSettings::Login(std::string& Host, std::string& User, std::string& Password) const {
  std::lock_guard lock(lock_);
  Host = host_;
  User = user_;
  Password = password_;
}

namespace {

// The routines of the header with the time limits given: a directory-test
// worker runs on its own copy of them.

std::unique_ptr<TFtpClient> Connect(TFtpSettings& Settings, const TFtpTimeLimits& limits, std::string& Reason,
                                    TFtpEnd* End = nullptr) {
  Reason.clear();
  Settings.SetLastFTPError("");
  std::string host, user, password;
  Settings.Login(host, user, password);
  std::string name;
  int port = 21;
  if (!SplitHostPort(host, name, port)) {
    Failure(Settings, Reason, "invalid port in the FTP host " + host);
    if (End) *End = TFtpEnd::Other;
    return nullptr;
  }
  auto client = std::make_unique<TFtpClient>(name, port, user, password);
  try {
    client->SetTransferIdleTimeout(limits.TransferIdleMs);
    client->Connect(limits.ConnectMs, limits.LoginMs);
    client->SetPassive(Settings.FTPPassive());
  } catch (const std::exception& e) {
    Failure(Settings, Reason, e.what());
    if (End) *End = EndOf(e);
    return nullptr;
  }
  return client;
}

void Disconnect(std::unique_ptr<TFtpClient> Client, const TFtpTimeLimits& limits) {
  if (!Client) return;
  try {
    Client->StartTimeBudget(limits.CommandMs);
    Client->Quit();
  } catch (const std::exception&) {
    // The server may drop the line at QUIT; nothing that was confirmed
    // before depends on its answer.
  }
}

bool Put(TFtpSettings& Settings, const std::string& Local, const std::string& Remote, std::string& Reason,
         TFtpEnd& End) {
  End = TFtpEnd::Other;
  // A file that cannot be read could never be confirmed.
  const std::int64_t localSize = GetFileSizeByName(Local);
  if (localSize < 0) {
    Failure(Settings, Reason, "cannot read local file " + Local);
    return false;
  }
  const TFtpTimeLimits limits = FtpTimeLimits();
  auto client = Connect(Settings, limits, Reason, &End);
  if (!client) return false;
  client->StartTimeBudget(limits.UploadRepliesMs);
  const std::string path = Settings.FTPRoot() + Remote;
  const bool Ok = RemoteNameIsFree(Settings, *client, path, Reason, End) &&
                  Upload(Settings, *client, limits, Local, path, localSize, Reason, End);
  Disconnect(std::move(client), limits);
  if (Ok) Reason.clear();
  return Ok;
}

bool MakeDir(TFtpSettings& Settings, const TFtpTimeLimits& limits, const std::string& Name, std::string& Reason) {
  auto client = Connect(Settings, limits, Reason);
  if (!client) return false;
  const std::string path = Settings.FTPRoot() + Name;
  bool made = false;
  try {
    client->StartTimeBudget(limits.CommandMs);
    client->MakeDir(path);
    made = true;
  } catch (const std::exception& e) {
    // Servers word "already exists" differently, and some use the same
    // words for a plain file: only changing into it shows a directory.
    const std::string refusal = e.what();
    try {
      if (client->Connected()) {
        client->StartTimeBudget(limits.CommandMs);
        client->ChangeDir(path);
        made = true;
      }
    } catch (const std::exception&) {
    }
    if (!made) Failure(Settings, Reason, refusal);
  }
  Disconnect(std::move(client), limits);
  return made;
}

int DirTest(TFtpSettings& Settings, const TFtpTimeLimits& limits, std::string Dir, std::string& Reason) {
  const std::string Name = Dir.empty() ? std::string() : Dir.substr(0, Dir.size() - 1);
  auto client = Connect(Settings, limits, Reason);
  if (!client) return 1;
  client->SetReplyTimeout(limits.DirTestReplyMs);
  int Result = 0;
  try {
    client->StartTimeBudget(limits.CommandMs);
    client->ChangeDir(Settings.FTPRoot());
    client->StartTimeBudget(limits.CommandMs);
    for (const TFtpListItem& item : client->List()) {
      if (item.IsDirectory && SameTextAscii(item.Name, Name)) {
        Result = 250;
        break;
      }
    }
    if (Result != 250) Result = MakeDir(Settings, limits, Name, Reason) ? 250 : 5;
  } catch (const std::exception& e) {
    Failure(Settings, Reason, e.what());
    Result = 552;
  }
  Disconnect(std::move(client), limits);
  return Result;
}

}  // namespace

std::unique_ptr<TFtpClient> ConnectFTP(TFtpSettings& Settings, std::string& Reason) {
  return Connect(Settings, FtpTimeLimits(), Reason);
}

void DisconnectFTP(std::unique_ptr<TFtpClient> Client) { Disconnect(std::move(Client), FtpTimeLimits()); }

bool PutFile(TFtpSettings& Settings, const std::string& Local, const std::string& Remote, std::string& Reason,
             TFtpEnd* End) {
  TFtpEnd end = TFtpEnd::Other;
  const bool Ok = Put(Settings, Local, Remote, Reason, end);
  if (End) *End = end;
  return Ok;
}

bool DeleteFTPFile(TFtpSettings& Settings, const std::string& Remote, std::string& Reason) {
  const TFtpTimeLimits limits = FtpTimeLimits();
  auto client = Connect(Settings, limits, Reason);
  if (!client) return false;
  bool deleted = false;
  try {
    client->StartTimeBudget(limits.CommandMs);
    client->Delete(Settings.FTPRoot() + Remote);
    deleted = true;
  } catch (const std::exception& e) {
    Failure(Settings, Reason, e.what());
  }
  Disconnect(std::move(client), limits);
  return deleted;
}

bool MakeFTPDir(TFtpSettings& Settings, const std::string& Name, std::string& Reason) {
  return MakeDir(Settings, FtpTimeLimits(), Name, Reason);
}

int DirTestThreadProc(TFtpSettings& Settings, std::string Dir, std::string& Reason) {
  return DirTest(Settings, FtpTimeLimits(), std::move(Dir), Reason);
}

bool Tstftpdir(const std::shared_ptr<TFtpSettings>& Settings, const std::string& Dir, std::string& Reason) {
  const auto line = [](int i, const std::string& text) { LogText("Tstftpdir", "cnt=" + std::to_string(i) + text); };
  const TFtpTimeLimits limits = FtpTimeLimits();
  const int waitMs = limits.DirTestWaitMs;
  Reason.clear();
  bool Ok = false;
  int i = 0;
  for (; i < 2; ++i) {
    line(i, "");
    // The worker's exit code and its reason.
    std::promise<std::pair<int, std::string>> exit;
    std::future<std::pair<int, std::string>> finished = exit.get_future();
    std::thread worker;
    const std::shared_ptr<TFtpLimits>& shared = Shared();
    shared->Workers.fetch_add(1);
    try {
      // The worker owns its copy of Dir and of the limits, its shares of the
      // settings and of the process-wide values, and its end of the result.
      worker = std::thread([settings = Settings, dir = Dir, limits, shared, result = std::move(exit)]() mutable {
        int code = 552;
        std::string reason;
        try {
          code = DirTest(*settings, limits, std::move(dir), reason);
        } catch (const std::exception& e) {
          reason = e.what();
        }
        result.set_value({code, reason});
        shared->Workers.fetch_sub(1);
      });
    } catch (const std::system_error& e) {
      shared->Workers.fetch_sub(1);
      Reason = std::string("the directory test could not start: ") + e.what();
    }
    line(i, "after create thread");
    if (worker.joinable()) {
      if (finished.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::timeout) {
        line(i, " timeout");
        worker.detach();
        Reason = "no answer from the directory test within " + std::to_string(waitMs) + " ms";
        Settings->SetFTPPassive(!Settings->FTPPassive());
      } else {
        line(i, " NOT timeout");
        const auto [code, reason] = finished.get();
        Ok = code == 250;
        Reason = reason.empty() ? "the directory test ended with " + std::to_string(code) : reason;
        worker.join();
        if (!Ok) Settings->SetFTPPassive(!Settings->FTPPassive());
      }
      line(i, "before close handle ");
      if (Ok) break;
    }
    line(i, "before increment ");
  }
  line(i, Ok ? "before exit result = true" : "before exit result = false");
  if (Ok) Reason.clear();
  return Ok;
}

int RunningDirTestWorkers() { return Shared()->Workers.load(); }

}  // namespace keltrix
