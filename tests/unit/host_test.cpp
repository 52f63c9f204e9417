// keltrix-import as a user runs it: its command line, its exit status and
// what it prints.
#include <gtest/gtest.h>

#include <cstdlib>

#include "HostProgram.h"
#include "TempDir.h"
#include "TestRegistry.h"

namespace keltrix {
namespace {

using test::HostRun;
using test::RunHost;

// KELTRIX_SETTINGS names a file that the fixture does not create, and the log folder is the
// temporary one, so no result depends on the settings or logs of the machine. The member dir is
// initialised before the constructor body runs, which is why its path can be used there.
class HostCommandLine : public ::testing::Test {
 protected:
  HostCommandLine() {
    ::setenv("KELTRIX_LOG_DIR", dir.path().c_str(), 1);
    ::setenv("KELTRIX_SETTINGS", dir.File("no-settings.conf").c_str(), 1);
  }
  test::TempDir dir;
};

TEST_F(HostCommandLine, UsageErrorsExitWithTwoAndNameTheFault) {
  // The text in says must follow the program's own prefix directly, so each row checks where the
  // message starts and not just that its words occur somewhere.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The doubled backslashes expect a line break to be printed as a backslash and a letter: a file
  // name with a real newline still gives a message on one line.
  const Case cases[] = {
      {{}, "--db DATABASE is missing"},
      {{"--db"}, "--db needs a value"},
      {{"--db", "r.fdb"}, "no FILE to import"},
      {{"--db", "r.fdb", "a.xml", ""}, "an empty file name"},
      {{"--db", "r.fdb", "a\nb.xml"}, "the file name \"a\\nb.xml\" holds a line break"},
      {{"--db", "r.fdb", "a\r.xml"}, "the file name \"a\\r.xml\" holds a line break"},
      {{"--db", "r.fdb", "日誌.xml"}, "the file name \"日誌.xml\" holds \"日\" (U+65E5), which Windows-1251 cannot write"},
      {{"--db", "r.fdb", "--person", "Ωmega", "a.xml"}, "the value of --person holds \"Ω\" (U+03A9)"},
      {{"--db", "r.fdb", "\xff.xml"}, "the file name \"\xff.xml\" holds the byte 0xFF, which is not UTF-8"},
      {{"--db", "r.fdb", "--frobnicate", "a.xml"}, "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    const HostRun run = RunHost(c.args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("keltrix-import: " + c.says), std::string::npos) << run.output;
    // A usage error also has to point the user to the help option.
    EXPECT_NE(run.output.find("--help"), std::string::npos) << run.output;
  }
}

TEST_F(HostCommandLine, HelpListsTheOptionsTheSettingsFileAndTheEnvironment) {
  const HostRun run = RunHost({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"--db DATABASE", "--person NAME", "--dest NAME", "--attach-root DIR/", "--synonyms FILE",
                           "--caches", "--use-input-date", "--close", "--end-in-30-days", "esoed",
                           "/etc/keltrix/keltrix.conf", "KELTRIX_SETTINGS", "KELTRIX_LOG_DIR",
                           "KELTRIX_DEBUG_OUTPUT", "TMPDIR", "Exit status"})
    EXPECT_NE(run.output.find(word), std::string::npos) << word;
}

TEST_F(HostCommandLine, RegistryThatCannotBeOpenedExitsWithOne) {
  // The input file is really written, so the failure can come only from the database path, whose
  // folder is not created. Status 1 keeps this apart from the 2 of a usage error.
  const std::string file = dir.File("a.xml");
  test::WriteFileBytes(file, "<Export/>");
  const HostRun run = RunHost({"--db", dir.File("missing/registry.fdb"), file});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("keltrix: "), std::string::npos) << run.output;  // the library's own message
  EXPECT_NE(run.output.find("keltrix-import: the registry could not be set up"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace keltrix
