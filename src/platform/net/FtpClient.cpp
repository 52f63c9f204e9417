/*
 * Runs an FTP session over one control connection: a command goes out as a line, and its reply is
 * read before the next command. Transfers open a second connection, announce the command, move the
 * bytes, close that connection and then read one more reply. Any step that could leave the two
 * sides out of step closes the control connection. Waiting for replies draws on the shared
 * deadline_, set by StartTimeBudget. Failures leave as FtpError, with texts passed through
 * ShownText or reduced to the reply code.
 */
#include "platform/net/FtpClient.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <utility>

#include "platform/os/Clock.h"
#include "platform/os/Paths.h"
#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {

// Limits both a line still waiting for its end and the text collected from a multi-line reply.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxListing = 64 * 1024 * 1024;
// Shorter passwords would mask too much that is no password ("0" in every
// address and size); the replies to USER and PASS are hidden instead.
constexpr std::size_t kShortestMaskedPassword = 4;

// The length of the password's occurrence at `at` in `text`, letter case
// aside and with one blank allowed between two of its characters (the
// lines of a multi-line reply are joined by a blank); 0 when there is none.
std::size_t PasswordAt(const std::string& text, std::size_t at, const std::string& password) {
  std::size_t j = at;
  for (std::size_t k = 0; k < password.size(); ++k, ++j) {
    // With password "abcd" and text "AB cd", the blank before "c" is stepped over and the length
    // returned is 5. A blank belonging to the password itself is compared, not skipped.
    if (k > 0 && j < text.size() && text[j] == ' ' && password[k] != ' ') ++j;
    if (j >= text.size() ||
        UpperCp1251(static_cast<unsigned char>(text[j])) != UpperCp1251(static_cast<unsigned char>(password[k])))
      return 0;
  }
  return j - at;
}

bool IsDigits(const std::string& s) {
  // An empty text is no number, so callers may convert after this check.
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isdigit(c)) return false;
  return true;
}

bool IsReplyCode(const std::string& line) {
  return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2]));
}

// Splits off the next field of blanks-separated text; `pos` moves past it.
std::string NextField(const std::string& s, std::size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
  // At the end of the text this yields an empty field, which the parsers' checks turn away.
  const std::size_t start = pos;
  while (pos < s.size() && s[pos] != ' ') ++pos;
  return s.substr(start, pos - start);
}

bool IsMonth(const std::string& s) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  for (const char* m : kMonths)
    if (SameTextAscii(s, m)) return true;
  return false;
}

bool ParseUnixLine(const std::string& line, TFtpListItem& item) {
  // The first character is the file type. Lines such as "total 12" fail here.
  if (line.size() < 10 || std::string("-dlbcps").find(line[0]) == std::string::npos) return false;
  std::size_t pos = 0;
  std::vector<std::string> fields;
  std::vector<std::size_t> ends;
  // Permissions, links, owner, [group,] size, month, day, time or year.
  while (fields.size() < 8 && pos < line.size()) {
    fields.push_back(NextField(line, pos));
    ends.push_back(pos);
    const std::size_t n = fields.size();
    // Finds the date by its shape and not by a fixed column, because the group may be absent: in
    // "-rw-r--r-- 1 ftp ftp 42 Jan 05 10:30 a b.txt" it is complete at n = 8, without the group at
    // n = 7.
    if (n >= 6 && IsMonth(fields[n - 3]) && IsDigits(fields[n - 2]) &&
        fields[n - 1].find_first_not_of("0123456789:") == std::string::npos) {
      // The name follows the single blank after the time or year field.
      std::size_t start = ends.back();
      if (start >= line.size()) return false;
      // Steps over one blank only, so a name that itself begins with blanks keeps them.
      ++start;
      std::string name = line.substr(start);
      if (line[0] == 'l') {
        // A symbolic link is listed as "name -> target"; the name alone is kept. Links are
        // reported as no directory, whatever they point to.
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string::npos) name.resize(arrow);
      }
      if (name.empty()) return false;
      item.Name = name;
      item.IsDirectory = line[0] == 'd';
      return true;
    }
  }
  return false;
}

