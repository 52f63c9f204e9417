// Property-detail import driven through the walker against a real sample
// registry: the row of a record's non-blank values and its user.
#include "importer_fixture.h"

namespace keltrix {
namespace {

using test::Cp;
using test::Fields;
using test::Rows;
using test::XmlFields;
using test::XmlList;

class PropsDetails : public test::ImporterFixture {};

std::string DocWith(const std::string& number, const std::vector<Fields>& props) {
  return "<Doc>" + XmlFields({{"DocNumber", number}}) + XmlList("PropsDetail", props) + "</Doc>";
}

TEST_F(PropsDetails, RowHoldsTheNonBlankValuesTheUserAndTheDocument) {
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"Street", Cp(" ул. Шипка 6 ")}, {"Address", "   "}, {"CadProp", "123.45"},
                                   {"User", Cp(" Нов Потребител ")}},
                                  {{"User", Cp("Иван Петров")}},
                                  {{"Address", "a"}, {"RegParcel", "p"}},
                                  {{"Address", "b"}, {"User", "  "}}})));
  std::string sql;
  Imp().DB()->GetDSSQL("wqProps", sql);
  EXPECT_EQ(sql, "Insert into DOCPROPDETAIL (DPD_USERID,DPD_DOCID) values (:prmDPD_USERID,:prmDPD_DOCID)  \r\n")
      << "the statement of the last row written";
  EXPECT_FALSE(std::any_of(log_.begin(), log_.end(), [](const std::string& l) {
    return l.find(Cp("имот")) != std::string::npos;
  })) << "records without a user leave no line";
  EXPECT_EQ(Select("select dpd_docid, dpd_userid, dpd_street, dpd_address, dpd_cadprop, dpd_regparcel "
                   "from docpropdetail order by dpd_id"),
            (Rows{{"1", "10002", Cp("ул. Шипка 6"), "<null>", "123.45", "<null>"},
                  {"1", "10000", "<null>", "<null>", "<null>", "<null>"}}));
  EXPECT_EQ(reg_.Value("select res_txt from resolutors_nom where res_id = 10002"), Cp("Нов Потребител"));
}

TEST_F(PropsDetails, FailedInsertIsLoggedAndTheWalkGoesOn) {
  reg_.Isql("SET TERM ^ ;\nCREATE TRIGGER no_props FOR docpropdetail BEFORE INSERT AS BEGIN "
            "IF (NEW.dpd_docid = 1) THEN EXCEPTION e_registry 'props refused'; END^\nSET TERM ; ^\n");
  ASSERT_EQ(Init(), "");
  ASSERT_TRUE(Walk(DocWith("N1", {{{"User", "u1"}}}) + DocWith("N2", {{{"User", "u2"}}})));
  EXPECT_TRUE(Logged(Cp("Грешка при въвеждане на данни за имот DocID = 1")));
  EXPECT_EQ(Select("select dpd_docid from docpropdetail"), (Rows{{"2"}}));
}

}  // namespace
}  // namespace keltrix
