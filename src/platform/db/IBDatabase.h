// platform/db: our stand-in for the data-access classes over the Firebird
// client library (database, transaction, query, stored procedure, parameter
// sets, data sets). The layers above see these classes only, never ibase.h.
//
// TIBDatabase: one connection to a Firebird database through the client
// library, in the WIN1251 connection character set. The object owns the
// attachment and the statements kept prepared on it (StatementKeep.h);
// closing it (or destroying it) ends an open transaction of a TIBTransaction
// bound to it by rolling it back, then detaches and forgets those
// statements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/StatementKeep.h"
#include "platform/text/Strings.h"

namespace keltrix {

class TIBTransaction;

class TIBDatabase {
 public:
  TIBDatabase() = default;
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase&) = delete;
  TIBDatabase& operator=(const TIBDatabase&) = delete;

  // A plain file path opens in the embedded engine; "host:path" needs a
  // server. CP1251, like every text; it reaches the client library as UTF-8.
  std::string DatabaseName;
  // "name=value" lines; "User_Name" and "PASSWORD" are sent, names without
  // regard to case. Other names are refused at Open.
  TStrings Params;
  bool LoginPrompt = false;  // there is no prompt; kept for the callers' sake

  bool Connected() const { return handle_ != 0; }
  // Attaches; raises EIBError with the server's text (wrong name, refused
  // login) and stays closed then. Nothing happens when already connected.
  void Open();
  // Rolls back what bound transactions hold open, then detaches. Never throws.
  void Close() noexcept;
  // Raises EIBError when the status vector of a call on this connection
  // holds an error. A failure saying the connection is gone (see
  // EIBError::ConnectionLost) closes this object first, so the next Open
  // attaches anew instead of trusting a dead attachment.
  void Check(const std::intptr_t* status);

  // Counts the attachments made; statements prepared under an earlier one
  // are stale and must be prepared again.
  std::uint64_t Generation() const { return generation_; }
  // The client library's attachment handle (0 when closed).
  unsigned* Handle() { return &handle_; }
  // The idle statements prepared on the current attachment.
  TStatementKeep& Statements() { return statements_; }
  // Moves on with every attachment and every DDL statement run on it:
  // what was read of the database's objects under an earlier value (a
  // procedure's parameters) may be out of date.
  std::uint64_t MetadataGeneration() const { return metadataGeneration_; }
  // A DDL statement ran on this connection: the kept statements are
  // dropped, so that the next use of a text is prepared on the changed
  // objects, and MetadataGeneration moves on. Never throws.
  void MetadataChanged() noexcept;

 private:
  friend class TIBTransaction;
  unsigned handle_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t metadataGeneration_ = 0;
  std::vector<TIBTransaction*> transactions_;  // borrowed, they register here
  TStatementKeep statements_;
};

}  // namespace keltrix
