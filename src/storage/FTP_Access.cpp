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

struct TFtpState {
  std::mutex Lock;  // held only for single reads and writes of the values
  std::string Host, Root, User, Password, LastError;
  bool Passive = false;
  TFtpTimeLimits Limits;
  std::atomic<int> Workers{0};
};

// Never destroyed: an abandoned worker may still read it while the process ends.
TFtpState& State() {
  static TFtpState* const state = new TFtpState;
  return *state;
}

template <typename T>
T Read(T TFtpState::*member) {
  TFtpState& s = State();
  std::lock_guard lock(s.Lock);
  return s.*member;
}

void SetLastFTPError(const std::string& text) {
  TFtpState& s = State();
  std::lock_guard lock(s.Lock);
  s.LastError = text;
}

// A failure of the caller's own call: its Reason, and the process-wide
// last error as well.
void Failure(std::string& Reason, const std::string& text) {
  Reason = text;
  SetLastFTPError(text);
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

}  // namespace

void SetFtpTimeLimits(const TFtpTimeLimits& limits) {
  TFtpState& s = State();
  std::lock_guard lock(s.Lock);
  s.Limits = limits;
}

TFtpTimeLimits FtpTimeLimits() { return Read(&TFtpState::Limits); }

void SetFTPParams(const std::string& Location, const std::string& User, const std::string& Password) {
  const std::size_t slash = Location.find('/');
  std::string host, root;
  if (slash == std::string::npos) {
    root = Location;
  } else {
    host = Location.substr(0, slash);
    root = Location.substr(slash + 1);
  }
  if (root.empty() || root.back() != '/') root += '/';
  TFtpState& s = State();
  std::lock_guard lock(s.Lock);
  s.Host = host;
  s.Root = root;
  s.User = User;
  s.Password = Password;
}

std::string FTPHost() { return Read(&TFtpState::Host); }
std::string FTPRoot() { return Read(&TFtpState::Root); }
std::string LastFTPError() { return Read(&TFtpState::LastError); }
bool FTPPassive() { return Read(&TFtpState::Passive); }

void SetFTPPassive(bool Passive) {
  TFtpState& s = State();
  std::lock_guard lock(s.Lock);
  s.Passive = Passive;
}

std::unique_ptr<TFtpClient> ConnectFTP(std::string& Reason) {
  Reason.clear();
  SetLastFTPError("");
  std::string host, user, password;
  TFtpTimeLimits limits;
  {
    TFtpState& s = State();
    std::lock_guard lock(s.Lock);
    host = s.Host;
    user = s.User;
    password = s.Password;
    limits = s.Limits;
  }
  std::string name;
  int port = 21;
  if (!SplitHostPort(host, name, port)) {
    Failure(Reason, "invalid port in the FTP host " + host);
    return nullptr;
  }
  auto client = std::make_unique<TFtpClient>(name, port, user, password);
  try {
    client->SetTransferIdleTimeout(limits.TransferIdleMs);
    client->Connect(limits.ConnectMs, limits.LoginMs);
    client->SetPassive(FTPPassive());
  } catch (const std::exception& e) {
    Failure(Reason, e.what());
    return nullptr;
  }
  return client;
}

void DisconnectFTP(std::unique_ptr<TFtpClient> Client) {
  if (!Client) return;
  try {
    Client->StartTimeBudget(FtpTimeLimits().CommandMs);
    Client->Quit();
  } catch (const std::exception&) {
    // The server may drop the line at QUIT; nothing that was confirmed
    // before depends on its answer.
  }
}

bool PutFile(const std::string& Local, const std::string& Remote, std::string& Reason) {
  auto client = ConnectFTP(Reason);
  if (!client) return false;
  const TFtpTimeLimits limits = FtpTimeLimits();
  client->StartTimeBudget(limits.UploadRepliesMs);
  const std::string path = FTPRoot() + Remote;
  const std::int64_t localSize = GetFileSizeByName(Local);

  // A file of that name that was there before belongs to someone else, and
  // without SIZE an upload could never be confirmed: send nothing then.
  try {
    const std::int64_t before = client->Size(path);
    if (before >= 0 || client->LastReply().Code != 550) {
      Failure(Reason, before >= 0 ? "remote file already exists: " + path : client->Shown(client->LastReply()));
      DisconnectFTP(std::move(client));
      return false;
    }
  } catch (const std::exception& e) {
    Failure(Reason, e.what());
    DisconnectFTP(std::move(client));
    return false;
  }

  // Where the next APPE starts; -1 while the server's size must be asked
  // first. Once bytes have gone out, nothing is sent from offset 0 again:
  // a server that then reports no file, or an empty one, is not believed
  // (another upload of the whole would only append it once more).
  std::int64_t resumeAt = 0;
  std::int64_t remoteSize = -1;
  bool Ok = false;
  bool stop = false;
  for (int attempts = 0; !Ok && !stop && attempts < limits.PutAttempts;) {
    try {
      if (resumeAt >= 0) client->Append(Local, path, resumeAt);
      remoteSize = client->Size(path);
      const bool missing = remoteSize == 0 || (remoteSize < 0 && client->LastReply().Code == 550);
      ++attempts;
      Ok = remoteSize >= 0 && remoteSize == localSize;
      if (!Ok) {
        if (missing) {
          if (client->BytesSent() > 0) {
            Failure(Reason, "upload not confirmed: " + client->Shown(client->LastReply()));
            stop = true;
          } else {
            resumeAt = 0;  // nothing has gone out yet
          }
        } else if (remoteSize < 0) {
          Failure(Reason, client->Shown(client->LastReply()));
          resumeAt = -1;  // asked again before anything more is sent
        } else if (remoteSize < localSize) {
          resumeAt = remoteSize;  // the next attempt sends only the rest
        } else {
          Failure(Reason, "remote size " + std::to_string(remoteSize) + " does not match local size " +
                              std::to_string(localSize) + ": " + path);
          stop = true;
        }
      }
      SleepMs(static_cast<unsigned>(limits.PutPauseMs));
    } catch (const std::exception& e) {
      Failure(Reason, e.what());
      ++attempts;
      resumeAt = -1;  // the size is asked before more is sent
      // Without the control connection every further attempt would only
      // fail again, and its message would hide this one.
      stop = !client->Connected();
    }
  }
  if (!Ok && Reason.empty())
    Failure(Reason, "upload not confirmed after " + std::to_string(limits.PutAttempts) + " attempts: remote size " +
                        std::to_string(remoteSize) + ", local size " + std::to_string(localSize) + ": " + path);
  DisconnectFTP(std::move(client));
  if (Ok) Reason.clear();
  return Ok;
}

