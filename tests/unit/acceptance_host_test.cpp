// Acceptance: batches written the way outside users write them, imported by
// keltrix-import into a fresh registry with its attachments on a real FTP
// server, and the rows read back. The fixtures in fixtures/acceptance/ mix
// what the format allows: any root name, sections in any order, attributes,
// comments, CDATA, a section name in lower case, windows-1251, UTF-8 and
// UTF-16, repeated sections, follow-ups, answer and deleted documents, and
// attachments whose names hold Cyrillic letters and blanks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "FtpServer.h"
#include "HostProgram.h"
#include "TempDir.h"
#include "TestRegistry.h"
#include "TestText.h"

namespace keltrix {
namespace {

using test::Cp;
using test::HostRun;
using Rows = std::vector<std::vector<std::string>>;

const std::string kFixtures = std::string(KELTRIX_FIXTURES) + "/acceptance";
const std::string kAttachments = kFixtures + "/attachments/";

class Acceptance : public test::HostFixture {};

TEST_F(Acceptance, BatchOfEveryKindLandsAsTheFormatSays) {
  test::TestRegistry registry;
  test::FtpServer server;
  UseStore(registry, server);
  const HostRun run = Host({"--db", registry.path(), "--person", "Стефка Ангелова Начева", "--dest", "Деловодство",
                            "--use-input-date", "--attach-root", kAttachments, kFixtures + "/01-every-field.xml",
                            kFixtures + "/02-windows-1251.xml", kFixtures + "/03-utf-16.xml",
                            kFixtures + "/04-not-stored.xml"});
  ASSERT_EQ(run.status, 0) << run.output;

  // The follow-ups found their parent by number and input date, and by id;
  // the answer document registered nothing; the deleted one moved; a type
  // "резолюция" in lower case is a document type like any other.
  EXPECT_EQ(registry.Select("SELECT doc_id, doc_idtxt, doc_old_our, doc_ictype, doc_direction, doc_from "
                            "FROM documents ORDER BY doc_id"),
            (Rows{{"1", Cp("ВХ-1"), "0", "11", "0", "1"},
                  {"2", Cp("ИЗХ-1"), "1", "15", "1", "1"},
                  {"3", Cp("ВХ-1-1"), "1", "12", "0", "1"},
                  {"5", Cp("Ж-7"), "0", "11", "0", "3"},
                  {"6", Cp("У-16"), "0", "17", "2", "3"},
                  {"7", Cp("Н-2"), "0", "17", "2", "3"},
                  {"999000004", Cp("ВХ-2"), "0", "17", "2", "1"}}));
  EXPECT_NE(run.output.find("Answer document -1: property detail not written"), std::string::npos) << run.output;

  // Every field of the first document, the CDATA one absent.
  EXPECT_EQ(registry.Select(
                "SELECT d.doc_about, d.doc_extid, CAST(d.doc_price AS NUMERIC(9,2)), d.doc_fnum, d.doc_str1, "
                "d.doc_dtcor, d.doc_dtend, d.doc_dtzav, d.doc_cadnum, d.doc_153, t.doct_txt, c.classt_txt, "
                "r.ri_prefix, de.dest_txt, e.res_txt, s.service_txt, q.res_txt, z.zn_txt, sd.sd_text, ts.sd_text "
                "FROM documents d LEFT JOIN doctype_nom t ON t.doct_id = d.doc_type "
                "LEFT JOIN classtype_nom c ON c.classt_id = d.doc_class "
                "LEFT JOIN regind_nom r ON r.regind_id = d.doc_regid "
                "LEFT JOIN destination_nom de ON de.dest_id = d.doc_dest "
                "LEFT JOIN resolutors_nom e ON e.res_id = d.doc_exec "
                "LEFT JOIN services s ON s.service_id = d.doc_service "
                "LEFT JOIN resolutors_nom q ON q.res_id = d.doc_req LEFT JOIN zone_nom z ON z.zn_id = d.doc_zone "
                "LEFT JOIN subdev sd ON sd.sd_id = d.doc_subd LEFT JOIN subdev ts ON ts.sd_id = d.doc_trgsubdev "
                "WHERE d.doc_id = 1"),
            (Rows{{Cp("Искане за скица & удостоверение"), "EXT-55/2024", "12.50", "<null>",
                   Cp("Подадена на гише \"3\""), "2024-02-01 00:00:00.0000", "2024-02-20 00:00:00.0000",
                   "2024-02-05 09:15:00.0000", "68134.1.2", "153-1", Cp("Молба"), Cp("Общи"), Cp("ВХ-"),
                   Cp("Деловодство"), Cp("Иван Иванов Петров"), Cp("Издаване на скица"), Cp("Мария Петрова Колева"),
                   Cp("Зона А"), Cp("Отдел Юг"), Cp("Отдел Север")}}));
  EXPECT_EQ(registry.Value("SELECT doc_about FROM documents WHERE doc_id = 6"), Cp("Текст в UTF-16 и € извън: ?"));
  EXPECT_EQ(registry.Value("SELECT doc_about FROM documents WHERE doc_id = 5"), Cp("Жалба „за шум“ – №7"));
  EXPECT_EQ(registry.Select("SELECT dei_id, REPLACE(CAST(dei_blob AS VARCHAR(200)), ASCII_CHAR(13), '|') "
                            "FROM docextinfo ORDER BY dei_id"),
            (Rows{{"1", Cp("DOC_UID=6b0e3f0c|DocAddrHistory=ул. Първа 1; ул. Втора 2")},
                  {"999000004", Cp("DOC_UID=|DocAddrHistory=стар адрес")}}));

  // The same EGN is one correspondent; the further one is linked.
  EXPECT_EQ(registry.Select("SELECT cor_id, cor_name, cor_egn FROM coresp ORDER BY cor_id"),
            (Rows{{"1", Cp("Петър Георгиев"), "8001011234"},
                  {"2", Cp("Анна Георгиева"), "<null>"},
                  {"3", Cp("Гражданин Без ЕГН"), "<null>"}}));
  EXPECT_EQ(registry.Select("SELECT dc_docid, dc_corid FROM doccor"), (Rows{{"1", "2"}}));

  // Both "Resolutions" sections, the answered one with its computed term.
  EXPECT_EQ(registry.Select("SELECT res_id, res_num, res_task, res_txt, data_ans, CAST(res_term AS INTEGER), "
                            "res_enddate, data_req, res_doc153 FROM resols ORDER BY res_id, res_num"),
            (Rows{{"1", "1", Cp("Да се изготви скица"), Cp("Скицата е изготвена"), "2024-02-07 12:00:00.0000", "3",
                   "2024-02-08 12:00:00.0000", "2024-02-05 10:00:00.0000", "<null>"},
                  {"1", "2", Cp("Да се връчи"), "<null>", "<null>", "10", "2024-02-18 00:00:00.0000",
                   "2024-02-08 00:00:00.0000", "r-153"}}));
  EXPECT_EQ(registry.Select("SELECT p.dpd_docid, p.dpd_address, p.dpd_street, p.dpd_cadrajon, p.dpd_cadprop, "
                            "p.dpd_cadbuild, p.dpd_cadobj, p.dpd_cadoldrnum, p.dpd_regsection, p.dpd_regparcel, "
                            "u.res_txt FROM docpropdetail p JOIN resolutors_nom u ON u.res_id = p.dpd_userid"),
            (Rows{{"1", Cp("гр. Пловдив"), Cp("ул. Главна"), Cp("Център"), "56784.1.1", "1", "2", "3", "4", "5",
                   Cp("Иван Иванов Петров")}}));

  // Uploaded (way 1, the missing one logged), registered (way 0) and not
  // stored at all (way 2); the comment's tagged parts in their columns.
  EXPECT_NE(run.output.find("Attachment file not found: " + kAttachments + "папка с интервали\\\\липсва.txt"),
            std::string::npos)
      << run.output;
  const Rows stored = registry.Select(
      "SELECT ftps_id, ftps_num, ftps_org_num, ftps_org_name, '[' || ftps_comment || ']', ftps_codeids, ftps_type, "
      "ftps_unote, ftps_doc153, ftps_ftp_name FROM ftp_storage WHERE ftps_id <> 0 ORDER BY ftps_uid");
  ASSERT_EQ(stored.size(), 4u);
  const Rows expected = {
      {"1", "0", "1", Cp("Заявление за скица.txt"), Cp("[Сканирано ]"), "7", "COPY", Cp("бележка \"\"важна\"\""),
       "f-153"},
      {"1", "1", "1", Cp("отговор № 5.txt"), Cp("[отговор]"), "", "ORIGINAL", "", "<null>"},
      {"5", "0", "1", Cp("Заявление за скица.txt"), "[]", "", "ORIGINAL", "", "<null>"},
      {"6", "0", "1", Cp("скан.pdf"), Cp("[вече качен]"), "", "ORIGINAL", "", "u-153"}};
  const char* sources[] = {"папка с интервали/Заявление за скица.txt", "отговори/отговор № 5.txt",
                           "папка с интервали/Заявление за скица.txt", nullptr};
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::vector<std::string> row(stored[i].begin(), stored[i].end() - 1);
    EXPECT_EQ(row, expected[i]) << i;
    if (sources[i])
      EXPECT_EQ(test::ReadFileBytes(server.OnDisk(stored[i].back())), test::ReadFileBytes(kAttachments + sources[i]))
          << stored[i].back();
    else
      EXPECT_EQ(stored[i].back(), "_dir00007/ABC.pdf");
  }

