// A fresh sample registry database for one test: created by registry/create
// in a temporary folder of its own, removed with that folder afterwards.
// The database opens in the embedded engine by its plain path; connect as
// SYSDBA or any user name (all objects are granted to PUBLIC).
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
  // The embedded engine lets one process at a time open the file: close this
  // process's own connections to the database before calling it.
  std::string Isql(const std::string& sqlCp1251) const;

  // Runs one SELECT (no trailing ";") and returns its rows, each as the
  // texts of its columns in order, as isql-fb prints them: NULL as "<null>",
  // CHAR values padded, VARCHAR values exact; a value holding a line break is
  // not supported. Throws like Isql.
  std::vector<std::vector<std::string>> Select(const std::string& selectCp1251) const;

 private:
  TempDir dir_;
  std::string path_;
};

// Runs a program (no shell) with its standard output and error captured
// together; returns its exit status (-1 when it did not exit normally).
int RunProgram(const std::vector<std::string>& argv, std::string& output);

}  // namespace keltrix::test
