// Correspondent import driven through the walker: the CORESP rows of first
// and further correspondents, their cuts and defaults, and the DocCor links.
#include "importer_fixture.h"
#include "platform/db/IBError.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Fields;
using test::Rows;
using test::XmlFields;
using test::XmlList;

class Correspondents : public test::ImporterFixture {};

// A document with the given correspondents (the first is the main one).
std::string DocWith(const std::string& number, const std::vector<Fields>& cors) {
  // DocInputType is fixed to IN so that the cases differ only in their correspondents. The order
  // of `cors` matters: the first entry ends up in doc_from, the later ones in doccor.
  return "<Doc>" + XmlFields({{"DocNumber", number}, {"DocInputType", "IN"}}) + XmlList("Corespondents", cors) +
         "</Doc>";
}

TEST_F(Correspondents, ValuesAreCutAndDefaulted) {
  ASSERT_EQ(Init(), "");
  // The 244 N's alone exceed the 200 characters kept in cor_name, so the cut is sure to happen.
  const std::string longName = Cp("Фирма ") + std::string(244, 'N');
  struct Case {
    Fields record;
    std::vector<std::string> row;  // name, city, addr, phone, pcode, egn, pdata, email (only EGN goes as null)
  } cases[] = {
      {{{"CorespondentName", longName},
        {"CorespondentTown", std::string(25, 'T')},
        {"CorespondentAddress", std::string(300, 'A')},
        {"CorespondentTel", std::string(20, '1')},
        {"CorespondentZipCode", "10000"},
        {"CorespondentEGNBULSTAT", " 123 "},
        {"CorespondentPasportInfo", std::string(20, 'P')},
        {"CorespondentEmail", std::string(300, 'e')}},
       {longName.substr(0, 200), std::string(20, 'T'), std::string(255, 'A'), std::string(15, '1'), "1000", "123",
        std::string(15, 'P'), std::string(300, 'e')}},
      {{{"CorespondentName", " .-"}, {"CorespondentTown", Cp("Варна")}, {"CorespondentEGNBULSTAT", "   "}},
       {Cp("Липсващ кореспондент!!!"), Cp("Варна"), "", "", "", "<null>", "", ""}},
      {{{"CorespondentTown", Cp("  Бургас ")}},
       {Cp("Липсващ кореспондент!!!"), Cp("  Бургас "), "", "", "", "<null>", "", ""}},
  };
  std::string docs;
  int n = 0;
  // The documents are numbered N1, N2, N3 and walked in one go, so the rows ordered by cor_id line
  // up with the cases by index.
  for (const Case& c : cases) docs += DocWith("N" + std::to_string(++n), {c.record});
  ASSERT_TRUE(Walk(docs));
  // The log line is built from the values as they came: it shows all 300 A's although cor_addr
  // keeps 255 of them.
  EXPECT_TRUE(Logged(Cp("Коренспондент :") + longName + " | " + std::string(300, 'A'))) << "the name whole";
  const Rows rows = Select(
      "select cor_name, cor_city, cor_addr, cor_phone, cor_pcode, cor_egn, cor_pdata, cor_email, cor_coment, "
      "cor_fromlbd, cor_mol from coresp order by cor_id");
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> expected = cases[i].row;
    // These are cor_coment, cor_fromlbd and cor_mol, which no field of the cases fills, so they
    // are the same for each row.
    for (const char* v : {"", "0", ""}) expected.push_back(v);
    EXPECT_EQ(rows[i], expected) << i;
  }
}

// The parameter pairs a script that prepares correspondent 1, empty for no such row, with the town
// then expected.
class DefaultTown : public test::ImporterFixture,
                    public ::testing::WithParamInterface<std::pair<std::string, std::string>> {};

// Only a town made up of blanks is replaced. One with text keeps even its outer blanks, as "
// Бургас " does in the test above.
TEST_P(DefaultTown, BlankTownComesFromCorrespondentOne) {
  if (!GetParam().first.empty()) reg_.Isql(GetParam().first);
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"CorespondentName", Cp("Петър")}, {"CorespondentTown", "  "}}})));
  EXPECT_EQ(Select(Cp("select cor_city from coresp where cor_name = 'Петър'")), (Rows{{GetParam().second}}));
}

// The three steps of the fallback: with no correspondent 1 the town is "Неизвестен", with one that
// has no city it is "София", and with one that has a city it is that city, "Русе".
INSTANTIATE_TEST_SUITE_P(
    Chain, DefaultTown,
    ::testing::Values(std::pair{std::string(), Cp("Неизвестен")},
                      std::pair{std::string("insert into coresp (cor_id, cor_name) values (1, 'x');"), Cp("София")},
                      std::pair{Cp("insert into coresp (cor_id, cor_name, cor_city) values (1, 'x', 'Русе');"),
                                Cp("Русе")}));

