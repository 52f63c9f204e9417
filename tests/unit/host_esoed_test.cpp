// keltrix-import esoed as a user runs it: one exchange message from a file
// into a sample registry, its exit status and what it prints.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "HostProgram.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"
#include "esoed_fixture.h"

namespace keltrix {
namespace {

using test::Cp;
using test::HostRun;
using test::LastLine;
using test::RunHost;
using Rows = std::vector<std::vector<std::string>>;

// Each test runs keltrix-import esoed as a program of its own and judges it from outside, by its
// exit status, its printed text and the rows it leaves in the registry. The fixture supplies the
// folder, the registry and a full set of message options, so a test varies only the service URI,
// the correlation id and the file. The statuses form a contract: 0 when a document was registered,
// 1 when none was or the file was refused, 2 when the command line itself is wrong.
class HostEsoed : public ::testing::Test {
 protected:
  // The folder and the registry already exist when this body runs. Both variables are set before
  // any host starts, and no test here creates the settings file that is named.
  HostEsoed() {
    ::setenv("KELTRIX_LOG_DIR", dir.path().c_str(), 1);
    ::setenv("KELTRIX_SETTINGS", dir.File("no-settings.conf").c_str(), 1);
  }

  // The arguments of keltrix-import esoed with the message options, then
  // `extra`.
  std::vector<std::string> EsoedArgs(const std::string& serviceUri, const std::string& correlationId,
                                     const std::vector<std::string>& extra) const {
    // An empty correlation id is still passed as an argument of its own, so the option counts as
    // given.
    std::vector<std::string> args = {"esoed",          "--db",          registry.path(),
                                     "--service-uri",  serviceUri,      "--correlation-id",
                                     correlationId,    "--message-date", "2024-03-11T11:42:17+02:00",
                                     "--document-uri", "urn:doc:7"};
    // The extras go last, so a file given there follows the options.
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  HostRun Esoed(const std::string& serviceUri, const std::string& correlationId, std::vector<std::string> extra) {
    return RunHost(EsoedArgs(serviceUri, correlationId, extra));
  }

  // Every call uses the same path, so a message has to be consumed before the next one is made.
  std::string MessageFile(const std::string& bytes) {
    const std::string path = dir.File("message.xml");
    test::WriteFileBytes(path, bytes);
    return path;
  }

  test::TempDir dir;
  test::TestRegistry registry;
};

TEST_F(HostEsoed, RegistersTheMessageOfAFileAndPrintsTheId) {
  test::SeedExchangeRegistry(registry);
  // A correlation id in Cyrillic letters finds the earlier document only
  // when the command line's UTF-8 reached the library as the same text.
  registry.Isql(Cp("INSERT INTO documents (doc_id, doc_idtxt) VALUES (500, 'A-1');"
                   "INSERT INTO docextinfo (dei_id, dei_num, dei_esoedcorrelation) VALUES (500, 0, 'връзка-7');"));
  // The file's bytes reach the library as they are, read as Windows-1251
  // whatever the declaration says.
  const std::string about = Cp("Искане за скица");
  // Only the declaration changes: 12 is the length of "windows-1251", and the text stays in
  // Windows-1251 bytes, so a reader that obeyed the declaration would get the subject wrong.
  std::string xml = test::MessageXml({test::MessageDocument(about, {Cp("Иван Петров")})});
  xml.replace(xml.find("windows-1251"), 12, "UTF-8");
  const HostRun run = Esoed("urn:test:certificate", "връзка-7", {MessageFile(xml)});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(LastLine(run.output), "1") << run.output;
  EXPECT_NE(run.output.find("Успешно отворена база данни.\n"), std::string::npos) << run.output;
  // The seeded document 500 is left out of the selection and shows up only as the link in
  // doc_old_our. The message date 11:42:17 at +02:00 is stored as 09:42:17, which is UTC.
  EXPECT_EQ(registry.Select("SELECT doc_id, doc_pd, doc_old_our, doc_dtcor, doc_about FROM documents "
                            "WHERE doc_id < 500"),
            (Rows{{"1", "2", "500", "2024-03-11 09:42:17.0000", about}}));
}

// SeedExchangeRegistry is not called here, so the service URI matches no preset; that is reported
// in the output but is no failure, and the status stays 0.
TEST_F(HostEsoed, FreshSampleRegistryTakesTheMessageWithItsDefaultPreset) {
  const HostRun run = Esoed("urn:unknown", "", {MessageFile(test::MessageXml({test::MessageDocument("a", {"b"})}))});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(LastLine(run.output), "1") << run.output;
  EXPECT_NE(run.output.find("Не е намерен PREDEF запис с УРИ urn:unknown. Завеждане по подразбиране\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(registry.Select("SELECT doc_pd, doc_type, doc_dest, doc_exec FROM documents"),
            (Rows{{"1", "1", "1", "1"}}));
}

TEST_F(HostEsoed, NothingRegisteredExitsWithOne) {
  struct Case {
    std::string xml;
    std::string says;
  };
  const Case cases[] = {
      {test::MessageXml({}), ""},
      {test::MessageXml({test::MessageDocument("a", {"b"})}), "Грешка при завеждане на документ URI urn:doc:7\n"},
  };
  // With every preset gone, the default one included, the message that does hold a document cannot
  // be registered either.
  registry.Isql("DELETE FROM predef;");
  for (const Case& c : cases) {
    const HostRun run = Esoed("urn:test:certificate", "", {MessageFile(c.xml)});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("keltrix-import: esoed: no document of " + dir.File("message.xml") + " was registered"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // Both cases ran against this one registry, so a single count at the end covers them.
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "0");
}

TEST_F(HostEsoed, FileThatCannotBeReadExitsWithOne) {
  const HostRun missing = Esoed("urn:x", "", {dir.File("missing.xml")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("keltrix-import: esoed: cannot open " + dir.File("missing.xml")), std::string::npos)
      << missing.output;
  // On Linux a folder can be opened for reading, so a successful open alone does not show that the
  // path is a file.
  const HostRun folder = Esoed("urn:x", "", {dir.path()});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.output.find("is not a file"), std::string::npos) << folder.output;
  // The length is given because a plain literal would end at the NUL: 9 bytes of opening tag, the
  // NUL and 10 of closing tag make 20.
  const HostRun nul = Esoed("urn:x", "", {MessageFile(std::string("<Message>\0</Message>", 20))});
  EXPECT_EQ(nul.status, 1);
  EXPECT_NE(nul.output.find("holds a NUL byte"), std::string::npos) << nul.output;
}

// A FIFO that nobody writes would hold an open that waits for good.
TEST_F(HostEsoed, FifoThatNobodyWritesIsRefusedAtOnce) {
  const std::string fifo = dir.File("message.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The host is started directly and not through Esoed, so that the wait for it can be bounded.
  test::HostProcess host(EsoedArgs("urn:x", "", {fifo}), dir.File("stderr"));
  ASSERT_TRUE(host.WaitWithin(std::chrono::seconds(20))) << "still waiting on the FIFO after 20 s";
  const int status = host.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The whole of standard error is compared, so any further line fails the test.
  EXPECT_EQ(test::ReadFileBytes(dir.File("stderr")), "keltrix-import: esoed: " + fifo + " is not a file but a FIFO\n");
}

// The arguments are refused before the database or the message matters, so r.fdb and m.xml need
// not exist. When several things are wrong, one is named: the first case also lacks the URIs but
// hears about --db, and an unknown option or an unwritable value is reported although
// --service-uri is missing too.
TEST_F(HostEsoed, UsageErrorsExitWithTwoAndNameTheFault) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"esoed", "m.xml"}, "--db DATABASE is missing"},
      {{"esoed", "--db", "r.fdb", "m.xml"}, "--service-uri URI is missing"},
      {{"esoed", "--db", "r.fdb", "--service-uri", "u", "--correlation-id", "", "--message-date", "d", "m.xml"},
       "--document-uri URI is missing"},
      {{"esoed", "--db", "r.fdb", "--service-uri", "u", "--correlation-id", "c", "--message-date", "d",
        "--document-uri", "x"},
       "no FILE (the message's XML)"},
      {{"esoed", "--db", "r.fdb", "--service-uri", "u", "--correlation-id", "c", "--message-date", "d",
        "--document-uri", "x", "a.xml", "b.xml"},
       "esoed takes one FILE, not 2"},
      {{"esoed", "--db", "r.fdb", "--person", "Иван Петров", "m.xml"}, "esoed takes no option --person"},
      {{"esoed", "--db", "r.fdb", "--caches", "m.xml"}, "esoed takes no option --caches"},
      {{"--db", "r.fdb", "--service-uri", "u", "a.xml"}, "only esoed takes the option --service-uri"},
      {{"esoed", "--db", "r.fdb", "--correlation-id", "日", "m.xml"},
       "the value of --correlation-id holds \"日\" (U+65E5), which Windows-1251 cannot write"},
  };
  for (const Case& c : cases) {
    // The arguments go straight to RunHost, since Esoed would fill in the very options that these
    // cases leave out.
    const HostRun run = RunHost(c.args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("keltrix-import: " + c.says), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace keltrix
