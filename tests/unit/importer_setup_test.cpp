// The importer's set-up and tear-down against a real sample registry: the
// rows set-up adds, its defaults, the synonym file, and its failures.
#include <sys/stat.h>

#include "importer_fixture.h"
#include "storage/FTP_Access.h"

namespace keltrix {
namespace {

using test::Cp;
using test::ImportSetUp;
using test::Rows;

class SetUpImporter : public test::ImporterFixture {};

class SetUpWithCaches : public test::ImporterFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SetUpWithCaches, EmptyRegistryGetsExactlyTheDefaultRows) {
  ImportSetUp s;
  s.useCaches = GetParam();
  ASSERT_EQ(Init(s), "");
  EXPECT_EQ(Imp().DefaultDestId(), 1);
  EXPECT_EQ(Imp().PersonResId(), 10000);
  EXPECT_EQ(Imp().RouterResId(), 10001);
  EXPECT_EQ(Imp().DefRegIndId(), 1);
  EXPECT_EQ(Imp().UseCaches(), GetParam());
  EXPECT_EQ(log_, (std::vector<std::string>{
                      Cp("Успешно отворена база данни."),
                      Cp("Add in Destination_nom id = 1, Dest_TXT = Деловодство "),
                      Cp("Add in Resolutors_nom id = 10000, Reg_TXT = Иван Петров "),
                      Cp("Add in Resolutors_nom id = 10001, Reg_TXT = Маршрутизатор "),
                      Cp("Add in RegInd id = 1, Reg_TXT = KR-СД- "),
                  }));
  EXPECT_TRUE(messages_.empty());
  // The destination's statements reach the debugger output as they are,
  // without the debug log's time stamp.
  EXPECT_NE(std::find(debug_.begin(), debug_.end(),
                      "select Dest_id from destination_nom where UDF_VClearStr(Dest_txt) = :prmDest_txt "
                      "[prmDest_txt=" + Cp("ДЕЛОВОДСТВО") + "]"),
            debug_.end());
  EXPECT_NE(std::find(debug_.begin(), debug_.end(),
                      "insert into destination_nom (Dest_id,Dest_txt,dest_state) values "
                      "(:prmDest_id,:prmDest_txt,:prmdest_state) [prmDest_id=1;prmDest_txt=" +
                          Cp("Деловодство") + ";prmdest_state=F]"),
            debug_.end());