bool ParseDosLine(const std::string& line, TFtpListItem& item) {
  std::size_t pos = 0;
  const std::string date = NextField(line, pos);
  const std::string time = NextField(line, pos);
  const std::string kind = NextField(line, pos);
  // Matches lines such as "01-05-24  10:30AM  <DIR>  docs"; a four-digit year passes too, as both
  // dashes keep their places.
  if (date.size() < 8 || date[2] != '-' || date[5] != '-') return false;
  if (time.size() < 5 || time[2] != ':') return false;
  const bool dir = kind == "<DIR>";
  if (!dir && !IsDigits(kind)) return false;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size()) return false;
  // The rest of the line is the name, inner blanks included.
  item.Name = line.substr(pos);
  item.IsDirectory = dir;
  return true;
}

}  // namespace

bool ParseFtpListLine(const std::string& line, TFtpListItem& item) {
  // The order is harmless: a DOS line begins with a digit, which the Unix parser refuses at once.
  // Both parsers write to `item` just before they succeed, so a refused line leaves it unchanged.
  return ParseUnixLine(line, item) || ParseDosLine(line, item);
}

TFtpClient::TFtpClient(std::string host, int port, std::string user, std::string password)
    : host_(std::move(host)), port_(port), user_(std::move(user)), password_(std::move(password)) {}

TFtpClient::~TFtpClient() = default;

std::string TFtpClient::ShownText(const std::string& text) const {
  const bool masked = password_.size() >= kShortestMaskedPassword;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Tries for the password at each position before the character is copied; a match is replaced
    // as a whole and the scan goes on behind it.
    if (const std::size_t n = masked ? PasswordAt(text, i, password_) : 0) {
      out += "***";
      i += n;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i++]);
    // Control characters become "?", so a server's text cannot break up a message or log line.
    out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return out;
}

std::string TFtpClient::Shown(const TFtpReply& reply) const {
  const bool login = reply.Command == "USER" || reply.Command == "PASS";
  const bool multiLine = reply.Text.size() > 3 && reply.Text[3] == '-';
  // For the login commands a multi-line reply, or a password too short to mask, reduces the
  // message to the bare code.
  if (login && (password_.size() < kShortestMaskedPassword || multiLine)) return std::to_string(reply.Code);
  return ShownText(reply.Text);
}

void TFtpClient::Fail(const TFtpReply& reply) { throw FtpError(reply.Code, Shown(reply)); }

// Code 0 tells the catcher that the failure was found on this side and is not a server's reply.
void TFtpClient::FailLocal(const std::string& text, bool timedOut) { throw FtpError(0, ShownText(text), timedOut); }

void TFtpClient::StartTimeBudget(int milliseconds) {
  // A negative time counts as 0, which makes the budget spent at once.
  deadline_ = TickCount() + static_cast<std::uint64_t>(std::max(milliseconds, 0));
}

int TFtpClient::BudgetLeft() const {
  const std::uint64_t now = TickCount();
  // The comparison comes first because the unsigned difference would wrap round once the deadline
  // has passed.
  return now >= deadline_ ? 0 : static_cast<int>(std::min<std::uint64_t>(deadline_ - now, INT_MAX));
}

int TFtpClient::WaitLimit() const {
  const int left = BudgetLeft();
  // With 5000 ms of budget left and a reply timeout of 2000 the wait is 2000; a timeout of 0 or
  // less leaves the budget as the sole limit.
  return replyTimeoutMs_ > 0 ? std::min(left, replyTimeoutMs_) : left;
}

