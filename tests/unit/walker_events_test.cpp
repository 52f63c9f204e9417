// The walk's events: their order and arguments, how their results steer the
// walk, and the progress reports.
#include <gtest/gtest.h>

#include "TestText.h"
#include "WalkerRecorder.h"

namespace keltrix {
namespace {

using test::Cp;
using Trace = std::vector<std::string>;

// KELTRIX_FIXTURES must be a string literal macro set by the build; the path is only put together
// here, and whether the file exists shows when it is imported.
std::string Fixture(const std::string& name) { return std::string(KELTRIX_FIXTURES) + "/xml/" + name; }

// A file of documents, each given as the XML inside its element.
std::string DocumentsXml(const std::vector<std::string>& docs, const std::string& head = "") {
  // The head text lands between the root's start tag and the Documents section, so it is a sibling
  // of that section and never one of the documents. No text is escaped, so callers pass
  // well-formed XML.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Export>" + head + "<Documents>";
  for (const auto& d : docs) xml += "<Doc>" + d + "</Doc>";
  return xml + "</Documents></Export>";
}

// Gives a whole section with one correspondent. Two of these in one document would make two
// sections, so a test that needs several correspondents writes the section out itself.
std::string Cor(const std::string& name) {
  return "<Corespondents><C><CorespondentName>" + name + "</CorespondentName></C></Corespondents>";
}

class WalkerEvents : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so trace, handler results and walker state
  // start fresh. What carries over between imports can only be seen by importing twice inside one
  // test.
  test::WalkerRecorder rec;
};

// The ids in the trace come from the handlers' results: the correspondent's 5 is passed to the
// document, the document's 7 to its attachments and resolutions, and each resolution's id to its
// own attachments. Only the first correspondent precedes the document; the others come as "extra"
// after the resolutions. Progress is reported before the document's own events.
TEST_F(WalkerEvents, RichDocumentRaisesEveryEventInTheFixedOrder) {
  const std::string path = Fixture("rich.xml");
  ASSERT_TRUE(rec.Import({path}));
  const Trace expected = {
      "progress 0",
      "log " + Cp("Започване парсване на файл ") + path,
      "progress 100",
      "cor " + Cp("Иван Петров"),
      "doc cor=5 sub=" + Cp("Отдел 1") + " 123",
      "docatt doc=7 way=1 k=1 a1.pdf",
      "docatt doc=7 way=1 k=2 a2.pdf",
      "res doc=7 Task 1",
      "resatt doc=7 res=1 way=1 j=1 r1a.pdf",
      "resatt doc=7 res=1 way=1 j=2 r1b.pdf",
      "res doc=7 Task 2",
      "resatt doc=7 res=2 way=1 j=1 r2a.pdf",
      "extra doc=7 Second",
      "extra doc=7 Third",
      "props doc=7 Addr 1",
      "props doc=7 Addr 2",
      "progress 100",
  };
  // The whole trace is compared, so an added, missing or moved event fails the test. The second
  // "progress 100" is the closing report, separate from the one the single document brings.
  EXPECT_EQ(rec.trace, expected);
  EXPECT_EQ(rec.SimpleLogAfterRelease(), "123@19.12.2026\r\n");
}

TEST_F(WalkerEvents, ExchangeModeRaisesTheExchangeEventWithoutProgressOrStartLine) {
  rec.walker->OnProgress = nullptr;  // as the exchange road wires it
  rec.walker->fESOEDMode = true;
  rec.walker->fServiceURI = "urn:svc";
  // The exchange event stands where the document event would, and still gets the correspondent's
  // id 5 raised just before it. Importing from text also leaves out the "log" line that a file
  // import starts with.
  const std::string xml = DocumentsXml({"<DocAbout>About</DocAbout>" + Cor("A")});
  ASSERT_TRUE(rec.walker->ImportXMLText(xml));
  EXPECT_EQ(rec.trace, (Trace{"cor A", "esoed cor=5 sub= uri=urn:svc About"}));
}

// How each handler's result steers the walk over three documents.
struct SteerCase {
  const char* name;
  // Changes the recorder's results or unsets a walker handler; it runs after the recorder is built
  // and before the import.
  std::function<void(test::WalkerRecorder&)> steer;
  bool result;
  // Expected events without the progress and log lines, which the loop filters out.
  Trace events;
  // One "number@date" line for each document that was walked to its end. The documents here have
  // no date, hence "1@".
  std::string simpleLog;
};

TEST_F(WalkerEvents, HandlerResultsSteerTheWalk) {
  // The second document has two resolutions, the first with an attachment, so a failure can strike
  // before, between and after its events. The third shows whether the walk went on.
  const std::string docs = DocumentsXml({
      "<DocNumber>1</DocNumber>" + Cor("A") + "<Resolutions><R><ResTaskText>t1</ResTaskText></R></Resolutions>",
      "<DocNumber>2</DocNumber>" + Cor("B") +
          "<Resolutions><R><ResTaskText>t2</ResTaskText><ResAttachments><A><FileName>f</FileName></A>"
          "</ResAttachments></R><R><ResTaskText>t3</ResTaskText></R></Resolutions>",
      "<DocNumber>3</DocNumber>" + Cor("C"),
  });
  // The recorder's default resolution ids count on across documents: t1 got 1, so t2 gets 2 and
  // its attachment is filed under res=2.
  const Trace all = {"cor A", "doc cor=5 sub= 1", "res doc=7 t1",
                     "cor B", "doc cor=5 sub= 2", "res doc=7 t2", "resatt doc=7 res=2 way=0 j=1 f", "res doc=7 t3",
                     "cor C", "doc cor=5 sub= 3"};
  // The limits differ by handler: a correspondent result of -1 fails while 0 goes on, but a
  // document or resolution result of 0 fails while a document result of -5 goes on. A failure ends
  // the import at once: events already raised stay in the trace, the failed document gets no
  // simple log line, and the third document is not reached.
  const std::vector<SteerCase> cases = {
      {"all pass", [](auto&) {}, true, all, "1@\r\n2@\r\n3@\r\n"},
      {"correspondent -1 fails its document",
       [](auto& r) { r.corResult = [](TXMLRecord& c) { return c.Get("CorespondentName") == "B" ? -1 : 5; }; },
       false, {"cor A", "doc cor=5 sub= 1", "res doc=7 t1", "cor B"}, "1@\r\n"},
      {"document 0 fails",
       [](auto& r) { r.docResult = [](TXMLRecord& d) { return d.Get("DocNumber") == "2" ? 0 : 7; }; },
       false, {"cor A", "doc cor=5 sub= 1", "res doc=7 t1", "cor B", "doc cor=5 sub= 2"}, "1@\r\n"},
      {"negative document id goes on",
       [](auto& r) { r.docResult = [](TXMLRecord& d) { return d.Get("DocNumber") == "2" ? -5 : 7; }; },
       true,
       {"cor A", "doc cor=5 sub= 1", "res doc=7 t1", "cor B", "doc cor=5 sub= 2", "res doc=-5 t2",
        "resatt doc=-5 res=2 way=0 j=1 f", "res doc=-5 t3", "cor C", "doc cor=5 sub= 3"},
       "1@\r\n2@\r\n3@\r\n"},
      {"second resolution 0 fails after the first one's attachments",
       [](auto& r) { r.resResult = [](TXMLRecord& x) { return x.Get("ResTaskText") == "t3" ? 0 : 9; }; },
       false,
       {"cor A", "doc cor=5 sub= 1", "res doc=7 t1", "cor B", "doc cor=5 sub= 2", "res doc=7 t2",
        "resatt doc=7 res=9 way=0 j=1 f", "res doc=7 t3"},
       "1@\r\n"},
      {"unset document handler fails", [](auto& r) { r.walker->OnDocument = nullptr; }, false, {"cor A"}, ""},
      {"unset correspondent handler gives 0 and goes on",
       [](auto& r) { r.walker->OnCorrespondent = nullptr; }, true,
       {"doc cor=0 sub= 1", "res doc=7 t1", "doc cor=0 sub= 2", "res doc=7 t2", "resatt doc=7 res=2 way=0 j=1 f",
        "res doc=7 t3", "doc cor=0 sub= 3"},
       "1@\r\n2@\r\n3@\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A recorder of its own for each case, since steering changes handlers and the default
    // resolution ids keep counting.
    test::WalkerRecorder r;
    c.steer(r);
    EXPECT_EQ(r.Import({r.File("d.xml", docs)}), c.result);
    // rfind with position 0 matches only at the start of the line, so it works as a prefix test.
    Trace events;
    for (const auto& t : r.trace)
      if (t.rfind("progress", 0) != 0 && t.rfind("log", 0) != 0) events.push_back(t);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(r.SimpleLogAfterRelease(), c.simpleLog);
  }
}

TEST_F(WalkerEvents, EmptyResolutionRecordFilesItsAttachmentsUnderThePreviousResolution) {
  // The second R has no field of its own, only attachments. It raises no resolution event, and the
  // id 1 from the first R is still current when "f" is filed.
  const std::string xml = DocumentsXml({
      "<DocNumber>1</DocNumber><Resolutions><R><ResTaskText>t1</ResTaskText></R>"
      "<R><ResAttachments><A><FileName>f</FileName></A></ResAttachments></R></Resolutions>",
  });
  ASSERT_TRUE(rec.Import({rec.File("d.xml", xml)}));
  EXPECT_EQ(rec.Only("res"), (Trace{"res doc=7 t1", "resatt doc=7 res=1 way=0 j=1 f"}));
}

TEST_F(WalkerEvents, ResolutionNumberOfOneDocumentDoesNotCarryIntoTheNext) {
  const std::string xml = DocumentsXml({
      "<DocNumber>1</DocNumber><Resolutions><R><ResTaskText>t1</ResTaskText></R></Resolutions>",
      "<DocNumber>2</DocNumber><Resolutions><R><ResAttachments><A><FileName>f</FileName></A>"
      "</ResAttachments></R></Resolutions>",
  });
  // With no resolution id in the second document its attachment has nowhere to go, so that
  // document fails and only the first reaches the simple log.
  EXPECT_FALSE(rec.Import({rec.File("d.xml", xml)}));
  EXPECT_EQ(rec.Only("res"), (Trace{"res doc=7 t1"}));  // "f" is not filed under resolution 1
  EXPECT_EQ(rec.SimpleLogAfterRelease(), "1@\r\n");
}

TEST_F(WalkerEvents, CorrespondentIdCarriesToADocumentWithoutCorrespondents) {
  // Unlike the resolution id, the correspondent id lives on from document to document within one
  // import, so document 2 gets the 5 that A was given.
  const std::string xml = DocumentsXml({"<DocNumber>1</DocNumber>" + Cor("A"), "<DocNumber>2</DocNumber>"});
  ASSERT_TRUE(rec.Import({rec.File("d.xml", xml)}));
  EXPECT_EQ(rec.Only("doc"), (Trace{"doc cor=5 sub= 1", "doc cor=5 sub= 2"}));
}

TEST_F(WalkerEvents, FailedCorrespondentDoesNotFailTheNextImportsFirstDocument) {
  rec.corResult = [](TXMLRecord&) { return -1; };
  EXPECT_FALSE(rec.Import({rec.File("a.xml", DocumentsXml({"<DocNumber>1</DocNumber>" + Cor("A")}))}));
  rec.trace.clear();
  // The handler still returns -1, but this file has no correspondents to call it for. The id
  // starts again at 0, so the -1 of the import before does not fail this document.
  EXPECT_TRUE(rec.Import({rec.File("b.xml", DocumentsXml({"<DocNumber>2</DocNumber>"}))}));
  EXPECT_EQ(rec.Only("doc"), (Trace{"doc cor=0 sub= 2"}));
}

TEST_F(WalkerEvents, CommentsAndStrayTextAreNeitherDocumentsNorRecords) {
  const std::string xml =
      "<Export><Documents><!-- batch 1 --><?note x?>stray"
      "<Doc><DocNumber>1</DocNumber>"
      "<Corespondents><!-- main --><C><CorespondentName>A</CorespondentName></C>text"
      "<C><CorespondentName>B</CorespondentName></C></Corespondents>"
      "<DocAttachments><!-- c --><A><FileName>a</FileName></A><?pi?><A><FileName>b</FileName></A></DocAttachments>"
      "<Resolutions><!-- c --><R><ResTaskText>t</ResTaskText><ResAttachments><!-- c -->"
      "<A><FileName>r</FileName></A></ResAttachments></R></Resolutions>"
      "</Doc><!-- end --><Doc><DocNumber>2</DocNumber></Doc></Documents></Export>";
  // Two real documents give steps of 50; a counted comment or stray text would make them smaller.
  // The attachment numbers k run 1, 2 without a gap for the same reason.
  ASSERT_TRUE(rec.Import({rec.File("d.xml", xml)}));
  const Trace expected = {"progress 50", "cor A", "doc cor=5 sub= 1", "docatt doc=7 way=0 k=1 a",
                          "docatt doc=7 way=0 k=2 b", "res doc=7 t", "resatt doc=7 res=1 way=0 j=1 r",
                          "extra doc=7 B", "progress 100", "doc cor=5 sub= 2", "progress 100"};
  Trace seen(rec.trace.begin() + 2, rec.trace.end());  // after "progress 0" and the start line
  EXPECT_EQ(seen, expected);
}

TEST_F(WalkerEvents, UnknownSectionsAndDeeperElementsAreNotRead) {
  const std::string xml = DocumentsXml({
      "<DocNumber>1</DocNumber><Other><C><CorespondentName>X</CorespondentName></C></Other>"
      "<DocAttachments><A><FileName>a</FileName><ResAttachments><A><FileName>r</FileName></A>"
      "</ResAttachments><Deep><FileName>z</FileName></Deep></A></DocAttachments>",
  });
  // A section counts only directly under its document, and a field only directly under its record.
  // So "a" is not overwritten by the deeper "z", and the nested ResAttachments raise nothing.
  ASSERT_TRUE(rec.Import({rec.File("d.xml", xml)}));
  EXPECT_EQ(rec.Only("cor"), Trace{});
  EXPECT_EQ(rec.Only("docatt"), (Trace{"docatt doc=7 way=0 k=1 a"}));
  EXPECT_EQ(rec.Only("resatt"), Trace{});
}

// Progress: fShare = 100 / lines, each read document adds fShare / its
// file's documents, rounded half to even; 100 once more at the end.
TEST_F(WalkerEvents, ProgressOfOneFileWithThreeDocuments) {
  // One line and three documents give steps of 33.33: 33.33 shows as 33, 66.67 as 67, then 100.
  ASSERT_TRUE(rec.Import({rec.File("d.xml", DocumentsXml({"<a>1</a>", "<a>2</a>", "<a>3</a>"}))}));
  EXPECT_EQ(rec.Only("progress"),
            (Trace{"progress 0", "progress 33", "progress 67", "progress 100", "progress 100"}));
}

TEST_F(WalkerEvents, ProgressOfEightFilesRoundsHalvesToEven) {
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i) files.push_back(rec.File("f" + std::to_string(i) + ".xml", DocumentsXml({"<a>1</a>"})));
  ASSERT_TRUE(rec.Import(files));
  // Each file adds 12.5, so every other sum is a half: 12.5 goes down to 12, 37.5 up to 38, 62.5
  // down to 62 and 87.5 up to 88.
  EXPECT_EQ(rec.Only("progress"),
            (Trace{"progress 0", "progress 12", "progress 25", "progress 38", "progress 50", "progress 62",
                   "progress 75", "progress 88", "progress 100", "progress 100"}));
}

TEST_F(WalkerEvents, SecondFileListStartsAgainFromZero) {
  const std::string f = rec.File("d.xml", DocumentsXml({"<a>1</a>", "<a>2</a>"}));
  ASSERT_TRUE(rec.Import({f}));
  rec.trace.clear();
  ASSERT_TRUE(rec.Import({f, f}));
  // Two lines give each file a share of 50, and its two documents 25 each. A sum kept from the
  // first import would start this one above 0.
  EXPECT_EQ(rec.Only("progress"),
            (Trace{"progress 0", "progress 25", "progress 50", "progress 75", "progress 100", "progress 100"}));
}

TEST_F(WalkerEvents, ChildlessDocumentIsRaisedButDoesNotAdvanceProgress) {
  const std::string xml = "<Export><Documents><Doc/><Doc>  </Doc><Doc><a>1</a></Doc></Documents></Export>";
  ASSERT_TRUE(rec.Import({rec.File("d.xml", xml)}));
  // Seven entries: progress 0, the start line, three documents, progress 33 and the closing 100.
  // The childless documents still count in the divisor of 3, so the one with a child adds only 33.
  EXPECT_EQ(rec.trace.size(), 7u);
  EXPECT_EQ(rec.Only("progress"), (Trace{"progress 0", "progress 33", "progress 100"}));
  EXPECT_EQ(rec.Only("doc").size(), 3u);
}

TEST_F(WalkerEvents, EmptyFileListReportsNothing) {
  // An empty list succeeds, without even the opening 0 and closing 100.
  EXPECT_TRUE(rec.Import({}));
  EXPECT_EQ(rec.trace, Trace{});
}

TEST_F(WalkerEvents, BlankLineInTheFileListDoesNotImportThePreviousFileAgain) {
  const std::string a = rec.File("a.xml", DocumentsXml({"<DocNumber>A</DocNumber>"}));
  const std::string b = rec.File("b.xml", DocumentsXml({"<DocNumber>B</DocNumber>"}));
  ASSERT_TRUE(rec.Import({a, "", b}));
  EXPECT_EQ(rec.Only("doc"), (Trace{"doc cor=0 sub= A", "doc cor=0 sub= B"}));
  // The blank line counts among the three lines, so each file's share is 33.33, but it adds
  // nothing itself. The sum stops at 67 and the closing report brings 100.
  EXPECT_EQ(rec.Only("progress"), (Trace{"progress 0", "progress 33", "progress 67", "progress 100"}));
  EXPECT_EQ(rec.Only("log").size(), 2u);
}

TEST_F(WalkerEvents, HandlerThatThrowsFailsTheFileWithTheWalkMessage) {
  rec.docResult = [](TXMLRecord&) -> int { throw std::runtime_error("boom"); };
  // The exception does not leave the import: its text is shown in a message box, the result is
  // false, and the second document is never raised.
  EXPECT_FALSE(rec.Import({rec.File("d.xml", DocumentsXml({"<a>1</a>", "<a>2</a>"}))}));
  EXPECT_EQ(rec.Only("box"), (Trace{"box " + Cp("Грешка в ParseAXMLDoc ") + "boom"}));
  EXPECT_EQ(rec.Only("doc").size(), 1u);
}

TEST_F(WalkerEvents, HandlerValueWrittenBackIsWhatTheSimpleLogShows) {
  // The handler gets the record by reference, so its change is seen after it returns. It runs for
  // both documents, so the second, with no number in its XML, is logged as X-1 too; the leading
  // blanks are kept.
  rec.docResult = [](TXMLRecord& d) {
    d.Set("DocNumber", "  X-1");
    return 7;
  };
  ASSERT_TRUE(rec.Import({rec.File("d.xml", DocumentsXml({"<DocNumber>x</DocNumber><DocDateInput>1.2.2026</DocDateInput>",
                                                          "<DocDateInput>2.2.2026</DocDateInput>"}))}));
  EXPECT_EQ(rec.SimpleLogAfterRelease(), "  X-1@1.2.2026\r\n  X-1@2.2.2026\r\n");
}

}  // namespace
}  // namespace keltrix