  std::vector<std::string> logged;
  for (const char* line : {"ВХ-1@05.02.2024 09:15", "ИЗХ-1@06.02.2024", "ВХ-1-1@", "ВХ-1@", "ВХ-2@", "Ж-7@", "У-16@",
                           "Н-2@"})
    logged.push_back(Cp(line) + "\r");
  EXPECT_EQ(SimpleLogLines(), logged);
}

// The registry's path reaches the client library in the host's character
// set, whatever locale the environment names.
TEST_F(Acceptance, RegistryInAFolderWithCyrillicLettersAndBlanksOpens) {
  test::TestRegistry registry;
  const std::string folder = dir.File("Регистри 2024");  // UTF-8 on disk
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string moved = folder + "/регистър.fdb";
  ASSERT_EQ(rename(registry.path().c_str(), moved.c_str()), 0);
  for (const char* locale : {"C", "C.UTF-8"}) {
    ::setenv("LC_ALL", locale, 1);
    const HostRun run = Host({"--db", moved, Batch("one.xml", 1, 1)});
    EXPECT_EQ(run.status, 0) << locale << "\n" << run.output;
  }
  ::unsetenv("LC_ALL");
  ASSERT_EQ(rename(moved.c_str(), registry.path().c_str()), 0);
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "2");
}

