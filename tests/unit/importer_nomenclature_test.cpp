// The nomenclature lookups against a real sample registry: found through
// the cache or the database, added with their cuts and states, and their
// failures. The registry after set-up holds destination 1, resolutors 10000
// and 10001 and registration index 1.
#include <functional>

#include "importer_fixture.h"

namespace keltrix {
namespace {

using test::Cp;
using test::ImportSetUp;
using test::Rows;

// One lookup of the family, and where its rows live.
struct Member {
  // Names the member in SCOPED_TRACE, so a failure inside the shared loops tells which lookup it
  // belongs to.
  const char* label;
  // Takes the importer as an argument instead of capturing one, so a list of members can be built
  // before Init() and after importer_.reset().
  std::function<int(TLWImport&, const std::string&)> lookup;
  const char* table;
  const char* idColumn;
  // Letter case matters here although SQL ignores it: Statements() searches the debug lines for
  // this exact spelling, so "Res_TXT" and "res_txt" are not interchangeable.
  const char* textColumn;  // as the lookup statement names it
  bool cut;                // the name is cut to 45 characters
  // For kLong this gives all 50 characters, the first 45, or the 50 with a dash added, depending
  // on the member.
  std::function<std::string(const std::string& name)> stored;  // the text of an added row
  // Set-up has already taken destination 1, resolutors 10000 and 10001 and registration index 1,
  // hence 2, 10002 and 2 here; the other tables start empty and give 1.
  int firstNewId;          // the id of the first row added after set-up
  // Pasted into a select list after the text column, so it must not be empty. Sub-divisions and
  // services have nothing more to compare and repeat their id column.
  const char* otherColumns;  // of an added row, beside its text
  // One value for each of otherColumns, in the same order. The registration index entry spells out
  // kLong, so its values fit only a row added under that name.
  std::function<std::vector<std::string>(int id)> otherValues;
  // Receives the text as stored, not as passed to the lookup.
  std::function<std::string(int id, const std::string& name)> logLine;
  // Only the beginning of the message; the database's own error text comes somewhere after it.
  std::string failureBox;  // empty: no message
  // Sub-divisions answer -1, the others 0.
  int failResult;
};

// 45 letters, then five more that the cut drops.
const std::string kLong45 = Cp("Отдел за административно и правно обслужване ");
const std::string kLong = kLong45 + Cp("ЯЯЯЯЯ");
// Shares its first 45 characters with kLong, so it is the same name to a member that cuts and a
// different one to a member that does not.
const std::string kLongOtherTail = kLong45 + Cp("ЮЮЮЮЮ");
const std::string kLongLower = Cp("отдел за административно и правно обслужване яяяяя");

// Builds the list afresh on each call, in a fixed order that lets results of one call be paired by
// index with another. The resolutor entry passes the default destination name, so it adds no
// destination and the destination entry after it still gets id 2.
std::vector<Member> Members() {
  // For values that do not depend on the id. The inner lambda holds its own copy of the list,
  // since it is called long after this one has returned.
  const auto fixed = [](std::vector<std::string> v) { return [v](int) { return v; }; };
  const auto whole = [](const std::string& n) { return n; };
  // Counts bytes, which are characters in CP1251. The cut of kLong ends in the space after the
  // last word, and that space is expected in the stored row too.
  const auto cut = [](const std::string& n) { return n.substr(0, 45); };
  return {
      {"resolutor", [](TLWImport& i, const std::string& n) { return i.nmGetRes(n, i.DefaultDestName()); },
       "resolutors_nom", "res_id", "Res_TXT", false, whole, 10002, "res_state, res_group, res_post",
       fixed({"F", "1", Cp("Авт. добавен")}),
       [](int id, const std::string& n) { return "Add in Resolutors_nom id = " + std::to_string(id) + ", Reg_TXT = " + n + " "; },
       Cp("Грешка при добавяне на резолиращ "), 0},
      {"destination", [](TLWImport& i, const std::string& n) { return i.nmGetDest(n); }, "destination_nom",
       "dest_id", "Dest_txt", true, cut, 2, "dest_state", fixed({"F"}),
       [](int id, const std::string& n) { return "Add in Destination_nom id = " + std::to_string(id) + ", Dest_TXT = " + n + " "; },
       Cp("Грешка при добавяне на направление"), 0},
      {"document type", [](TLWImport& i, const std::string& n) { return i.nmGetDocType(n); }, "doctype_nom",
       "doct_id", "DocT_txt", true, cut, 1, "doct_state, doct_prefix, doct_currnumber",
       [](int id) { return std::vector<std::string>{"T", "D" + std::to_string(id) + "-", "1"}; },
       [](int id, const std::string& n) { return "Add in DocType id = " + std::to_string(id) + ", Doct_TXT = " + n + " "; },
       Cp("Грешка при добавяне на номенклатура тип документ "), 0},
      {"class", [](TLWImport& i, const std::string& n) { return i.nmGetClass(n); }, "classtype_nom",
       "classt_id", "ClassT_txt", true, cut, 1, "classt_state", fixed({"F"}),
       [](int id, const std::string& n) { return "Add in ClassType id = " + std::to_string(id) + ", Reg_TXT = " + n + " "; },
       Cp("Грешка при добавяне на клас на документ "), 0},
      {"sub-division", [](TLWImport& i, const std::string& n) { return i.nmGetSubDev(n); }, "subdev", "sd_id",
       "SD_TEXT", false, whole, 1, "sd_id", [](int id) { return std::vector<std::string>{std::to_string(id)}; },
       [](int id, const std::string& n) { return "Add in SubDev id = " + std::to_string(id) + ", Name = " + n + " "; },
       "", -1},
      {"service", [](TLWImport& i, const std::string& n) { return i.nmGetService(n); }, "services",
       "service_id", "service_txt", false, whole, 1, "service_id",
       [](int id) { return std::vector<std::string>{std::to_string(id)}; },
       [](int id, const std::string& n) { return "Adding Service -> serviceName " + n + "id -> " + std::to_string(id); },
       "", 0},
      {"zone", [](TLWImport& i, const std::string& n) { return i.nmGetZone(n); }, "zone_nom", "zn_id", "ZN_TXT",
       true, cut, 1, "zn_state", fixed({"T"}),
       [](int id, const std::string& n) { return "Add in DocZone_id = " + std::to_string(id) + ", DocZone_TXT = " + n + " "; },
       Cp("Грешка при добавяне на номенклатура зона "), 0},
      {"registration index", [](TLWImport& i, const std::string& n) { return i.nmGetRegInd("", n); },
       "regind_nom", "regind_id", "RI_Prefix", false, [](const std::string& n) { return n + "-"; }, 2,
       "regind_txt, regind_state, ri_currnumber",
       [](int) { return std::vector<std::string>{kLong + "-", "T", "1"}; },
       [](int id, const std::string&) { return "Add in RegInd id = " + std::to_string(id) + ", Reg_TXT =  "; },
       Cp("Грешка при добавяне на регистрационен индекс "), 0},
  };
}

// Counts are taken from debug_, which keeps growing during a test, so callers compare the value
// before and after a lookup rather than the total.
class Lookups : public test::ImporterFixture {
 protected:
  // Lookup statements on a table's text column that reached the database,
  // as the debug log shows them.
  int Statements(const std::string& textColumn) const {
    // The closing bracket makes the whole column name match, not just its beginning.
    const std::string part = std::string("UDF_VClearStr(") + textColumn + ")";
    return static_cast<int>(std::count_if(debug_.begin(), debug_.end(), [&](const std::string& l) {
      return l.find("GetDS") != std::string::npos && l.find(part) != std::string::npos;
    }));
  }
  int Statements(const Member& m) const { return Statements(m.textColumn); }
  // Seeds the rows set-up would add, so that set-up adds none.
  void SeedSetUpRows() {
    // The texts must be those set-up looks for: the first two repeat the defaults of ImportSetUp.
    // The ids are the ones set-up would have given, so firstNewId still holds.
    reg_.Isql(Cp("insert into destination_nom (dest_id, dest_txt) values (1, 'Деловодство');"
                 "insert into resolutors_nom (res_id, res_txt) values (10000, 'Иван Петров');"
                 "insert into resolutors_nom (res_id, res_txt) values (10001, 'Маршрутизатор');"
                 "insert into regind_nom (regind_id, ri_prefix) values (1, 'KR-СД-');"));
  }
};

// The parameter is ImportSetUp::useCaches.
class LookupsWithCaches : public Lookups, public ::testing::WithParamInterface<bool> {};

TEST_P(LookupsWithCaches, NewNameIsAddedCutAndFoundAgainInAnySpelling) {
  // Guards the constants: with any other length the two tails would not fall exactly behind the
  // cut, and the checks below would prove nothing.
  ASSERT_EQ(kLong45.size(), 45u);
  ImportSetUp s;
  s.useCaches = GetParam();
  ASSERT_EQ(Init(s), "");
  std::vector<int> ids;
  for (const Member& m : Members()) {
    SCOPED_TRACE(m.label);
    // Drops the lines of set-up and of the previous member, as the log is compared as a whole.
    log_.clear();
    const int id = m.lookup(Imp(), kLong);
    ids.push_back(id);
    EXPECT_EQ(id, m.firstNewId);
    EXPECT_EQ(log_, (std::vector<std::string>{m.logLine(id, m.stored(kLong))}));

    // The same name in other letter case and punctuation is that row, and
    // with caches on no statement asks the database.
    const int before = Statements(m);
    // Where the name is cut, the added " .-" goes with the tail; the members without a cut must
    // ignore it by clearing the text.
    EXPECT_EQ(m.lookup(Imp(), kLongLower + " .-"), id);
    EXPECT_EQ(Statements(m) - before, GetParam() ? 0 : 1);
    // The cut comes before everything: another tail is the same row.
    EXPECT_EQ(m.lookup(Imp(), kLongOtherTail) == id, m.cut);
    // A member without a cut took the other tail for a new name and logged a second row.
    EXPECT_EQ(log_.size(), m.cut ? 1u : 2u);
  }
  EXPECT_TRUE(messages_.empty());
  // Ends the importer's transaction and connection before reg_ reads the rows directly; the
  // fixture's own Select() would do this itself.
  importer_.reset();
  const std::vector<Member> members = Members();
  for (std::size_t k = 0; k < members.size(); ++k) {
    const Member& m = members[k];
    SCOPED_TRACE(m.label);
    std::vector<std::string> expected{m.stored(kLong)};
    for (const std::string& v : m.otherValues(ids[k])) expected.push_back(v);
    // For the destination this becomes "select Dest_txt, dest_state from destination_nom where
    // dest_id = 2", expecting the 45 characters and "F".
    EXPECT_EQ(reg_.Select(std::string("select ") + m.textColumn + ", " + m.otherColumns + " from " + m.table +
                          " where " + m.idColumn + " = " + std::to_string(ids[k])),
              (Rows{expected}));
  }
}

INSTANTIATE_TEST_SUITE_P(CachesOffAndOn, LookupsWithCaches, ::testing::Bool());

TEST_P(LookupsWithCaches, RowOfTheDatabaseIsFoundByItsClearedText) {
  // Stored in odd spelling before set-up; ё stays lower case on both sides.
  std::string seed;
  for (const Member& m : Members()) {
    // The id is kept as text so that the second row can append a digit: 50 gives 501, and 20000
    // gives 200001. Below, the same number is seeded * 10 + 1.
    const std::string id = std::string(m.table) == "resolutors_nom" ? "20000" : "50";
    seed += std::string("insert into ") + m.table + " (" + m.idColumn + ", " + m.textColumn + ") values (" + id +
            ", '" + Cp("  ст. петров-иванов/ 2") + "');\n";
    seed += std::string("insert into ") + m.table + " (" + m.idColumn + ", " + m.textColumn + ") values (" + id +
            "1, '" + Cp("ёж") + "');\n";
  }
  // Has to run before Init(), because the caches are loaded during set-up and would otherwise miss
  // these rows.
  reg_.Isql(seed);
  ImportSetUp s;
  s.useCaches = GetParam();
  ASSERT_EQ(Init(s), "");
  for (const Member& m : Members()) {
    SCOPED_TRACE(m.label);
    const int seeded = std::string(m.table) == "resolutors_nom" ? 20000 : 50;
    log_.clear();
    // Differs from the seeded text in capitals, leading and inner spaces, the dash and the slash,
    // yet must clear to the same string.
    EXPECT_EQ(m.lookup(Imp(), Cp("Ст.Петров Иванов 2")), seeded);
    EXPECT_EQ(m.lookup(Imp(), Cp("ёж")), seeded * 10 + 1);
    // An empty log shows that both rows were found and none added. It is checked before the next
    // lookup, whose name is not found and may be added.
    EXPECT_TRUE(log_.empty());
    EXPECT_NE(m.lookup(Imp(), Cp("ЁЖ")), seeded * 10 + 1) << "Ё is not ё once cleared";
  }
}

TEST_F(Lookups, FailedInsertShowsItsMessageGivesTheFailureResultAndCachesNothing) {
  // The trigger bodies contain semicolons, so isql needs another terminator while they are
  // created.
  std::string triggers = "SET TERM ^ ;\n";
  for (const Member& m : Members()) {
    triggers += std::string("CREATE TRIGGER refuse_") + m.idColumn + " FOR " + m.table +
                " BEFORE INSERT AS BEGIN EXECUTE PROCEDURE registry_fault('" + m.table + "'); END^\n";
  }
  // Comes before the triggers and the planned failures. Otherwise the inserts of set-up would use
  // up the single failure meant for the lookup under test.
  SeedSetUpRows();
  reg_.Isql(triggers + "SET TERM ; ^\n");
  for (const Member& m : Members()) reg_.PlanFailure(m.table, 1, std::string("refused ") + m.table);
  ImportSetUp s;
  // Caches are on so that an entry wrongly kept after the failed insert would show up in the
  // second lookup.
  s.useCaches = true;
  ASSERT_EQ(Init(s), "");
  for (const Member& m : Members()) {
    SCOPED_TRACE(m.label);
    messages_.clear();
    EXPECT_EQ(m.lookup(Imp(), Cp("Ново")), m.failResult);
    if (m.failureBox.empty()) {
      EXPECT_TRUE(messages_.empty());
    } else {
      ASSERT_EQ(messages_.size(), 1u);
      // rfind with position 0 tests whether the message starts with the text.
      EXPECT_EQ(messages_[0].rfind(m.failureBox, 0), 0u) << test::Utf8(messages_[0]);
      EXPECT_NE(messages_[0].find(std::string("refused ") + m.table), std::string::npos);
    }
    // The failure was used up: the next lookup adds the row instead of
    // answering from the cache.
    EXPECT_EQ(m.lookup(Imp(), Cp("Ново")), m.firstNewId);
  }
}

TEST_F(Lookups, NewIdIsTheRowJustAddedWhateverAnotherClientAddsMeanwhile) {
  // Another client commits a larger id right after each insert of ours.
  std::string triggers = "SET TERM ^ ;\n";
  // Each entry is table:column stem; "destination_nom:dest" gives the table destination_nom and
  // the column dest_id.
  for (const char* t : {"destination_nom:dest", "regind_nom:regind", "doctype_nom:doct", "classtype_nom:classt"}) {
    const std::string entry = t;
    const std::string table = entry.substr(0, entry.find(':')), col = entry.substr(entry.find(':') + 1) + "_id";
    // The autonomous transaction commits by itself, whatever becomes of the importer's. The limit
    // of 100 stops the trigger from firing on its own row: id 1 adds 101, and 101 adds nothing.
    triggers += "CREATE TRIGGER other_" + table + " FOR " + table + " AFTER INSERT AS BEGIN\n"
                "  IF (NEW." + col + " < 100) THEN IN AUTONOMOUS TRANSACTION DO\n"
                "    INSERT INTO " + table + " (" + col + ") VALUES (NEW." + col + " + 100);\n"
                "END^\n";
  }
  reg_.Isql(triggers + "SET TERM ; ^\n");
  ImportSetUp s;
  s.useCaches = true;
  ASSERT_EQ(Init(s), "");
  // Reading the largest id back after the insert would give 101 here.
  EXPECT_EQ(Imp().DefaultDestId(), 1) << "not the other client's 101";
  EXPECT_EQ(Imp().DefRegIndId(), 1);
  EXPECT_EQ(Imp().nmGetDocType(Cp("Писмо")), 1);
  EXPECT_EQ(Imp().nmGetClass(Cp("Общ")), 1);
  // The largest id is now 101, so the new row gets 102, which is past the trigger's limit and
  // brings no further row.
  EXPECT_EQ(Imp().nmGetDest(Cp("Отдел")), 102) << "after the other client's 101";
  EXPECT_EQ(Imp().nmGetDest(Cp("отдел")), 102) << "and so does the cache";
  EXPECT_EQ(Select("select dest_txt from destination_nom where dest_id = 102"), (Rows{{Cp("Отдел")}}));
}

TEST_F(Lookups, IdTakenByAnotherClientFailsTheInsert) {
  ASSERT_EQ(Init(), "");
  auto other = Connect();
  other->StartTransaction();
  other->ExecSQL("x", "insert into destination_nom (dest_id, dest_txt) values (2, 'other')");
  // Not yet committed, so this importer's largest id is still 1.
  EXPECT_EQ(Imp().nmGetDest(Cp("Отдел")), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(Cp("Грешка при добавяне на направление"), 0), 0u);
  // Frees id 2, so the same lookup now succeeds with the id that collided before. It also shows
  // that the failed name can be tried again.
  other->Rollback(true);
  EXPECT_EQ(Imp().nmGetDest(Cp("Отдел")), 2);
}

TEST_F(Lookups, ResolutorIdsStartAt10000AndGoOnFromTheLargest) {
  // Set-up adds the person and then the router, so they take the two ids after 12345.
  reg_.Isql("insert into resolutors_nom (res_id, res_txt) values (12345, 'x');");
  ASSERT_EQ(Init(), "");
  EXPECT_EQ(Imp().PersonResId(), 12346);
  EXPECT_EQ(Imp().RouterResId(), 12347);
  EXPECT_EQ(Imp().nmGetRes("", Imp().DefaultDestName()), 12346) << "an empty name is the importing person";
}

TEST_F(Lookups, NewResolutorBelongsToTheGroupDestinationAddedForIt) {
  const std::string file = files_.File("synonyms.txt");
  test::WriteFileBytes(file, Cp("Иван=Иван Иванов") + "\n");
  ImportSetUp s;
  s.synonymFile = file;
  ASSERT_EQ(Init(s), "");
  log_.clear();
  // "иван" matches the synonym "Иван" despite its case and is replaced by "Иван Иванов" before the
  // row is added.
  EXPECT_EQ(Imp().nmGetRes(Cp("иван"), Cp("Нов отдел")), 10002);
  // The destination must be added first, because its id 2 is what the resolutor row stores in
  // res_group.
  EXPECT_EQ(log_, (std::vector<std::string>{Cp("Add in Destination_nom id = 2, Dest_TXT = Нов отдел "),
                                            Cp("Add in Resolutors_nom id = 10002, Reg_TXT = Иван Иванов ")}));
  // A third destination is added under the name as given.
  EXPECT_EQ(Imp().nmGetDest(Cp("иван")), 3) << "synonyms are for persons only";
  EXPECT_EQ(Select("select res_txt, res_group from resolutors_nom where res_id = 10002"),
            (Rows{{Cp("Иван Иванов"), "2"}}));
}

TEST_F(Lookups, RegistrationIndexPrefixGetsItsDashInBothColumns) {
  ASSERT_EQ(Init(), "");
  log_.clear();
  EXPECT_EQ(Imp().nmGetRegInd("", Cp("АБВ")), 2);
  // The dash is added only when missing, so both spellings lead to one row.
  EXPECT_EQ(Imp().nmGetRegInd("", Cp("АБВ-")), 2);
  EXPECT_EQ(Imp().nmGetRegInd("", ""), 0);
  // A single line for three lookups: the second found the row, and the empty prefix gave 0 without
  // adding one.
  EXPECT_EQ(log_, (std::vector<std::string>{"Add in RegInd id = 2, Reg_TXT =  "}));
  EXPECT_EQ(Select("select regind_txt, ri_prefix from regind_nom where regind_id = 2"),
            (Rows{{Cp("АБВ-"), Cp("АБВ-")}}));
}

TEST_F(Lookups, OnlySubDivisionsAndServicesCacheWhatTheDatabaseFound) {
  ImportSetUp s;
  s.useCaches = true;
  ASSERT_EQ(Init(s), "");
  // Rows another client adds after the caches were loaded.
  auto other = Connect();
  other->StartTransaction();
  other->ExecSQL("x", Cp("insert into services (service_id, service_txt) values (7, 'Услуга')"));
  other->ExecSQL("x", Cp("insert into subdev (sd_id, sd_text) values (7, 'Звено')"));
  other->ExecSQL("x", Cp("insert into doctype_nom (doct_id, doct_txt) values (7, 'Вид')"));
  // Committed, so that the importer's own connection can find the rows.
  other->Commit(true);
  // statements is the total for two equal lookups: 1 when the first answer is kept in the cache, 2
  // when both go to the database.
  struct Case {
    std::function<int()> lookup;
    const char* textColumn;
    int statements;
  } cases[] = {
      {[&] { return Imp().nmGetService(Cp("услуга")); }, "service_txt", 1},
      {[&] { return Imp().nmGetSubDev(Cp("звено")); }, "SD_TEXT", 1},
      {[&] { return Imp().nmGetDocType(Cp("вид")); }, "DocT_txt", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textColumn);
    const int before = Statements(c.textColumn);
    EXPECT_EQ(c.lookup(), 7);
    EXPECT_EQ(c.lookup(), 7);
    EXPECT_EQ(Statements(c.textColumn) - before, c.statements);
  }
}

TEST_F(Lookups, GroupDestinationOfAResolutor) {
  // Group 5 exists as a destination; 77 does not, and is there to test the fallback.
  reg_.Isql(Cp("insert into destination_nom (dest_id, dest_txt) values (5, 'Отдел');"
               "insert into resolutors_nom (res_id, res_txt, res_group) values (20000, 'Пешо', 5);"
               "insert into resolutors_nom (res_id, res_txt, res_group) values (20001, 'Гошо', 77);"));
  ASSERT_EQ(Init(), "");
  const int def = Imp().DefaultDestId();
  // Rules out that the fallback checks below pass on 0, the result of a failed destination lookup.
  ASSERT_GT(def, 0);
  EXPECT_EQ(Imp().nmGetPerDest(Cp("Пешо")), 5);
  EXPECT_EQ(Imp().nmGetPerDest(Cp("Гошо")), def) << "a group that is no destination";
  // Unlike the cleared comparison of the other lookups, a change of case is enough to miss the
  // person here.
  EXPECT_EQ(Imp().nmGetPerDest(Cp("пешо")), def) << "the text must match exactly";
  EXPECT_EQ(Imp().nmGetPerDest(Cp("Никой")), def);
}

}  // namespace
}  // namespace keltrix