  // Committed: a second process sees every row once the importer is gone.
  EXPECT_EQ(Select("select dest_id, dest_txt, dest_state from destination_nom"),
            (Rows{{"1", Cp("Деловодство"), "F"}}));
  EXPECT_EQ(reg_.Select("select res_id, res_txt, res_state, res_group, res_post from resolutors_nom order by res_id"),
            (Rows{{"10000", Cp("Иван Петров"), "F", "1", Cp("Авт. добавен")},
                  {"10001", Cp("Маршрутизатор"), "F", "1", Cp("Авт. добавен")}}));
  EXPECT_EQ(reg_.Select("select regind_id, regind_txt, ri_prefix, regind_state, ri_currnumber from regind_nom"),
            (Rows{{"1", Cp("KR-СД-"), Cp("KR-СД-"), "T", "1"}}));
  EXPECT_EQ(reg_.Value("select (select count(*) from doctype_nom) + (select count(*) from classtype_nom) + "
                       "(select count(*) from subdev) + (select count(*) from services) + "
                       "(select count(*) from zone_nom) + (select count(*) from ftp_storage) from rdb$database"),
            "0");
}

INSTANTIATE_TEST_SUITE_P(CachesOffAndOn, SetUpWithCaches, ::testing::Bool());

TEST_F(SetUpImporter, CachesOnAndOffFindTheSameRows) {
  reg_.Isql(Cp("insert into destination_nom values (5, 'Отдел А', 'F', null);"
               "insert into destination_nom values (3, 'отдел-а', 'F', null);"
               "insert into resolutors_nom values (12345, 'иван  петров', 'F', 5, null);"
               "insert into regind_nom values (7, 'x', 'kr-сд', 'T', 1, null);"));
  for (bool caches : {false, true, false}) {
    ImportSetUp s;
    s.useCaches = caches;
    s.destName = Cp("ОТДЕЛ А");
    log_.clear();
    ASSERT_EQ(Init(s), "");
    SCOPED_TRACE(caches);
    EXPECT_EQ(Imp().DefaultDestId(), 5) << "the first row of a cleared text";
    EXPECT_EQ(Imp().PersonResId(), 12345);
    EXPECT_EQ(Imp().RouterResId(), 12346) << "the largest id + 1";
    EXPECT_EQ(Imp().DefRegIndId(), 7);
    importer_.reset();
  }
  // Only the first set-up added the router.
  EXPECT_EQ(reg_.Value("select count(*) from resolutors_nom"), "2");
}

TEST_F(SetUpImporter, PersonNameOfSixLettersOrMoreNamesThePerson) {
  struct Case {
    std::string person, expected;
  } cases[] = {
      {Cp("Петко"), Cp("Деловодство")},
      {Cp("Петков"), Cp("Петков")},
  };
  for (const Case& c : cases) {
    ImportSetUp s;
    s.personName = c.person;
    ASSERT_EQ(Init(s), "");
    EXPECT_EQ(Imp().PersonName(), c.expected);
    const int id = Imp().PersonResId();
    EXPECT_EQ(Value("select res_txt from resolutors_nom where res_id = " + std::to_string(id)), c.expected);
  }
}

TEST_F(SetUpImporter, EmptyPersonAndDestinationAsOnTheExchangeRoad) {
  ImportSetUp s;
  s.personName = "";
  s.destName = "";
  s.useCaches = true;
  ASSERT_EQ(Init(s), "");
  EXPECT_EQ(Imp().DefaultDestId(), 0);
  EXPECT_EQ(Imp().PersonResId(), 0);
  EXPECT_EQ(Imp().RouterResId(), 10000);
  EXPECT_EQ(DebugLinesWith("from destination_nom where"), 0) << "no destination was looked up";
  EXPECT_EQ(Select("select res_txt, res_group from resolutors_nom"), (Rows{{Cp("Маршрутизатор"), "0"}}));
  EXPECT_EQ(reg_.Value("select count(*) from destination_nom"), "0");
}

TEST_F(SetUpImporter, RegistryThatCannotBeOpenedEndsSetUpWithItsMessage) {
  ImportSetUp s;
  s.database = work_.File("missing/registry.fdb");
  const std::string errText = Init(s);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(messages_[0].empty());
  EXPECT_EQ(errText, " " + messages_[0]) << "no manager, so no last failure text before the blank";
  EXPECT_EQ(Imp().DB(), nullptr);
  EXPECT_EQ(Imp().Storage(), nullptr);
  EXPECT_EQ(Imp().PersonResId(), 0);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(Imp().nmGetDest(Cp("Отдел")), 0) << "a half-made importer fails its lookups";
  importer_.reset();
}

TEST_F(SetUpImporter, MissingProcedureEndsSetUpAfterTheManagerWasMade) {
  reg_.Isql("drop procedure insert_new_cor;");
  const std::string errText = Init();
  ASSERT_NE(Imp().DB(), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(errText, Imp().DB()->fLastError + " " + messages_[0]);
  EXPECT_NE(errText.find("INSERT_NEW_COR"), std::string::npos) << errText;
  EXPECT_TRUE(log_.empty()) << "the opening line comes after both parameter sets";
  EXPECT_EQ(Imp().Storage(), nullptr);
  EXPECT_EQ(Imp().DefaultDestId(), 0);
  EXPECT_EQ(Select("select count(*) from destination_nom"), (Rows{{"0"}}));
}

TEST_F(SetUpImporter, FileStoreOnTheTestServerGetsItsFirstDirectory) {
  test::FtpServer server;
  UseFtp(server);
  ASSERT_EQ(Init(), "");
  ASSERT_NE(Imp().Storage(), nullptr);
  EXPECT_EQ(Imp().Storage()->Kind(), 2);
  EXPECT_EQ(Imp().Storage()->LocalDir(), WorkDir());
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Select("select ftps_id, ftps_num, ftps_org_num, ftps_org_name from ftp_storage"),
            (Rows{{"0", "1", "0", "_dir00001/"}}));
  struct stat st {};
  EXPECT_EQ(stat(server.OnDisk("_dir00001").c_str(), &st), 0);
}

TEST_F(SetUpImporter, StoreLocationTheStoreRefusesIsLoggedAndSetUpGoesOn) {
  reg_.SetSystemString(11, "#x");
  reg_.SetSystemString(12, test::EncodeFtpLogin("u@p", FtpLoginScheme{kFtpLoginKey, 'A', 'A', 13}));
  ASSERT_EQ(Init(), "");
  EXPECT_EQ(messages_, (std::vector<std::string>{"Unsupported Storage"}));
  ASSERT_GE(log_.size(), 2u);
  EXPECT_EQ(log_[1], Cp("Грешка при свързване към Storage : ") + "Unsupported Storage");
  EXPECT_EQ(Imp().PersonResId(), 10000);
  EXPECT_EQ(Imp().DefRegIndId(), 1);
}

TEST_F(SetUpImporter, SynonymFileLinesBecomeClearedNamesWithTheirReplacements) {
  const std::string file = files_.File("synonyms.txt");
  test::WriteFileBytes(file, Cp("Ст. Петров=Стоян Петров") + "\r\n" +
                                 "a line without equals\n"
                                 "\r\n" +
                                 Cp("Празен=") + "\r" +      // a CR alone ends a line
                                 Cp("празен=Нещо") + "\n" +  // the first line of a name wins
                                 Cp("Дубъл=Първи") + "\n" + Cp("ДУБЪЛ=Втори") + "\n" +
                                 Cp("ёлха= с интервал") + "\r" + Cp("Дълъг=") + std::string(1200, 'x') +
                                 "\n" + Cp("Последен=Край"));
  ImportSetUp s;
  s.synonymFile = file;
  s.personName = Cp("ст.петров");
  ASSERT_EQ(Init(s), "");
  struct Case {
    std::string name, expected;
  } cases[] = {
      {Cp("ст. петров"), Cp("Стоян Петров")},
      {Cp("СТ-ПЕТРОВ"), Cp("Стоян Петров")},
      {"a line without equals", "a line without equals"},
      {Cp("празен"), Cp("празен")},
      {Cp("дубъл"), Cp("Първи")},
      {Cp("ЁЛХА"), Cp(" с интервал")},
      {Cp("дълъг"), std::string(999, 'x')},
      {Cp("последен"), Cp("Край")},
      {Cp("непознат"), Cp("непознат")},
  };
  for (const Case& c : cases) EXPECT_EQ(Imp().TranslateName(c.name), c.expected) << test::Utf8(c.name);
  EXPECT_EQ(Value("select res_txt from resolutors_nom where res_id = 10000"), Cp("Стоян Петров"))
      << "the person is added under the synonym's replacement";
}

TEST_F(SetUpImporter, MissingSynonymFileOrAFolderGivesAnEmptyDictionary) {
  for (const std::string& path : {files_.File("none.txt"), files_.path()}) {
    ImportSetUp s;
    s.synonymFile = path;
    ASSERT_EQ(Init(s), "") << path;
    EXPECT_EQ(Imp().TranslateName(Cp("Ст. Петров")), Cp("Ст. Петров"));
    importer_.reset();
  }
}

TEST_F(SetUpImporter, SynonymFileThatCannotBeReadEndsSetUp) {
  // A file that exists and that even root may not read: a write-only
  // kernel setting (chmod makes no file unreadable for root).
  const std::string file = "/proc/sys/vm/drop_caches";
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) GTEST_SKIP() << "no write-only file here";
  ImportSetUp s;
  s.synonymFile = file;
  EXPECT_THROW(Init(s), std::runtime_error);
  EXPECT_EQ(Imp().PersonResId(), 0) << "set-up ended before the lookups";
  importer_.reset();
}

}  // namespace
}  // namespace keltrix