// The second document finds the row that the first one added, so both documents carry 1 in
// doc_from. The log line goes with the adding, hence the exact count of one instead of a mere
// search.
TEST_F(Correspondents, SamePersonInTwoDocumentsIsOneRowLoggedOnce) {
  ASSERT_EQ(Init(), "");
  const Fields ivan{{"CorespondentName", Cp("Иван Иванов")}, {"CorespondentTown", Cp("Плевен")},
                    {"CorespondentAddress", Cp("ул. Васил Левски 1")}};
  ASSERT_TRUE(Walk(DocWith("N1", {ivan}) + DocWith("N2", {ivan})));
  EXPECT_EQ(std::count(log_.begin(), log_.end(), Cp("Коренспондент :Иван Иванов | ул. Васил Левски 1")), 1);
  EXPECT_EQ(Select("select count(*), min(cor_id) from coresp"), (Rows{{"1", "1"}}));
  EXPECT_EQ(reg_.Select("select doc_from from documents order by doc_id"), (Rows{{"1"}, {"1"}}));
}

// Five correspondents give three links: A and D are the main ones of their documents and stand in
// doc_from, so doccor holds only B and C for N1 and B for N2.
TEST_F(Correspondents, FurtherCorrespondentsAreLinkedToTheDocument) {
  ASSERT_EQ(Init(), "");
  const auto cor = [](const std::string& name) {
    return Fields{{"CorespondentName", name}, {"CorespondentTown", "X"}};
  };
  ASSERT_TRUE(Walk(DocWith("N1", {cor("A"), cor("B"), cor("C")}) + DocWith("N2", {cor("D"), cor("B")})));
  EXPECT_EQ(Select("select d.doc_idtxt, c.cor_name from doccor l join documents d on d.doc_id = l.dc_docid "
                   "join coresp c on c.cor_id = l.dc_corid order by d.doc_idtxt, c.cor_name"),
            (Rows{{"N1", "B"}, {"N1", "C"}, {"N2", "B"}}));
}

// A failed further correspondent costs only its own link. N1 is still registered with A as its
// main one, and N2 follows, which is why two documents are counted.
TEST_F(Correspondents, FurtherCorrespondentThatFailsIsLoggedAndTheWalkGoesOn) {
  ASSERT_EQ(Init(), "");
  // An e-mail longer than the procedure's parameter makes INSERT_NEW_COR fail.
  const Fields bad{{"CorespondentName", "Bad"}, {"CorespondentTown", "X"}, {"CorespondentAddress", "Addr"},
                   {"CorespondentEmail", std::string(1100, 'e')}};
  ASSERT_TRUE(Walk(DocWith("N1", {{{"CorespondentName", "A"}, {"CorespondentTown", "X"}}, bad}) +
                   DocWith("N2", {{{"CorespondentName", "A"}, {"CorespondentTown", "X"}}})));
  EXPECT_TRUE(Logged(Cp("Грешка при въвеждане на коренспондент ") + "Bad | Addr"));
  EXPECT_EQ(Select("select count(*) from doccor"), (Rows{{"0"}}));
  EXPECT_EQ(reg_.Value("select count(*) from documents"), "2");
}

// The record that is merely logged in second place is fatal in first place: the walk returns false
// before N1 is written, and N2 is not reached.
TEST_F(Correspondents, MainCorrespondentThatFailsEndsTheImport) {
  ASSERT_EQ(Init(), "");
  const Fields bad{{"CorespondentName", "Bad"}, {"CorespondentTown", "X"}, {"CorespondentEmail", std::string(1100, 'e')}};
  EXPECT_FALSE(Walk(DocWith("N1", {bad}) + DocWith("N2", {{{"CorespondentName", "A"}, {"CorespondentTown", "X"}}})));
  EXPECT_EQ(Select("select count(*) from documents"), (Rows{{"0"}}));
}