TEST_F(Acceptance, RegistryThatIsNotThereIsNamedAsGiven) {
  const std::string missing = dir.File("Регистри 2024/регистър.fdb");
  const HostRun run = Host({"--db", missing, Batch("one.xml", 1, 1)});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("for file \"" + missing + "\""), std::string::npos) << run.output;
}

// An FTP user whose name begins with "D" stores packed files; without the
// scramble key every attachment is refused, the log says why, and the
// status says that attachments were not stored.
TEST_F(Acceptance, PackedStoreWithoutItsKeyNamesTheMissingSetting) {
  test::TestRegistry registry;
  test::FtpServerOptions options;
  options.user = "Dkeltrix";
  test::FtpServer server(options);
  UseStore(registry, server);
  const std::string file = dir.File("packed.xml");
  test::WriteFileBytes(file,
                       "<Export><Flags><OrgExportWay>1</OrgExportWay></Flags><Documents><Doc><DocNumber>P-1"
                       "</DocNumber><DocAttachments><A><FileName>" + std::string("отговор № 5.txt") +
                           "</FileName><FileFTPName>" + "отговори/" + "</FileFTPName></A></DocAttachments></Doc>"
                           "</Documents></Export>");
  const HostRun run = Host({"--db", registry.path(), "--attach-root", kAttachments, file});
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_EQ(test::LastLine(run.output), "keltrix-import: 1 attachments not stored; the log names each one");
  EXPECT_NE(run.output.find("Attachment not stored: " + kAttachments + "отговори\\\\отговор № 5.txt : cannot pack " +
                            kAttachments + "отговори/отговор № 5.txt: the setting archive_scramble_key is missing"),
            std::string::npos)
      << run.output;
}

// A login key of the wrong length decodes the stored FTP login to nothing;
// the store stays off and says which setting is at fault, instead of an FTP
// server's refusal of an empty user name.
TEST_F(Acceptance, FtpLoginKeyOfTheWrongLengthIsNamed) {
  test::TestRegistry registry;
  test::FtpServer server;
  UseStore(registry, server);
  const std::string conf = dir.File("keltrix.conf");
  test::WriteFileBytes(conf, "ftp_login_key=" + kLoginKey.substr(0, 12) + "\n");
  const HostRun run = Host({"--db", registry.path(), Batch("one.xml", 1, 1)});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("keltrix: setting ftp_login_key must have 13 characters"), std::string::npos)
      << run.output;
}

