// A fresh sample registry database for one test: created by registry/create
// in a temporary folder of its own, removed with that folder afterwards.
// The database opens in the embedded engine by its plain path; connect with
// any user name and no password (all objects are granted to PUBLIC), with
// the connection character set WIN1251.
//
// The embedded engine lets one process at a time open the file, and the
// helpers below run isql-fb as a process of its own: set rows up before this
// process connects, and read them back after it has disconnected.
#pragma once

#include <string>
#include <vector>

#include "TempDir.h"

namespace keltrix::test {

class TestRegistry {
 public:
  // Creates the database; throws std::runtime_error carrying the output of
  // registry/create when that fails.
  TestRegistry();
  ~TestRegistry();
  TestRegistry(const TestRegistry&) = delete;
  TestRegistry& operator=(const TestRegistry&) = delete;

  // The database file, e.g. "/tmp/keltrix-test-AbC123/registry.fdb".
  const std::string& path() const { return path_; }

  // Runs a CP1251 SQL script through isql-fb against the database
  // (connection character set WIN1251, stops at the first error) and returns
  // everything it printed, as CP1251 bytes. Throws std::runtime_error with
  // that output when a statement fails. The script's work is committed.
  std::string Isql(const std::string& sqlCp1251) const;

  // Runs one SELECT or EXECUTE PROCEDURE (no trailing ";") and returns its
  // rows, each as the texts of its columns in order, as isql-fb prints them:
  // NULL as "<null>", CHAR values padded, VARCHAR values exact; a value
  // holding a line break is not supported. Throws like Isql. For byte-exact
  // text, select CAST(x AS VARCHAR(n) CHARACTER SET OCTETS): isql-fb prints
  // it as hex ("C0C1"). Example: Select("SELECT doc_id FROM documents").
  std::vector<std::vector<std::string>> Select(const std::string& selectCp1251) const;

  // The first column of the first row of Select; throws when there is none.
  std::string Value(const std::string& selectCp1251) const;

  // Sets row SYS_ID of system_strings (9 numbering keyword, 11 storage
  // location, 12 scrambled storage login) to VALUE, adding the row if needed.
  void SetSystemString(int sysId, const std::string& valueCp1251) const;

  // From now on the helpers above and below reach the database through a
  // server: isql-fb opens CONNECTION ("127.0.0.1/PORT:PATH") as USER with
  // PASSWORD. path() stays the file.
  void ServeThrough(const std::string& connection, const std::string& user, const std::string& password);

  // Makes the next COUNT calls of PROCEDURE (e.g. "INSERT_NEW_DOC") fail
  // with MESSAGE (an exception of the registry; a negative COUNT: every call).
  // A planned failure is used up even when its caller rolls back.
  void PlanFailure(const std::string& procedure, int count, const std::string& message) const;

 private:
  TempDir dir_;
  std::string path_;
  // What isql-fb opens and how it logs in.
  std::string target_;
  std::string user_ = "SYSDBA";
  std::string password_;
};

// TEXT as an SQL string literal: in single quotes, quotes doubled.
std::string SqlQuote(const std::string& text);

// Runs a program (no shell) with its standard output and error captured
// together; returns its exit status (-1 when it did not exit normally).
int RunProgram(const std::vector<std::string>& argv, std::string& output);

}  // namespace keltrix::test
