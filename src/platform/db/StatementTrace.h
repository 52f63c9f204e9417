// A record of the calls this process makes to the client library, for a
// benchmark that replays them as a bare loop: every attach and detach,
// transaction start, commit and rollback, prepare, execution with the
// values it sent, fetch, blob read, cursor close and statement drop, in
// order, with whether the call succeeded. Off unless started; then each
// call of the data-access layer adds one event (off, each call costs one
// pointer test). Secrets are not recorded: an attach keeps no login.
// Used on one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keltrix {

// One input value as it went to the server: its client-library type code
// (without the null flag), scale and sub-type, and its bytes. For a blob
// input, the bytes are the text written into the blob sent.
struct TTraceValue {
  short type = 0;
  short scale = 0;
  short subtype = 0;
  bool null = false;
  std::string bytes;
};

struct TTraceEvent {
  enum class Kind : unsigned char {
    Attach, Detach,                                              // database
    Start, Commit, CommitRetaining, Rollback, RollbackRetaining,  // transaction
    Immediate,                                                   // transaction, text: SQL
    Prepare,                                                     // statement on database and transaction, text: SQL
    Execute,                                                     // statement on transaction, values
    Fetch, ReadBlob, CloseCursor, Drop,                          // statement
  };
  Kind kind = Kind::Attach;
  bool ok = true;  // the call succeeded
  // Identities of the objects, stable while each lives.
  std::uintptr_t database = 0, transaction = 0, statement = 0;
  std::string text;  // Start: the transaction's parameter block; Immediate, Prepare: the SQL
  // Execute: 1 for a statement that returns its one row at once (a
  // procedure); ReadBlob: the output column read.
  int column = 0;
  std::vector<TTraceValue> values;  // Execute
};

class TStatementTrace {
 public:
  // Starts recording, dropping what an unfinished earlier trace held.
  static void Start();
  // Ends recording and hands over its events.
  static std::vector<TTraceEvent> Stop();
  // The events being recorded, or nullptr when off.
  static std::vector<TTraceEvent>* Active() { return active_; }
  // Adds an event when recording.
  static void Add(TTraceEvent event) {
    if (active_) active_->push_back(std::move(event));
  }

 private:
  static inline std::vector<TTraceEvent>* active_ = nullptr;
};

}  // namespace keltrix