// A reader of the log that goes away (keltrix-import ... | head) stops the
// batch as SIGTERM does: after the current file, with the import log
// written, never in the middle of a document. The test closes its end of the
// host's output at the start line of the first file, which logs more than
// the pipe's page after it.
TEST_F(Acceptance, ClosedOutputStopsTheBatchAfterTheCurrentFile) {
  test::TestRegistry registry;
  const std::string one = Batch("one.xml", 1, 300), two = Batch("two.xml", 301, 1);
  test::HostProcess host({"--db", registry.path(), one, two}, dir.File("stderr"));
  ASSERT_TRUE(host.ReadUntil("Започване парсване на файл " + one + "\n")) << host.output();
  host.CloseOutput();
  const int status = host.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(test::ReadFileBytes(dir.File("stderr")).find("stopped after 1 of 2 files"), std::string::npos)
      << test::ReadFileBytes(dir.File("stderr"));
  EXPECT_EQ(SimpleLogLines().size(), 300u);
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "300");
}

// The root's sections are named exactly: "documents" in lower case is no
// section, and the file imports nothing, but says so.
TEST_F(Acceptance, FileWithoutADocumentsSectionSaysSo) {
  test::TestRegistry registry;
  const std::string file = dir.File("lower.xml");
  test::WriteFileBytes(file, "<Export><documents><Doc><DocNumber>L-1</DocNumber></Doc></documents></Export>");
  const HostRun run = Host({"--db", registry.path(), file});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("No \"Documents\" section: nothing imported"), std::string::npos) << run.output;
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM documents"), "0");
}

// A document that stops the batch without a registry failure says why, and
// the documents before it stay.
TEST_F(Acceptance, DocumentThatStopsTheBatchSaysWhy) {
  struct Case {
    const char* document;  // the second of three
    std::string says;
  };
  const Case cases[] = {
      {"<DocNumber>N-2</DocNumber><Resolutions><R><ResTaskText>a<!-- so no text --></ResTaskText><ResDateTerm>5</ResDateTerm></R></Resolutions>",
       "Resolution of document 2 without ResTaskText and ResAnswerText: not created"},
      {"<DocNumber>N-2</DocNumber><Resolutions><R/></Resolutions>",
       "Document N-2: resolution 1 was not created; the import stops here"},
      {"<DocNumber>N-2</DocNumber><DocType>Резолюция</DocType>",
       "Answer document N-2: no document has this number; not recorded"},
      {"<DocType>Резолюция</DocType>", "Answer document without DocNumber or DocRelatedTo: not recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    test::TestRegistry registry;
    const std::string file = dir.File("stop.xml");
    test::WriteFileBytes(file, std::string("<Export><Documents><D><DocNumber>N-1</DocNumber></D><D>") + c.document +
                                   "</D><D><DocNumber>N-3</DocNumber></D></Documents></Export>");
    const HostRun run = Host({"--db", registry.path(), file});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("N-3"), std::string::npos) << run.output;
    EXPECT_EQ(registry.Value("SELECT MIN(doc_idtxt) FROM documents"), "N-1");
  }
}

// A failed document ends the batch: what came before it stays committed and
// logged, later documents and files are not read, and the host says where.
TEST_F(Acceptance, FailureInTheMiddleOfAListKeepsWhatCameBefore) {
  test::TestRegistry registry;
  const std::string one = Batch("one.xml", 1, 2);
  const std::string two = Batch("two.xml", 3, 3, 4, "<DocDateEnd>31.02.2024</DocDateEnd>");
  const std::string three = Batch("three.xml", 6, 1);
  const HostRun run = Host({"--db", registry.path(), one, two, three});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Error saving Document No: N-4 -- 0"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("keltrix-import: the import failed in " + two + "; later files were not imported"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Започване парсване на файл " + three), std::string::npos) << run.output;
  EXPECT_EQ(registry.Select("SELECT doc_idtxt FROM documents ORDER BY doc_id"), (Rows{{"N-1"}, {"N-2"}, {"N-3"}}));
  EXPECT_EQ(registry.Value("SELECT COUNT(*) FROM coresp"), "4");
  EXPECT_EQ(SimpleLogLines(), (std::vector<std::string>{"N-1@\r", "N-2@\r", "N-3@\r"}));
}

}  // namespace
}  // namespace keltrix