TEST_F(Correspondents, CorrespondentWithoutAnIdFromTheRegistryFails) {
  // The replacement keeps the name and takes the importer's parameters, but it sets only foundold.
  // The call itself succeeds and corid comes back null, which the importer has to treat as a
  // failure. SET TERM is needed because the body contains semicolons.
  reg_.Isql("SET TERM ^ ;\n"
            "ALTER PROCEDURE insert_new_cor (c_name VARCHAR(255), c_city VARCHAR(64), c_addr VARCHAR(512),"
            " c_phone VARCHAR(64), c_pcode VARCHAR(16), c_egn VARCHAR(32), c_pdata VARCHAR(64),"
            " c_coment VARCHAR(1024), fromlbd INTEGER, c_mol VARCHAR(255), c_email VARCHAR(1024))"
            " RETURNS (corid INTEGER, foundold INTEGER) AS BEGIN foundold = 1; END^\n"
            "SET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  EXPECT_FALSE(Walk(DocWith("N1", {{{"CorespondentName", "A"}, {"CorespondentTown", "X"}}})));
  // The record has no address, so nothing follows the separator.
  EXPECT_TRUE(Logged(Cp("Грешка при въвеждане на коренспондент ") + "A | "));
  EXPECT_EQ(Select("select count(*) from documents"), (Rows{{"0"}}));
}

TEST_F(Correspondents, LinkThatFailsIsLoggedWithTheIds) {
  reg_.Isql("SET TERM ^ ;\nCREATE TRIGGER no_links FOR doccor BEFORE INSERT AS BEGIN "
            "EXCEPTION e_registry 'links refused'; END^\nSET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"CorespondentName", "A"}, {"CorespondentTown", "X"}},
                                  {{"CorespondentName", "B"}, {"CorespondentTown", "X"}}})));
  // The line is looked up by the trigger's own text because the database puts more around it.
  const auto line = std::find_if(log_.begin(), log_.end(), [](const std::string& l) {
    return l.find("links refused") != std::string::npos;
  });
  ASSERT_NE(line, log_.end());
  // A was registered first as 1 and B as 2, so the refused link is the one between document 1 and
  // correspondent 2.
  EXPECT_NE(line->find(" | doc_id = 1 cor_id = 2"), std::string::npos) << *line;
  EXPECT_EQ(Select("select count(*) from coresp"), (Rows{{"2"}})) << "the correspondent stays registered";
}

// A manager whose statements holding `refused` fail before they are sent,
// as after a failed connect: the manager records nothing of it.
class UnrecordedFailureMan : public TIBXMan {
 public:
  explicit UnrecordedFailureMan(const std::string& path) : TIBXMan(path, "", "") {
    // As the importer's set-up sets its manager.
    fRaiseErrors = true;
    fCacheProcs = true;
    fcloseDBonFreeDS = false;
  }
  // Throwing before the base class is called leaves fLastError as the previous failure set it. The
  // search is case-sensitive, so `refused` must be spelled as in the SQL.
  bool ExecSQLParams(const std::string& Name, const std::string& SQL, const TParams& Params) override {
    if (!refused.empty() && SQL.find(refused) != std::string::npos) throw EDatabaseError("not sent: " + refused);
    return TIBXMan::ExecSQLParams(Name, SQL, Params);
  }
  // While this is empty every statement passes, so a test can import normally first and start the
  // refusals between two walks.
  std::string refused;
};

// Two links fail in different ways, first in the database and then before sending. A log line
// taken from fLastError alone would give the second failure the text of the first.
TEST_F(Correspondents, EachFailedLinkIsLoggedWithItsOwnCause) {
  reg_.Isql("SET TERM ^ ;\nCREATE TRIGGER no_links FOR doccor BEFORE INSERT AS BEGIN "
            "EXCEPTION e_registry 'links refused'; END^\nSET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  auto db = std::make_unique<UnrecordedFailureMan>(reg_.path());
  // The reference is taken before the pointer is moved into the importer, which owns the manager
  // from then on.
  UnrecordedFailureMan& man = *db;
  Imp().SetDBForTest(std::move(db));
  ASSERT_TRUE(Walk(DocWith("N1", {{{"CorespondentName", "A"}, {"CorespondentTown", "X"}},
                                  {{"CorespondentName", "B"}, {"CorespondentTown", "X"}}})));
  man.refused = "DocCor";
  // A is found again as correspondent 1 and C is added as 3, so the link that fails here is
  // document 2 with correspondent 3.
  ASSERT_TRUE(Walk(DocWith("N2", {{{"CorespondentName", "A"}, {"CorespondentTown", "X"}},
                                  {{"CorespondentName", "C"}, {"CorespondentTown", "X"}}})));
  // The registry's refusal, which the manager recorded, keeps its text as
  // recorded; the later failure, which it did not record, names its own.
  const std::string recorded = man.fLastError;
  // Read after both walks, fLastError still holds the trigger's text, which proves that the second
  // failure left it alone.
  ASSERT_NE(recorded.find("links refused"), std::string::npos) << recorded;
  EXPECT_TRUE(Logged(recorded + " | doc_id = 1 cor_id = 2"));
  EXPECT_TRUE(Logged("not sent: DocCor | doc_id = 2 cor_id = 3"));
  EXPECT_EQ(Select("select count(*) from doccor"), (Rows{{"0"}}));
}

}  // namespace
}  // namespace keltrix
