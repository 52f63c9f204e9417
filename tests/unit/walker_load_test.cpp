// Loading: failures and their messages, encodings, and input that tries to
// reach outside the document.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <sys/stat.h>

#include "StderrCapture.h"
#include "TestText.h"
#include "WalkerRecorder.h"

namespace keltrix {
namespace {

using test::Cp;
using Trace = std::vector<std::string>;

std::string Fixture(const std::string& name) { return std::string(KELTRIX_FIXTURES) + "/xml/" + name; }

// A host that has its own structured error function for libxml2.
struct HostErrors {
  // Static, because libxml2 calls a plain function pointer. The context it hands back is the one
  // given at registration, here the HostErrors object, which must live as long as it is
  // registered.
  static void Count(void* context, xmlError*) { ++static_cast<HostErrors*>(context)->calls; }
  int calls = 0;
};

// One document with number 1 and nothing else, seen in the trace as "doc cor=0 sub= 1".
const std::string kGood = "<Export><Documents><Doc><DocNumber>1</DocNumber></Doc></Documents></Export>";

class WalkerLoad : public ::testing::Test {
 protected:
  // Every value the handlers saw, in order.
  std::vector<std::string> Values(const std::string& path) {
    std::vector<std::string> values;
    // Captured by copy in both handlers, while the list inside it is held by reference, so
    // correspondents and documents go into one list in the order they are reported.
    const auto take = [&values](const TXMLRecord& r) {
      for (int i = 0; i < r.Count(); ++i) values.push_back(r.Name(i) + "=" + r.Value(i));
    };
    rec.corResult = [take](TXMLRecord& r) {
      take(r);
      return 5;
    };
    rec.docResult = [take](TXMLRecord& r) {
      take(r);
      return 7;
    };
    // The return value is taken by the list, so success goes into the member. The next call
    // overwrites it; check it before calling again.
    ok = rec.Import({path});
    return values;
  }

  // The load failure's two boxes and log line for `path`.
  Trace LoadFailure(const std::string& path, const std::string& reason) {
    // The order is part of the expectation: progress, the box with the reason, the box with the
    // path, then the log line. Some tests compare only a tail of it and drop the leading entries
    // by position.
    return {"progress 0", "box " + Cp("Грешка при зареждане на XML файл. ") + reason,
            "box " + Cp("Грешка при зареждане на ") + path, "log " + Cp("Грешка при зареждане на ") + path};
  }