void TFtpClient::Connect(int connectTimeoutMs, int loginTimeoutMs) {
  connectTimeoutMs_ = connectTimeoutMs;
  control_.Close();
  // Bytes left over from an earlier session would otherwise be read as the new server's greeting.
  pending_.clear();
  lastVerb_.clear();
  bytesSent_ = 0;
  // Started before the socket connects, so connecting uses up login time as well.
  StartTimeBudget(loginTimeoutMs);
  try {
    control_ = TSocket::Connect(host_, port_, std::min(connectTimeoutMs, BudgetLeft()));
  } catch (const SocketError& e) {
    FailLocal(e.what(), e.TimedOut);
  }
  try {
    // A server may send "120 ready in n minutes" first; the budget bounds them all.
    TFtpReply greeting = ReadReply();
    while (greeting.Code / 100 == 1) greeting = ReadReply();
    if (greeting.Code / 100 != 2) Fail(greeting);
    TFtpReply r = Command("USER", user_);
    // 331 asks for the password; a server may also answer USER with 230 and need none.
    if (r.Code == 331) r = Command("PASS", password_);
    if (r.Code != 230 && r.Code != 202) Fail(r);
    // Image type transfers bytes unchanged. In text mode line ends may be converted, and offsets
    // into the file would no longer match.
    r = Command("TYPE", "I");
    if (r.Code != 200) Fail(r);
  } catch (...) {
    // A session that is not fully logged in is not left open for later commands.
    control_.Close();
    throw;
  }
}

