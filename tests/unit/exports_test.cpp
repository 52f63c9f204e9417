// The four exports, loaded with dlopen as a host loads them: their results
// in each state of the library, the file-list splitting, and what a second
// set-up does with the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "FtpServer.h"
#include "FtpStoreRows.h"
#include "ImportLog.h"
#include "KeltrixLibrary.h"
#include "TestRegistry.h"
#include "TestText.h"

namespace keltrix {
namespace {

using test::Cp;

const std::string kNoDocuments = "<?xml version=\"1.0\"?><Export><Flags/></Export>";

class Exports : public ::testing::Test {
 protected:
  Exports() {
    ::setenv("KELTRIX_LOG_DIR", logDir.path().c_str(), 1);
    ::setenv("KELTRIX_SETTINGS", files.File("no-settings.conf").c_str(), 1);
  }

  // InitKeltrix with the test's callbacks and every switch off.
  int Init(const std::string& database) {
    return lib.InitKeltrix(0, database.c_str(), "", "", "", "", "", 0, 0, 0, 0, log.Event(), progress.Event());
  }

  std::string File(const std::string& name, const std::string& content = kNoDocuments) {
    const std::string path = files.File(name);
    test::WriteFileBytes(path, content);
    return path;
  }

  std::vector<std::string> Started() const { return log.After(Cp("Започване парсване на файл ")); }

  test::KeltrixLibrary lib;
  test::TempDir files, logDir;
  test::HostLog log;
  test::HostProgress progress;
};

TEST(ExportsSymbols, OnlyTheFourFunctionsAreExported) {
  std::string output;
  ASSERT_EQ(test::RunProgram({"nm", "-D", "--defined-only", test::KeltrixLibrary::Path()}, output), 0) << output;
  std::set<std::string> names;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (const auto blank = line.rfind(' '); blank != std::string::npos) names.insert(line.substr(blank + 1));
  EXPECT_EQ(names, (std::set<std::string>{"FreeImportDLL", "ImportFromESOED", "ImportFromXML", "InitKeltrix"}));
}

TEST_F(Exports, WithoutInitKeltrixAnEmptyListSucceedsAndAnyOtherFails) {
  const std::string file = File("a.xml");
  for (int round = 0; round < 2; ++round) {  // before InitKeltrix, then after FreeImportDLL
    test::StderrCapture messages;
    EXPECT_EQ(lib.ImportFromXML(""), 1);
    EXPECT_EQ(lib.ImportFromXML(nullptr), 1);
    EXPECT_EQ(messages.Text(), "");
    EXPECT_EQ(lib.ImportFromXML(file.c_str()), 0);
    EXPECT_EQ(messages.Text(),
              "keltrix: Грешка при импортване на документи [LoadXMLinData] библиотеката не е инициализирана "
              "(InitKeltrix)\n");
    lib.FreeImportDLL();
    lib.FreeImportDLL();
  }
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(progress.reports.empty());
}

TEST_F(Exports, UnreachableRegistryFailsWithSetUpsMessageAndImportsNothing) {
  const std::string file = File("a.xml");
  test::StderrCapture messages;
  EXPECT_EQ(Init(files.File("missing/registry.fdb")), 0);
  const std::string setUp = messages.Text();
  EXPECT_NE(setUp.find("missing/registry.fdb"), std::string::npos) << setUp;
  EXPECT_EQ(setUp.find("InitKeltrix"), std::string::npos) << setUp;

  EXPECT_EQ(lib.ImportFromXML(file.c_str()), 0);
  EXPECT_EQ(messages.Text().substr(setUp.size()),
            "keltrix: Грешка при импортване на документи [LoadXMLinData] инициализацията в InitKeltrix не е "
            "успяла\n");
  EXPECT_TRUE(Started().empty());
  EXPECT_TRUE(progress.reports.empty());
  lib.FreeImportDLL();
  lib.FreeImportDLL();
  EXPECT_EQ(lib.ImportFromXML(""), 1);
}

TEST_F(Exports, FailureOutsideTheDatabaseStageIsShownAsInitKeltrixs) {
  const std::string file = File("a.xml");
  test::StderrCapture messages;
  ::setenv("TMPDIR", (file + "/below-a-file").c_str(), 1);  // no work directory can be made there
  EXPECT_EQ(Init(files.File("registry.fdb")), 0);
  const std::string shown = messages.Text();
  EXPECT_EQ(shown.rfind("keltrix: Грешка при инициализация в InitKeltrix ", 0), 0u) << shown;
  EXPECT_EQ(lib.ImportFromXML(file.c_str()), 0);
  lib.FreeImportDLL();
}

TEST_F(Exports, NullTextsReadAsEmpty) {
  test::StderrCapture messages;
  EXPECT_EQ(lib.InitKeltrix(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, {}, {}), 0);
  const TESOEDMessage empty{};
  EXPECT_EQ(lib.ImportFromESOED(nullptr, nullptr, &empty, {}), 0);
  lib.FreeImportDLL();
}

TEST_F(Exports, ExchangeMessageThatIsNullReturnsAtOnce) {
  test::StderrCapture messages;
  EXPECT_EQ(lib.ImportFromESOED("<Export/>", files.File("missing.fdb").c_str(), nullptr, log.Event()), 0);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(messages.Text(), "");
}

TEST_F(Exports, ExchangeTextThatDoesNotParseIsOneLogLineWithItsLineBreaks) {
  test::StderrCapture messages;
  const TESOEDMessage message{};
  EXPECT_EQ(lib.ImportFromESOED("<Export>", files.File("missing.fdb").c_str(), &message, log.Event()), 0);
  const auto failures = log.After(Cp("Грешка при парсване на XML съдържание "));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].substr(0, 12), "\r\n<Export>\r\n");
}