  test::WalkerRecorder rec;
  bool ok = false;
};

TEST_F(WalkerLoad, MissingFileEndsTheImportWithTheLoadMessages) {
  // Only the path is made here; rec.File() in the next line is what writes a file.
  const std::string missing = rec.files.File("missing.xml");
  const std::string later = rec.File("later.xml", kGood);
  EXPECT_FALSE(rec.Import({missing, later}));
  // The whole trace is compared, so any sign of later.xml being read would fail the test.
  EXPECT_EQ(rec.trace, LoadFailure(missing, missing + ": No such file or directory"));
}

TEST_F(WalkerLoad, MalformedXmlNamesTheParsersReason) {
  const std::string bad = rec.File("bad.xml", "<Export>\n<Documents><Doc></Documents>\n</Export>");
  EXPECT_FALSE(rec.Import({rec.File("good.xml", kGood), bad}));
  // The good file before it has left its own entries, so only the last three are compared. The
  // "progress 0" of the expected list belongs to the start of the import and is skipped below.
  const Trace tail(rec.trace.end() - 3, rec.trace.end());
  const Trace failure =
      LoadFailure(bad, "Opening and ending tag mismatch: Doc line 2 and Documents (line 2, column 29)");
  EXPECT_EQ(tail, Trace(failure.begin() + 1, failure.end()));
  // The document of the file before stays reported; the failure does not undo it.
  EXPECT_EQ(rec.Only("doc").size(), 1u);
}

// Faults the parser gets over, or does not see, still fail the load: the
// file is not walked, nothing of it is imported, and the text fails alike.
TEST_F(WalkerLoad, NamespaceErrorAndBytesAfterTheRootFailToLoad) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string xml;
    std::string reason;
  };
  // Columns follow from the text. "<k:Documents>" has 13 characters, and the error is placed at
  // its last one. For the field it is 8 + 11 + 5 + 13 = 37. A NUL straight after the root stands
  // at kGood.size() + 1, and after 70000 blanks at kGood.size() + 70001.
  const std::vector<Case> cases = {
      {"undeclared prefix", "<k:Documents><Doc><DocNumber>1</DocNumber></Doc></k:Documents>",
       "Namespace prefix k on Documents is not defined (line 1, column 13)"},
      {"undeclared prefix of a field",
       "<Export><Documents><Doc><p:DocNumber>1</p:DocNumber></Doc></Documents></Export>",
       "Namespace prefix p on DocNumber is not defined (line 1, column 37)"},
      {"NUL and more after the root", kGood + "\n\0<Export><Documents><Doc/></Documents></Export>"s,
       "Extra content at the end of the document (line 2, column 1)"},
      {"NUL as the last byte", kGood + "\0"s, "Extra content at the end of the document (line 1, column " +
                                                    std::to_string(kGood.size() + 1) + ")"},
      {"NUL beyond the first block read", kGood + std::string(70000, ' ') + "\0<x/>"s,
       "Extra content at the end of the document (line 1, column " + std::to_string(kGood.size() + 70001) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WalkerRecorder r;
    const std::string path = r.File("a.xml", c.xml);
    EXPECT_FALSE(r.Import({path}));
    EXPECT_EQ(r.trace, LoadFailure(path, c.reason));
    // The same bytes go in as text next. That way reports one entry instead of four, but must name
    // the same reason.
    r.trace.clear();
    EXPECT_FALSE(r.walker->ImportXMLText(c.xml));
    ASSERT_EQ(r.trace.size(), 1u);
    EXPECT_NE(r.trace[0].find(c.reason), std::string::npos) << r.trace[0];
  }
}

TEST_F(WalkerLoad, EmptyFileAndDirectoryFailToLoad) {
  const std::string empty = rec.File("empty.xml", "");
  EXPECT_FALSE(rec.Import({empty}));
  EXPECT_EQ(rec.trace, LoadFailure(empty, "Document is empty (line 1, column 1)"));
  rec.trace.clear();
  // The folder itself is passed as the file to import. It is refused for its type and not reported
  // as an empty document.
  EXPECT_FALSE(rec.Import({rec.files.path()}));
  EXPECT_EQ(rec.trace, LoadFailure(rec.files.path(), rec.files.path() + ": not a regular file"));
}

TEST_F(WalkerLoad, FifoIsRefusedInsteadOfBlocking) {
  const std::string fifo = rec.files.File("pipe.xml");
  // Nobody writes to this pipe, and a plain open for reading would wait for a writer, so a missing
  // type check would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(rec.Import({fifo}));
  EXPECT_EQ(rec.trace, LoadFailure(fifo, fifo + ": not a regular file"));
}

TEST_F(WalkerLoad, BackslashesInTheFileNameReachTheFileSystemAsSlashes) {
  std::string path = rec.File("a.xml", kGood);
  // Each separator is changed, the leading one of the absolute path included, so the file is found
  // only if all are turned back.
  for (char& c : path)
    if (c == '/') c = '\\';
  EXPECT_TRUE(rec.Import({path}));
  EXPECT_EQ(rec.Only("doc"), (Trace{"doc cor=0 sub= 1"}));
}

TEST_F(WalkerLoad, Cp1251FileNameReachesTheFileSystemAsUtf8) {
  rec.File("Вход.xml", kGood);  // the file system's name, UTF-8
  EXPECT_TRUE(rec.Import({rec.files.path() + "/" + Cp("Вход.xml")}));
  // The log keeps the name in the bytes the caller passed; the change to UTF-8 is only for opening
  // the file.
  EXPECT_EQ(rec.Only("log"), (Trace{"log " + Cp("Започване парсване на файл ") + rec.files.path() + "/" +
                                    Cp("Вход.xml")}));
}

TEST_F(WalkerLoad, DeclaredWindows1251AndUtf8GiveTheSameBytes) {
  const auto utf8 = Values(Fixture("encoding-utf8.xml"));
  // Checked before the next call of Values() overwrites it.
  ASSERT_TRUE(ok);
  const auto cp1251 = Values(Fixture("encoding-cp1251.xml"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(utf8, cp1251);
  // Fatal, because fixed indexes are read below.
  ASSERT_EQ(utf8.size(), 4u);
  EXPECT_EQ(utf8[0], Cp("CorespondentName=Иван Петров"));
  EXPECT_EQ(utf8[2], Cp("DocNumber=Вх-№ 17/ё"));
  // The last document line comes from the code page 1251 file. Its cor=5 is the number the
  // correspondent handler in Values() returned.
  EXPECT_EQ(rec.Only("doc").back(), "doc cor=5 sub=" + Cp("Отдел „Регистратура“ № 5") + " " + Cp("Вх-№ 17/ё"));
}

TEST_F(WalkerLoad, CharacterOutsideCp1251ReadsAsQuestionMark) {
  // A three-byte and a four-byte UTF-8 sequence each become one question mark, not one per byte.
  // The literal is split before "b" because a hex escape would otherwise take the b as a further
  // digit.
  const auto values = Values(rec.File("a.xml", "<Export><Documents><Doc><DocAbout>a\xE4\xB8\xAD" "b\xF0\x9F\x98\x80"
                                               "</DocAbout></Doc></Documents></Export>"));
  EXPECT_EQ(values, (std::vector<std::string>{"DocAbout=a?b?"}));
}

TEST_F(WalkerLoad, TextIsReadAsWindows1251WhateverItsPrologSays) {
  for (const std::string prolog : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                   "<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", ""}) {
    SCOPED_TRACE(prolog);
    test::WalkerRecorder r;
    std::string about;
    r.docResult = [&](TXMLRecord& d) {
      about = d.Get("DocAbout");
      return 7;
    };
    // The bytes are code page 1251 under each prolog. Were the UTF-8 declaration obeyed, the parse
    // would fail; under ISO-8859-1 the letters would come out wrong.
    const std::string text = Cp("<Export><Documents><Doc><DocAbout>Жалба №1 ё</DocAbout></Doc></Documents></Export>");
    EXPECT_TRUE(r.walker->ImportXMLText(prolog + text));
    EXPECT_EQ(about, Cp("Жалба №1 ё"));
  }
}

TEST_F(WalkerLoad, UnparsableTextIsOneLogLineAndNoBox) {
  const std::string text = "<Export>\r\n<Documents>";
  EXPECT_FALSE(rec.walker->ImportXMLText(text));
  ASSERT_EQ(rec.trace.size(), 1u);
  // rfind() with position 0 tests only the start of the line: the message, then the text unchanged
  // with its own line break, and after that the parser's reason.
  EXPECT_EQ(rec.trace[0].rfind("log " + Cp("Грешка при парсване на XML съдържание ") + "\r\n" + text + "\r\n", 0), 0u)
      << rec.trace[0];
  EXPECT_NE(rec.trace[0].find("Premature end of data"), std::string::npos) << rec.trace[0];
}

// The encoder's own error names the fault, not the parse error that follows
// it ("Premature end of data"), and nothing reaches the host's standard
// error, for a file and for a text alike.
TEST_F(WalkerLoad, EncodingErrorIsTheMessageAndNeverReachesStandardError) {
  // 0x98 has no character in windows-1251. The three bytes after it are "</a", the start of the
  // closing tag, as the converter's message shows four bytes from where it stopped.
  const std::string reason = "input conversion failed due to input error, bytes 0x98 0x3C 0x2F 0x61";
  const std::string bad = rec.File("bad.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>\x98</a>\n");
  test::StderrCapture standardError;
  EXPECT_FALSE(rec.Import({bad}));
  EXPECT_EQ(rec.trace, LoadFailure(bad, reason));
  rec.trace.clear();
  EXPECT_FALSE(rec.walker->ImportXMLText("<a>\x98</a>"));
  // Read after both parses, so one capture covers the file and the text.
  EXPECT_EQ(standardError.Text(), "");
  ASSERT_EQ(rec.trace.size(), 1u);
  EXPECT_NE(rec.trace[0].find(reason), std::string::npos) << rec.trace[0];
}

// The host's own error function is not called for the library's parses and
// is in place again after each, whether the parse failed or not.
TEST_F(WalkerLoad, HostsErrorFunctionIsPutBackAfterEachParse) {
  HostErrors host;
  xmlSetStructuredErrorFunc(&host, HostErrors::Count);
  const std::string bad = rec.File("bad.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\x98</a>");
  // The three files end a parse in different ways: an encoding error, a syntax error and success.
  // The host's function has to be back after each.
  for (const std::string& file : {bad, rec.File("broken.xml", "<a>"), rec.File("good.xml", kGood)}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(rec.Import({file}), file.ends_with("good.xml"));
    EXPECT_EQ(host.calls, 0);
    // Function and context are separate globals of libxml2. With only one restored, the host's
    // function would be called with a wrong context.
    EXPECT_EQ(xmlStructuredError, &HostErrors::Count);
    EXPECT_EQ(xmlStructuredErrorContext, &host);
  }
  // The unclosed tag is three bytes long and makes the parse fail. xmlFreeDoc() accepts the null
  // result.
  xmlFreeDoc(xmlReadMemory("<x>", 3, nullptr, nullptr, 0));  // the host's own parse still reaches it
  EXPECT_GT(host.calls, 0);
  // The registration is global and points at a local object, so it must go before the test ends,
  // or later parses would use a dead context.
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// An entity is never substituted, so a field that uses one would lose its
// text: the file fails to load, naming the entity and its line, and nothing
// of it is imported. Predefined entities and character references are read.
TEST_F(WalkerLoad, EntityReferenceFailsTheLoad) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE Export [\n  <!ENTITY co \"ACME Ltd\">\n]>\n<Export><Documents>\n"
      "<Doc><DocNumber>1</DocNumber></Doc>\n<Doc><DocAbout>&lt;a&amp;b&gt; &#1046;</DocAbout>\n"
      "<DocComment>by &co;</DocComment></Doc>\n</Documents></Export>\n";
  const std::string path = rec.File("a.xml", xml);
  EXPECT_TRUE(Values(path).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(rec.trace, LoadFailure(path, "Entity reference &co; is not allowed (line 8)"));
  rec.trace.clear();
  EXPECT_FALSE(rec.walker->ImportXMLText(xml));
  ASSERT_EQ(rec.trace.size(), 1u);
  EXPECT_NE(rec.trace[0].find("Entity reference &co; is not allowed (line 8)"), std::string::npos);
  const std::string far = "<!DOCTYPE Export [<!ENTITY co \"x\">]><Export>" + std::string(70000, '\n') +
                          "<Documents><Doc><DocComment>by &co;</DocComment></Doc></Documents></Export>";
  EXPECT_FALSE(rec.walker->ImportXMLText(far));
  EXPECT_NE(rec.trace.back().find("Entity reference &co; is not allowed (line 70001)"), std::string::npos);
  const std::string plain = "<Export><Documents><Doc><DocAbout>&lt;a&amp;b&gt; &#1046;&quot;&apos;</DocAbout></Doc>"
                            "</Documents></Export>";
  EXPECT_EQ(Values(rec.File("b.xml", plain)), (std::vector<std::string>{"DocAbout=<a&b> " + Cp("Ж") + "\"'"}));
  EXPECT_TRUE(ok);
}

TEST_F(WalkerLoad, ExternalEntitiesAreNeverRead) {
  const auto values = Values(Fixture("external-entity.xml"));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(values.empty());
  // Entry 0 is the progress line, so entry 1 is the box with the reason.
  EXPECT_EQ(rec.trace[1], "box " + Cp("Грешка при зареждане на XML файл. ") +
                              "Entity reference &local; is not allowed (line 10)");
  // Messages and log lines are searched too, as content read from outside could also surface
  // there.
  for (const auto& t : rec.trace) {
    EXPECT_EQ(t.find("SECRET"), std::string::npos) << t;
    EXPECT_EQ(t.find("root:"), std::string::npos) << t;
  }
}

TEST_F(WalkerLoad, EntityExpansionBombFailsCleanly) {
  const std::string bomb = Fixture("entity-bomb.xml");
  EXPECT_FALSE(rec.Import({bomb}));
  // Fatal, because entries are picked by position below.
  ASSERT_EQ(rec.trace.size(), 4u);
  const std::string box = "box " + Cp("Грешка при зареждане на XML файл. ") + "Detected an entity reference loop";
  // Only the start is compared; what follows this wording in the message is left open.
  EXPECT_EQ(rec.trace[1].substr(0, box.size()), box);
  // The reason may be empty because the entry that holds it, number 1, is skipped in the
  // comparison.
  const Trace failure = LoadFailure(bomb, "");
  EXPECT_EQ(Trace(rec.trace.begin() + 2, rec.trace.end()), Trace(failure.begin() + 2, failure.end()));
  rec.trace.clear();
  EXPECT_FALSE(rec.walker->ImportXMLText(test::ReadFileBytes(bomb)));
  ASSERT_EQ(rec.trace.size(), 1u);
  EXPECT_NE(rec.trace[0].find("Detected an entity reference loop"), std::string::npos);
}

TEST_F(WalkerLoad, FailedFileLeavesTheWalkerUsable) {
  EXPECT_FALSE(rec.Import({rec.File("bad.xml", "<x>")}));
  rec.trace.clear();
  // The same walker is used again, so state left by the failed parse would show here.
  EXPECT_TRUE(rec.Import({rec.File("good.xml", kGood)}));
  EXPECT_EQ(rec.Only("doc"), (Trace{"doc cor=0 sub= 1"}));
}

}  // namespace
}  // namespace keltrix
