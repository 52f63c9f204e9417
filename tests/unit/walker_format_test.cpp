// What the walk reads of the import file: fields of records, section names,
// "Flags" and "SubDev" across files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "TestText.h"
#include "WalkerRecorder.h"
#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {

using test::Cp;
using Trace = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Pairs come out in index order, so comparing two results checks positions and the stored spelling
// of names as well as values.
Pairs PairsOf(const TXMLRecord& r) {
  Pairs out;
  for (int i = 0; i < r.Count(); ++i) out.emplace_back(r.Name(i), r.Value(i));
  return out;
}

TEST(XMLRecord, SetReplacesInPlaceAndEmptyValueRemoves) {
  TXMLRecord r;
  r.Set("A", "1");
  r.Set("B", "2");
  // "a" finds the pair stored as "A", so the value becomes "3" while the first spelling and the
  // place ahead of "B" stay.
  r.Set("a", "3");
  EXPECT_EQ(PairsOf(r), (Pairs{{"A", "3"}, {"B", "2"}}));
  // An empty value removes the pair, and "B" moves up to index 0.
  r.Set("A", "");
  EXPECT_EQ(PairsOf(r), (Pairs{{"B", "2"}}));
  // Get answers an unknown name with an empty string. As no pair is stored with an empty value,
  // that answer always means the name is absent.
  EXPECT_EQ(r.Get("missing"), "");
  // Case is also ignored for Cyrillic letters in code page 1251: the name is stored in mixed case
  // and looked up in capitals.
  r.Set(Cp("Име"), "x");
  EXPECT_EQ(r.Get(Cp("ИМЕ")), "x");
}

// The plainest form of the record's rules: a list searched from the front.
class ModelRecord {
 public:
  // The first pair whose name matches without regard to case decides: it is erased, overwritten,
  // or, when there is none, a new pair goes to the end.
  void Set(const std::string& name, const std::string& value) {
    const auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return SameText(p.first, name); });
    if (it == pairs.end()) {
      // An empty value for an unknown name adds nothing, so the list never holds a pair with an
      // empty value.
      if (!value.empty()) pairs.emplace_back(name, value);
    } else if (value.empty()) {
      pairs.erase(it);
    } else {
      // Only the value is assigned. The name keeps the spelling it was first added with, which the
      // comparison of whole pairs depends on.
      it->second = value;
    }
  }
  std::string Get(const std::string& name) const {
    for (const auto& p : pairs)
      if (SameText(p.first, name)) return p.second;
    return "";
  }
  // Public so that the test can compare the whole list with PairsOf(record) and its size with
  // Count().
  Pairs pairs;
};

// Records large enough to be indexed, most of their pairs removed again and
// grown anew, against the model: first place kept, last value wins, letter
// case ignored (Cyrillic too), removal closes the gap.
TEST(XMLRecord, LargeRecordsKeepTheRulesOfSmallOnes) {
  // The fixed seed gives the same sequence of names, values and removals on each run, so a failure
  // can be repeated.
  std::mt19937 random(20261219);
  for (const unsigned names : {12u, 40u, 600u}) {
    SCOPED_TRACE(names);
    TXMLRecord record;
    ModelRecord model;
    // Odd numbers give Cyrillic names, even ones Latin. The letter case is drawn anew on each
    // call, so number 4 may come as "FIELD4" now and "field4" next time.
    const auto name = [&](unsigned n) {
      const std::string base = (n % 2 ? Cp("Поле") : std::string("Field")) + std::to_string(n);
      return random() % 2 ? UpperCaseCp1251(base) : LowerCaseCp1251(base);
    };
    // Share of removals in each phase, in percent: fill, mix, drain, mix.
    for (const unsigned removals : {0u, 30u, 95u, 30u}) {
      for (unsigned step = 0; step < names * 4; ++step) {
        // The spelling is made once and handed to both sides. Two calls of name() could differ in
        // case, and the pair lists would then differ in the stored name.
        const std::string n = name(random() % names);
        // The step number serves as value, so a later write can be told from an earlier one. In
        // the phase with 95, about 95 of 100 steps pass an empty value and so remove the name if
        // it is there.
        const std::string value = random() % 100 < removals ? "" : std::to_string(step);
        record.Set(n, value);
        model.Set(n, value);
        // Checked after each step, so the first step at which the two sides part ends the test,
        // not the end of the phase.
        ASSERT_EQ(record.Count(), static_cast<int>(model.pairs.size()));
      }
      ASSERT_EQ(PairsOf(record), model.pairs);
      const TXMLRecord copy = record;  // a copy keeps its own index
      // The order matters from here: the record changes while the model still holds the old state,
      // so the copy can be checked against the model. Only then does the model follow, ready for
      // the lookups below.
      record.Set(name(0), "changed");
      ASSERT_EQ(copy.Get(name(0)), model.Get(name(0)));
      model.Set(name(0), "changed");
      // Each lookup uses a freshly drawn letter case, and names that were removed are asked for
      // too; for those both sides must give an empty string.
      for (unsigned n = 0; n < names; ++n) ASSERT_EQ(record.Get(name(n)), model.Get(name(n))) << n;
      EXPECT_EQ(record.Empty(), model.pairs.empty());
    }
    record.Clear();
    // Both the count and a lookup by name are checked, since a stale index could still find a name
    // in a record that counts zero pairs.
    EXPECT_EQ(record.Count(), 0);
    EXPECT_EQ(record.Get(name(1)), "");
  }
}