class ExportsOnRegistry : public Exports {
 protected:
  static std::string OneDocument(const std::string& number) {
    return "<?xml version=\"1.0\"?><Export><Documents><Doc><DocNumber>" + number +
           "</DocNumber><DocDateInput>05.01.2024</DocDateInput><DocInputType>IN</DocInputType></Doc></Documents>"
           "</Export>";
  }
  // The simple import log: the one file the walkers wrote.
  std::string SimpleLog() const { return test::ImportLogText(logDir.path()); }

  test::TestRegistry registry;
};

TEST_F(ExportsOnRegistry, FileListIsSplitAtEveryLineEndAndNotTrimmed) {
  const std::string a = File("a.xml"), b = File("b.xml"), blank = File("c.xml ");
  ASSERT_EQ(Init(registry.path()), 1);
  struct Case {
    std::string list;
    std::vector<std::string> started;
  };
  const Case cases[] = {
      {a + "\n" + b, {a, b}},
      {a + "\r\n" + b, {a, b}},
      {a + "\r" + b, {a, b}},
      {a + "\r\n", {a}},
      {a + "\n\n" + b, {a, b}},  // an empty line names no file
      {blank, {blank}},          // found only under its name as written
  };
  for (const Case& c : cases) {
    log.lines.clear();
    progress.reports.clear();
    EXPECT_EQ(lib.ImportFromXML(c.list.c_str()), 1) << c.list;
    EXPECT_EQ(Started(), c.started) << c.list;
    EXPECT_EQ(progress.reports.back(), 100) << c.list;
  }
  log.lines.clear();
  progress.reports.clear();
  EXPECT_EQ(lib.ImportFromXML(""), 1);
  EXPECT_TRUE(progress.reports.empty());
  {
    test::StderrCapture messages;
    const std::string trailing = a + " ";
    EXPECT_EQ(lib.ImportFromXML(trailing.c_str()), 0);
    EXPECT_EQ(log.After(Cp("Грешка при зареждане на ")), std::vector<std::string>{trailing});
  }
  lib.FreeImportDLL();
}