void TFtpClient::RefuseUnsafeArgument(const std::string& verb, const std::string& argument) {
  // The explicit length 3 is needed to include NUL in the set. A CR LF inside an argument would
  // end the command early and send the rest as another one.
  if (argument.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    FailLocal(verb + ": argument holds CR, LF or NUL");
}

void TFtpClient::SendCommand(const std::string& verb, const std::string& argument) {
  if (!Connected()) FailLocal(verb + ": not connected");
  RefuseUnsafeArgument(verb, argument);
  const std::string line = (argument.empty() ? verb : verb + " " + argument) + "\r\n";
  try {
    control_.WriteAll(line, BudgetLeft());
  } catch (const SocketError& e) {
    // An unknown part of the line may have gone out, so the connection cannot be used further.
    control_.Close();
    FailLocal(verb + ": " + e.what(), e.TimedOut);
  }
  // ReadReply copies this into the reply, where Shown uses it to recognise login replies. The
  // argument is not stored.
  lastVerb_ = verb;
}

std::string TFtpClient::ReadLine(std::uint64_t deadline) {
  for (;;) {
    // One read may bring several lines; what follows the first line end stays in pending_ for the
    // next call.
    const std::size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (pending_.size() > kMaxLine) throw SocketError("reply line too long");
    const std::uint64_t now = TickCount();
    // Checked before the subtraction below, which therefore gives at least 1 ms.
    if (now >= deadline) throw SocketError("no reply from the server: timed out", true);
    char buffer[4096];
    const std::size_t n = control_.Read(buffer, sizeof buffer, static_cast<int>(deadline - now));
    if (n == 0) throw SocketError("connection closed by the server");
    pending_.append(buffer, n);
  }
}

TFtpReply TFtpClient::ReadReply() {
  if (!Connected()) FailLocal("not connected");
  std::uint64_t deadline = deadline_;
  // Computed once, so the reply timeout covers a multi-line reply as a whole and not each of its
  // lines.
  if (replyTimeoutMs_ > 0) deadline = std::min(deadline, TickCount() + static_cast<std::uint64_t>(replyTimeoutMs_));
  TFtpReply reply;
  reply.Command = lastVerb_;
  try {
    std::string line = ReadLine(deadline);
    if (!IsReplyCode(line)) throw SocketError("malformed reply from the server");
    reply.Code = std::stoi(line.substr(0, 3));
    reply.Text = line;
    if (line.size() > 3 && line[3] == '-') {
      // A reply opened by "230-" ends at a line starting with "230 " or consisting of "230"; lines
      // with other numbers in between are plain text.
      const std::string last = line.substr(0, 3) + " ";
      for (;;) {
        line = ReadLine(deadline);
        // Text beyond the limit is dropped, but reading goes on to the closing line, or the
        // remainder would be taken for the next reply.
        if (reply.Text.size() < kMaxLine) reply.Text += " " + line;
        if (line.compare(0, 4, last) == 0 || line == last.substr(0, 3)) break;
      }
    }
  } catch (const SocketError& e) {
    // After a timeout or a malformed line a late answer could be matched to the wrong command, so
    // the connection ends here.
    control_.Close();
    FailLocal(e.what(), e.TimedOut);
  }
  // 421 announces that the server is closing the connection; the reply itself is still returned.
  if (reply.Code == 421) control_.Close();
  lastReply_ = reply;
  return reply;
}

TFtpReply TFtpClient::Command(const std::string& verb, const std::string& argument) {
  SendCommand(verb, argument);
  return ReadReply();
}

void TFtpClient::ChangeDir(const std::string& path) {
  const TFtpReply r = Command("CWD", path);
  if (r.Code != 200 && r.Code != 250) Fail(r);
}

void TFtpClient::MakeDir(const std::string& path) {
  const TFtpReply r = Command("MKD", path);
  if (r.Code != 257) Fail(r);
}

void TFtpClient::Delete(const std::string& path) {
  const TFtpReply r = Command("DELE", path);
  if (r.Code != 250) Fail(r);
}

std::int64_t TFtpClient::Size(const std::string& path) {
  const TFtpReply r = Command("SIZE", path);
  // A refusal, for a missing file or an unsupported command, gives -1 and no exception; a lost
  // connection still raises.
  if (r.Code != 213) return -1;
  std::size_t pos = 3;
  const std::string digits = NextField(r.Text, pos);
  // Eighteen digits fit in an int64, so the conversion cannot overflow.
  if (!IsDigits(digits) || digits.size() > 18) return -1;
  return std::stoll(digits);
}

TSocket TFtpClient::OpenTransfer(const std::string& verb, const std::string& argument) {
  // Checked ahead of PASV or PORT, so a bad argument is refused before anything is sent.
  RefuseUnsafeArgument(verb, argument);
  TSocket data;
  TSocket listener;
  try {
    if (passive_) {
      const TFtpReply r = Command("PASV");
      if (r.Code != 227) Fail(r);
      // Six numbers h1,h2,h3,h4,p1,p2; the data connection goes to the
      // control connection's peer whatever host the reply names.
      const std::size_t open = r.Text.find('(', 3);
      // Some servers omit the parenthesis; then the first digit after the reply code starts the
      // list.
      std::size_t pos = open == std::string::npos ? r.Text.find_first_of("0123456789", 4) : open + 1;
      int numbers[6] = {};
      for (int i = 0; i < 6; ++i) {
        if (pos == std::string::npos || pos >= r.Text.size() ||
            !std::isdigit(static_cast<unsigned char>(r.Text[pos])))
          FailLocal("malformed PASV reply: " + r.Text);
        int v = 0;
        // Stopping at 1000 keeps a long run of digits from overflowing; such a value then fails
        // the 255 check.
        while (pos < r.Text.size() && std::isdigit(static_cast<unsigned char>(r.Text[pos])) && v < 1000)
          v = v * 10 + (r.Text[pos++] - '0');
        if (v > 255) FailLocal("malformed PASV reply: " + r.Text);
        numbers[i] = v;
        if (i < 5) {
          if (pos >= r.Text.size() || r.Text[pos] != ',') FailLocal("malformed PASV reply: " + r.Text);
          ++pos;
        }
      }
      // The port arrives as two bytes, high one first: 19 and 136 give 19 * 256 + 136 = 5000.
      data = TSocket::Connect(control_.PeerAddress(), numbers[4] * 256 + numbers[5],
                              std::min(connectTimeoutMs_, BudgetLeft()));
    } else {
      // Listens on the local address of the control connection, one the server has already been
      // talking to.
      listener = TSocket::Listen(control_.LocalAddress());
      std::string address = listener.LocalAddress();
      for (char& c : address)
        if (c == '.') c = ',';
      const int port = listener.LocalPort();
      // PORT takes the address and port as six numbers separated by commas, so the dots were
      // replaced above; port 5000 is sent as 19,136.
      const TFtpReply r =
          Command("PORT", address + "," + std::to_string(port / 256) + "," + std::to_string(port % 256));
      if (r.Code != 200) Fail(r);
    }
    const TFtpReply r = Command(verb, argument);
    // A 1xx reply means the transfer is starting and a second, final reply will follow, read by
    // FinishTransfer or AbandonTransfer.
    if (r.Code / 100 != 1) Fail(r);
    if (!passive_) {
      // From here the server owes a final reply for a transfer that will not
      // happen, at a time nobody knows: the control connection cannot be
      // kept in step, so it is closed on failure.
      try {
        data = listener.Accept(WaitLimit());
        if (data.PeerAddress() != control_.PeerAddress())
          throw SocketError("data connection from a foreign address refused");
      } catch (const SocketError&) {
        data.Close();
        control_.Close();
        throw;
      }
    }
  } catch (const SocketError& e) {
    FailLocal(verb + ": " + e.what(), e.TimedOut);
  }
  return data;
}

void TFtpClient::FinishTransfer() {
  const TFtpReply r = ReadReply();
  if (r.Code != 226 && r.Code != 250) Fail(r);
}

void TFtpClient::AbandonTransfer(TSocket& data, const std::string& verb, const SocketError& reason) {
  // Closed first, since the server may not answer while it still waits on the data connection.
  data.Close();
  // The server answers the broken transfer; read that reply to stay in step.
  try {
    ReadReply();
  } catch (const FtpError&) {
  }
  // Whatever that reply said, the caller gets the original reason.
  FailLocal(verb + ": " + reason.what(), reason.TimedOut);
}

void TFtpClient::Append(const std::string& localPath, const std::string& remote, std::int64_t fromOffset) {
  // The file is opened and positioned before the server hears of the upload, so a local problem
  // starts no transfer.
  std::ifstream in(FileSystemPath(localPath), std::ios::binary);
  if (!in) FailLocal("cannot open local file " + localPath);
  if (fromOffset > 0) in.seekg(fromOffset);
  if (!in) FailLocal("cannot read local file " + localPath);
  TSocket data = OpenTransfer("APPE", remote);
  // The budget is for waiting on the server's replies; while the data
  // moves it stands still.
  const std::uint64_t started = TickCount();
  // Moves the deadline on by the time spent sending: with 1000 ms left before a 30-second upload,
  // 1000 ms remain afterwards. Both ways out must call it before they read a reply.
  const auto pauseBudget = [&] { deadline_ += TickCount() - started; };
  try {
    std::string buffer(256 * 1024, '\0');
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // The last block is usually short and puts the stream into a failed state, so the count
      // decides whether there is something to send.
      const std::streamsize n = in.gcount();
      if (n > 0) {
        bytesSent_ += n;  // counted before the write: part of it may arrive
        data.WriteAll(buffer.data(), static_cast<std::size_t>(n), transferIdleMs_);
      }
    }
    // Tells a read error from the normal end of the file, which also ends the loop.
    if (in.bad()) throw SocketError("cannot read local file " + localPath);
  } catch (const SocketError& e) {
    pauseBudget();
    AbandonTransfer(data, "APPE", e);
  }
  pauseBudget();
  // Closing is what marks the end of the data; the server sends its final reply after it.
  data.Close();
  FinishTransfer();
}