class WalkerFormat : public ::testing::Test {
 protected:
  // The document record as the document handler saw it.
  Pairs DocumentFields(const std::string& docXml, const std::string& docAttrs = "") {
    Pairs fields;
    // The handler is set anew on each call, so the cases of a loop can share one recorder and
    // still get their own fields.
    rec.docResult = [&](TXMLRecord& d) {
      fields = PairsOf(d);
      return 7;
    };
    // The root declares the prefix p, because an undeclared prefix makes the load fail and no
    // field would be seen at all.
    const std::string xml = "<?xml version=\"1.0\"?><Export xmlns:p=\"urn:p\"><Documents><Doc" + docAttrs + ">" +
                            docXml + "</Doc></Documents></Export>";
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function that returns Pairs.
    EXPECT_TRUE(rec.Import({rec.File("d.xml", xml)}));
    return fields;
  }

  bool ImportXml(const std::string& name, const std::string& xml) { return rec.Import({rec.File(name, xml)}); }

  test::WalkerRecorder rec;
};

TEST_F(WalkerFormat, FieldsAreTextElementsOnly) {
  struct Case {
    const char* name;
    std::string xml;
    Pairs fields;
  };
  // Only an element whose single child is a text node that is not blank becomes a field. In
  // "x<!--c-->y" the comment splits the text into two nodes, so nothing is taken. Blanks decide
  // only whether there is a field: " x " is kept with both its spaces. An empty element counts as
  // absent and therefore does not act as a removal of an earlier value. The reference &#1046; is
  // U+0416, the letter Ж, and arrives as its code page 1251 byte.
  const std::vector<Case> cases = {
      {"repeated name keeps the last value at the first place",
       "<DocNumber>1</DocNumber><DocAbout>a</DocAbout><docnumber>2</docnumber>",
       {{"DocNumber", "2"}, {"DocAbout", "a"}}},
      {"empty elements are absent", "<DocNumber/><DocAbout></DocAbout><DocType>t</DocType>", {{"DocType", "t"}}},
      {"empty element does not clear an earlier value", "<DocNumber>1</DocNumber><DocNumber/>", {{"DocNumber", "1"}}},
      {"CDATA is no field", "<DocAbout><![CDATA[x]]></DocAbout>", {}},
      {"mixed content is no field", "<DocAbout>x<!--c-->y</DocAbout><DocType>a<b>c</b></DocType>", {}},
      {"nested element is no field", "<DocAbout><b>x</b></DocAbout>", {}},
      {"blank-only text is no field", "<DocAbout>  \n\t </DocAbout>", {}},
      {"values are not trimmed", "<DocAbout> x </DocAbout>", {{"DocAbout", " x "}}},
      {"attributes are ignored", "<DocNumber n=\"9\">5</DocNumber>", {{"DocNumber", "5"}}},
      {"prefix is kept in the name", "<p:DocX>v</p:DocX>", {{"p:DocX", "v"}}},
      {"'=' and line breaks survive", "<DocAbout>a=b\nc=d</DocAbout>", {{"DocAbout", "a=b\nc=d"}}},
      {"entities and character references are replaced", "<DocAbout>a &amp; b &#1046;&lt;</DocAbout>",
       {{"DocAbout", "a & b " + Cp("Ж") + "<"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case also puts an attribute on the document element itself. No expected list has a
    // "Number", so attributes are shown to be ignored there too.
    EXPECT_EQ(DocumentFields(c.xml, " Number=\"1\""), c.fields);
  }
}

TEST_F(WalkerFormat, WideDocumentKeepsEveryFieldInItsPlace) {
  constexpr int kFields = 5000;
  std::string xml;
  Pairs expected;
  // Names start at F0, so the number in a name is also its index in the expected list.
  for (int i = 0; i < kFields; ++i) {
    const std::string n = "F" + std::to_string(i);
    xml += "<" + n + ">v" + std::to_string(i) + "</" + n + ">";
    expected.emplace_back(n, "v" + std::to_string(i));
  }
  // Two late repeats hit a pair near the front and the very last one. "f7" differs in case, yet
  // must change the value at index 7 without adding a field or renaming F7.
  xml += "<f7>last</f7><F4999>end</F4999>";
  expected[7].second = "last";
  expected[4999].second = "end";
  EXPECT_EQ(DocumentFields(xml), expected);
}

TEST_F(WalkerFormat, RootSectionNamesAreExactButMayBePrefixed) {
  // The lower-case "documents" is not taken for the section. The file still counts as imported,
  // only without documents.
  EXPECT_TRUE(ImportXml("a.xml", "<Export><documents><Doc><a>1</a></Doc></documents></Export>"));
  EXPECT_EQ(rec.Only("doc"), Trace{});
  // Both sections match by local name, and only the first is walked: document 1 from the prefixed
  // section is reported, document 2 is not.
  EXPECT_TRUE(ImportXml("b.xml", "<Export xmlns:x=\"urn:x\"><x:Documents><Doc><DocNumber>1</DocNumber></Doc>"
                                 "</x:Documents><Documents><Doc><DocNumber>2</DocNumber></Doc></Documents></Export>"));
  EXPECT_EQ(rec.Only("doc"), (Trace{"doc cor=0 sub= 1"}));
}

TEST_F(WalkerFormat, InnerSectionNamesIgnoreCase) {
  // Unlike the section under the root, those inside a document are found in either letter case,
  // and so is the field "filename". The entries' own element names, here C and X, play no part.
  ASSERT_TRUE(ImportXml("a.xml",
                        "<Export><Documents><Doc><corespondents><C><CorespondentName>A</CorespondentName></C>"
                        "</corespondents><DOCATTACHMENTS><X><filename>f</filename></X></DOCATTACHMENTS>"
                        "</Doc></Documents></Export>"));
  EXPECT_EQ(rec.Only("cor"), (Trace{"cor A"}));
  EXPECT_EQ(rec.Only("docatt"), (Trace{"docatt doc=7 way=0 k=1 f"}));
}

TEST_F(WalkerFormat, ResolutionAttachmentFieldsAreExactAndFirst) {
  Pairs seen;
  // Replaces the recorder's handler, as the test needs the whole record and not a trace line.
  rec.walker->OnResolutionAttachment = [&](int, int, TXMLRecord& r, int, int) { seen = PairsOf(r); };
  ASSERT_TRUE(ImportXml("a.xml",
                        "<Export><Documents><Doc><Resolutions><R><ResTaskText>t</ResTaskText><resattachments><A>"
                        "<filename>low</filename><FileComment/><FileComment>second</FileComment>"
                        "<FileFTPName>_dir00001/x</FileFTPName><FileFTPName>y</FileFTPName>"
                        "<File153>n</File153></A></resattachments></R></Resolutions></Doc></Documents></Export>"));
  // The section is found as "resattachments", but its fields follow stricter rules than document
  // fields. "filename" does not match in lower case. The first FileComment is empty, and the
  // second is not taken in its stead. Of two FileFTPName the first wins, where a document would
  // keep the last. File153 is left out, so one pair remains.
  EXPECT_EQ(seen, (Pairs{{"FileFTPName", "_dir00001/x"}}));
}

TEST_F(WalkerFormat, TwoResolutionSectionsAppendAndPositionsRestart) {
  ASSERT_TRUE(ImportXml(
      "a.xml",
      "<Export><Documents><Doc>"
      "<Resolutions><R><ResTaskText>1</ResTaskText><ResAttachments><A><FileName>a</FileName></A>"
      "<A><FileName>b</FileName></A></ResAttachments></R><R><ResTaskText>2</ResTaskText></R></Resolutions>"
      "<DocNumber>n</DocNumber>"
      "<Resolutions><R><ResTaskText>3</ResTaskText><ResAttachments><A><FileName>c</FileName></A>"
      "</ResAttachments></R><R><ResTaskText>4</ResTaskText></R></Resolutions>"
      "</Doc></Documents></Export>"));
  // The third resolution gets res=3 although it opens a new section, while j= starts again at 1
  // for each resolution: a and b are 1 and 2, c is 1. The attachments of a resolution come right
  // after it and before the next one.
  EXPECT_EQ(rec.Only("res"), (Trace{"res doc=7 1", "resatt doc=7 res=1 way=0 j=1 a", "resatt doc=7 res=1 way=0 j=2 b",
                                    "res doc=7 2", "res doc=7 3", "resatt doc=7 res=3 way=0 j=1 c", "res doc=7 4"}));
}

TEST_F(WalkerFormat, NoOrEmptyDocumentsSectionIsADoneFile) {
  // An empty Flags element is no error, and neither is a Documents section holding just a comment:
  // both imports succeed without a document or a message box.
  EXPECT_TRUE(ImportXml("a.xml", "<Export><Flags/></Export>"));
  EXPECT_TRUE(ImportXml("b.xml", "<Export><Documents><!-- none --></Documents></Export>"));
  EXPECT_EQ(rec.Only("doc"), Trace{});
  EXPECT_EQ(rec.Only("box"), Trace{});
}

TEST_F(WalkerFormat, OrgExportWayAndSubDevCarryAcrossFiles) {
  const std::string doc = "<Documents><Doc><DocAttachments><A><FileName>f</FileName></A></DocAttachments>"
                          "<DocNumber>n</DocNumber></Doc></Documents>";
  // All files share the same body, so differences between their trace lines can come only from the
  // head.
  const auto file = [&](const std::string& name, const std::string& head) {
    return rec.File(name, "<Export>" + head + doc + "</Export>");
  };
  ASSERT_TRUE(rec.Import({
      file("1.xml", "<Flags><OrgExportWay>1</OrgExportWay></Flags><Noms><SubDev><N>S1</N><C>1</C></SubDev></Noms>"),
      file("2.xml", "<Flags><Other>x</Other></Flags><Noms><Classes><C><N>c</N></C></Classes></Noms>"),
      file("3.xml", ""),
      file("4.xml", "<Flags><orgexportway> +2 </orgexportway></Flags><Noms><subdev><N>S2</N><C/></subdev></Noms>"),
      file("5.xml", "<Flags><OrgExportWay/></Flags>"),
      file("6.xml", "<Flags><OrgExportWay><![CDATA[-3]]></OrgExportWay></Flags>"),
  }));
  // File 1 sets the way to 1. File 2 has Flags without the element and file 3 has no Flags, so
  // both keep 1. File 4 gives 2, with blanks, a plus sign and lower-case names accepted. In file 5
  // the element is there but empty, which sets 0 instead of keeping 2. File 6 reads -3 from CDATA.
  EXPECT_EQ(rec.Only("docatt"), (Trace{"docatt doc=7 way=1 k=1 f", "docatt doc=7 way=1 k=1 f",
                                       "docatt doc=7 way=1 k=1 f", "docatt doc=7 way=2 k=1 f",
                                       "docatt doc=7 way=0 k=1 f", "docatt doc=7 way=-3 k=1 f"}));
  // The space in "doc " keeps the "docatt" lines out. S1 lasts through file 3, as the Noms of file
  // 2 has no SubDev; file 4 sets S2 through a lower-case "subdev", and files 5 and 6 keep it.
  EXPECT_EQ(rec.Only("doc "), (Trace{"doc cor=0 sub=S1 n", "doc cor=0 sub=S1 n", "doc cor=0 sub=S1 n",
                                     "doc cor=0 sub=S2 n", "doc cor=0 sub=S2 n", "doc cor=0 sub=S2 n"}));
}

TEST_F(WalkerFormat, BadOrgExportWayFailsItsOwnFileOnly) {
  const std::string doc = "<Documents><Doc><DocAttachments><A><FileName>f</FileName></A></DocAttachments>"
                          "</Doc></Documents>";
  const auto file = [&](const std::string& name, const std::string& head) {
    return rec.File(name, "<Export>" + head + doc + "</Export>");
  };
  // Sets the way to 1 first, so that a value carried past the failure would show up as way=1 in
  // the second import.
  const std::string good = file("good.xml", "<Flags><OrgExportWay>1</OrgExportWay></Flags>");
  const std::string bad = file("bad.xml", "<Flags><OrgExportWay>$10</OrgExportWay></Flags>");
  const std::string other = file("other.xml", "<Flags><Other>x</Other></Flags>");
  const std::string none = file("none.xml", "");
  EXPECT_FALSE(rec.Import({good, bad}));
  EXPECT_EQ(rec.Only("box"), (Trace{"box " + Cp("Грешка в ParseAXMLDoc ") + "'$10' is not a valid integer value"}));
  // Without this the boxes and attachments of the first import would be counted in the checks
  // below.
  rec.trace.clear();
  EXPECT_TRUE(rec.Import({other, none}));
  EXPECT_EQ(rec.Only("box"), Trace{});
  // Neither file sets a way, and both report 0, so the 1 read from good.xml has not outlived the
  // failed import.
  EXPECT_EQ(rec.Only("docatt"), (Trace{"docatt doc=7 way=0 k=1 f", "docatt doc=7 way=0 k=1 f"}));
}

TEST_F(WalkerFormat, MalformedFlagsAndSubDevFailTheFile) {
  struct Case {
    const char* name;
    std::string head;
    std::string box;
  };
  // The number 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits, so it must be refused, not
  // cut down. The message quotes the text as it stands, blanks included, as in ' + '. A flag must
  // hold a single text node even when it is not the one being read, as "Mode" shows. For SubDev a
  // comment does not count as a child, so a comment and one element are still one child too few.
  const std::vector<Case> cases = {
      {"not an integer", "<Flags><OrgExportWay>x</OrgExportWay></Flags>", "'x' is not a valid integer value"},
      {"beyond 32 bits", "<Flags><OrgExportWay>4294967297</OrgExportWay></Flags>",
       "'4294967297' is not a valid integer value"},
      {"two signs", "<Flags><OrgExportWay>+-5</OrgExportWay></Flags>", "'+-5' is not a valid integer value"},
      {"a sign alone", "<Flags><OrgExportWay> + </OrgExportWay></Flags>", "' + ' is not a valid integer value"},
      {"flag holding an element", "<Flags><Mode><v>1</v></Mode></Flags>",
       "Element \"Mode\" does not hold a single text node"},
      {"flag holding two texts", "<Flags><Mode>a<!--c-->b</Mode></Flags>",
       "Element \"Mode\" does not hold a single text node"},
      {"SubDev with one child", "<Noms><SubDev><N>S</N></SubDev></Noms>", "\"SubDev\" must hold two child nodes"},
      {"SubDev with bare text", "<Noms><SubDev>S</SubDev></Noms>", "\"SubDev\" must hold two child nodes"},
      {"SubDev with one child and a comment", "<Noms><SubDev><!-- code --><N>S</N></SubDev></Noms>",
       "\"SubDev\" must hold two child nodes"},
      {"SubDev second child not text", "<Noms><SubDev><N>S</N><C><x/></C></SubDev></Noms>",
       "Element \"C\" does not hold a single text node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WalkerRecorder r;
    const std::string f = r.File("a.xml", "<Export>" + c.head + "<Documents><Doc><a>1</a></Doc></Documents></Export>");
    // A good second file that must not be reached: the first failure ends the import, so no
    // document is reported and progress stays at its first entry.
    const std::string g = r.File("b.xml", "<Export><Documents><Doc><a>1</a></Doc></Documents></Export>");
    EXPECT_FALSE(r.Import({f, g}));
    EXPECT_EQ(r.Only("box"), (Trace{"box " + Cp("Грешка в ParseAXMLDoc ") + c.box}));
    EXPECT_EQ(r.Only("doc"), Trace{});
    EXPECT_EQ(r.Only("progress"), (Trace{"progress 0"}));
  }
}

TEST_F(WalkerFormat, SubDevTakesTheFirstChildsText) {
  struct Case {
    const char* name;
    std::string subDev;
    std::string expected;
  };
  // What counts as a child is tested here: elements and text do; comments, processing instructions
  // and the blank text of indentation do not. If indentation counted, the first child of the
  // indented case would be a line break and not <N>.
  const std::vector<Case> cases = {
      {"two elements", "<SubDev><N>" + Cp("Отдел") + "</N><C>1</C></SubDev>", Cp("Отдел")},
      {"indented", "<SubDev>\n  <N>S</N>\n  <C>1</C>\n</SubDev>", "S"},
      {"a comment is no child", "<SubDev><!-- s --><N>S</N><?pi x?><C>1</C></SubDev>", "S"},
      {"text before an element", "<SubDev>" + Cp("Деловодство") + "<C>1</C></SubDev>", Cp("Деловодство")},
      {"CDATA", "<SubDev><N><![CDATA[S&1]]></N><C/></SubDev>", "S&1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WalkerRecorder r;
    // The declaration is needed because Cp() yields code page 1251 bytes, and a file that declares
    // no encoding is parsed as UTF-8.
    ASSERT_TRUE(r.Import({r.File("a.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><Export><Noms><!-- s -->" +
                                              c.subDev + "</Noms><Documents><Doc><a>1</a></Doc></Documents></Export>")}));
    // These documents have no DocNumber, so the trace line ends with the space that would stand
    // before it.
    EXPECT_EQ(r.Only("doc"), (Trace{"doc cor=0 sub=" + c.expected + " "}));
  }
}

}  // namespace
}  // namespace keltrix