TEST_F(ExportsOnRegistry, SecondInitKeltrixCommitsTheFirstImportAndWritesItsLog) {
  test::TestRegistry second;
  ASSERT_EQ(Init(registry.path()), 1);
  ASSERT_EQ(lib.ImportFromXML(File("a.xml", OneDocument("A-1")).c_str()), 1);
  ASSERT_EQ(Init(second.path()), 1);
  // The first connection is closed (another process may open the file)
  // and its work committed.
  EXPECT_EQ(registry.Value("SELECT doc_idtxt FROM documents"), "A-1");
  EXPECT_EQ(SimpleLog(), "A-1@05.01.2024\r\n");
  ASSERT_EQ(lib.ImportFromXML(File("b.xml", OneDocument("B-1")).c_str()), 1);
  lib.FreeImportDLL();
  EXPECT_EQ(second.Value("SELECT doc_idtxt FROM documents"), "B-1");
}

TEST_F(ExportsOnRegistry, BooleanOfTwoCountsAsTrue) {
  ASSERT_EQ(lib.InitKeltrix(0, registry.path().c_str(), "", "", "", "", "", 2, 2, 2, 0, log.Event(), {}), 1);
  ASSERT_EQ(lib.ImportFromXML(File("a.xml", OneDocument("A-1")).c_str()), 1);
  lib.FreeImportDLL();
  // Registered on its input date (UseInputDate) and closed (CloseOnImport).
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents WHERE CAST(doc_dtzav AS DATE) = DATE '2024-01-05' "
                           "AND doc_dtclose IS NOT NULL"),
            "1");

  test::TestRegistry second;
  ASSERT_EQ(lib.InitKeltrix(0, second.path().c_str(), "", "", "", "", "", 0, 0, 0, 2, log.Event(), {}), 1);
  ASSERT_EQ(lib.ImportFromXML(File("b.xml", OneDocument("B-1")).c_str()), 1);
  lib.FreeImportDLL();
  EXPECT_EQ(second.Value("SELECT COUNT(*) FROM documents WHERE CAST(doc_dtend AS DATE) = CURRENT_DATE + 30 "
                         "AND doc_dtclose IS NULL"),
            "1");
}

// An exchange message against another registry between InitKeltrix and
// ImportFromXML sets up a store of its own; the XML road's attachment still
// goes to the XML road's server.
TEST_F(ExportsOnRegistry, ExchangeMessageOnAnotherRegistryLeavesTheXmlRoadItsStore) {
  const std::string key = "KQZXWVUTSRPON";
  const std::string conf = files.File("keltrix.conf");
  test::WriteFileBytes(conf, "ftp_login_key=" + key + "\n");
  chmod(conf.c_str(), 0600);
  ::setenv("KELTRIX_SETTINGS", conf.c_str(), 1);
  test::FtpServer ours, theirs;
  test::TestRegistry other;
  test::UseFtpStore(registry, ours, key);
  test::UseFtpStore(other, theirs, key);
  std::filesystem::create_directory(files.File("in"));
  test::WriteFileBytes(files.File("in/scan.txt"), "scanned");
  const std::string file = File("a.xml",
                                "<?xml version=\"1.0\"?><Export><Flags><OrgExportWay>1</OrgExportWay></Flags>"
                                "<Documents><Doc><DocNumber>A-1</DocNumber><DocAttachments><A><FileName>scan.txt"
                                "</FileName><FileFTPName>in/scan.txt</FileFTPName></A></DocAttachments></Doc>"
                                "</Documents></Export>");
  const std::string root = files.path() + "/";
  test::StderrCapture messages;
  ASSERT_EQ(lib.InitKeltrix(0, registry.path().c_str(), "", "", "", root.c_str(), "", 0, 0, 0, 0, log.Event(), {}),
            1);
  const TESOEDMessage message{};
  EXPECT_EQ(lib.ImportFromESOED("<Export/>", other.path().c_str(), &message, log.Event()), 0);
  ASSERT_EQ(lib.ImportFromXML(file.c_str()), 1);
  lib.FreeImportDLL();
  const std::string stored = registry.Value("SELECT ftps_ftp_name FROM ftp_storage WHERE ftps_id <> 0");
  EXPECT_EQ(test::ReadFileBytes(ours.OnDisk(stored)), "scanned");
  EXPECT_FALSE(std::filesystem::exists(theirs.OnDisk(stored)));
}

}  // namespace
}  // namespace keltrix