bool MakeFTPDir(const std::string& Name, std::string& Reason) {
  auto client = ConnectFTP(Reason);
  if (!client) return false;
  const std::string path = FTPRoot() + Name;
  const int commandMs = FtpTimeLimits().CommandMs;
  bool made = false;
  try {
    client->StartTimeBudget(commandMs);
    client->MakeDir(path);
    made = true;
  } catch (const std::exception& e) {
    // Servers word "already exists" differently, and some use the same
    // words for a plain file: only changing into it shows a directory.
    const std::string refusal = e.what();
    try {
      if (client->Connected()) {
        client->StartTimeBudget(commandMs);
        client->ChangeDir(path);
        made = true;
      }
    } catch (const std::exception&) {
    }
    if (!made) Failure(Reason, refusal);
  }
  DisconnectFTP(std::move(client));
  return made;
}

int DirTestThreadProc(std::string Dir, std::string& Reason) {
  const std::string Name = Dir.empty() ? std::string() : Dir.substr(0, Dir.size() - 1);
  auto client = ConnectFTP(Reason);
  if (!client) return 1;
  const TFtpTimeLimits limits = FtpTimeLimits();
  client->SetReplyTimeout(limits.DirTestReplyMs);
  int Result = 0;
  try {
    client->StartTimeBudget(limits.CommandMs);
    client->ChangeDir(FTPRoot());
    client->StartTimeBudget(limits.CommandMs);
    for (const TFtpListItem& item : client->List()) {
      if (item.IsDirectory && SameTextAscii(item.Name, Name)) {
        Result = 250;
        break;
      }
    }
    if (Result != 250) Result = MakeFTPDir(Name, Reason) ? 250 : 5;
  } catch (const std::exception& e) {
    Failure(Reason, e.what());
    Result = 552;
  }
  DisconnectFTP(std::move(client));
  return Result;
}

bool Tstftpdir(const std::string& Dir, std::string& Reason) {
  const auto line = [](int i, const std::string& text) { LogText("Tstftpdir", "cnt=" + std::to_string(i) + text); };
  const int waitMs = FtpTimeLimits().DirTestWaitMs;
  Reason.clear();
  bool Ok = false;
  int i = 0;
  for (; i < 2; ++i) {
    line(i, "");
    // The worker's exit code and its reason.
    std::promise<std::pair<int, std::string>> exit;
    std::future<std::pair<int, std::string>> finished = exit.get_future();
    std::thread worker;
    State().Workers.fetch_add(1);
    try {
      // The worker owns its copy of Dir and its end of the result; the
      // settings it reads are never destroyed.
      worker = std::thread([dir = Dir, result = std::move(exit)]() mutable {
        int code = 552;
        std::string reason;
        try {
          code = DirTestThreadProc(std::move(dir), reason);
        } catch (const std::exception& e) {
          reason = e.what();
        }
        result.set_value({code, reason});
        State().Workers.fetch_sub(1);
      });
    } catch (const std::system_error& e) {
      State().Workers.fetch_sub(1);
      Reason = std::string("the directory test could not start: ") + e.what();
    }
    line(i, "after create thread");
    if (worker.joinable()) {
      if (finished.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::timeout) {
        line(i, " timeout");
        worker.detach();
        Reason = "no answer from the directory test within " + std::to_string(waitMs) + " ms";
        SetFTPPassive(!FTPPassive());
      } else {
        line(i, " NOT timeout");
        const auto [code, reason] = finished.get();
        Ok = code == 250;
        Reason = reason.empty() ? "the directory test ended with " + std::to_string(code) : reason;
        worker.join();
        if (!Ok) SetFTPPassive(!FTPPassive());
      }
      line(i, "before close handle ");
      if (Ok) break;
    }
    line(i, "before increment ");
  }
  line(Ok ? i : 2, Ok ? "before exit result = true" : "before exit result = false");
  if (Ok) Reason.clear();
  return Ok;
}

int RunningDirTestWorkers() { return State().Workers.load(); }

}  // namespace keltrix