std::vector<TFtpListItem> TFtpClient::List() {
  TSocket data = OpenTransfer("LIST", std::string());
  std::string listing;
  try {
    char buffer[16 * 1024];
    for (;;) {
      // Unlike in Append, the budget keeps running while the listing arrives.
      const std::size_t n = data.Read(buffer, sizeof buffer, WaitLimit());
      if (n == 0) break;
      if (listing.size() + n > kMaxListing) throw SocketError("listing too long");
      listing.append(buffer, n);
    }
  } catch (const SocketError& e) {
    AbandonTransfer(data, "LIST", e);
  }
  data.Close();
  FinishTransfer();
  std::vector<TFtpListItem> items;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    // A last line without a line end is taken as well; `start` then moves past the end and the
    // loop stops.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TFtpListItem item;
    // Lines in neither format are dropped without an error, while entries such as "." and ".." are
    // kept like other names.
    if (ParseFtpListLine(line, item)) items.push_back(std::move(item));
    start = end + 1;
  }
  return items;
}

void TFtpClient::Quit() {
  if (!Connected()) return;
  TFtpReply r;
  try {
    r = Command("QUIT");
  } catch (...) {
    control_.Close();
    throw;
  }
  // Closed before the reply is judged, so the session is over even when the server refuses QUIT.
  control_.Close();
  if (r.Code / 100 != 2) Fail(r);
}

}  // namespace keltrix
