#include "platform/xml/XmlDocument.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/text/Cp1251.h"
#include "platform/os/FileDescriptor.h"
#include "platform/os/Paths.h"
#include "platform/text/Trim.h"

namespace keltrix {

namespace {

// No network, no DTD loading, no entity substitution (external entities are
// then never read), no XInclude, default limits. Blanks are kept: white
// space only text is skipped when children are listed, so that an element
// holding only blanks has no child whatever its neighbours are. Compact
// text nodes: the tree is never changed after parsing.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

void InitOnce() {
  // libxml2 may be used by the host too: initialised once, never cleaned up.
  static const bool done = [] {
    xmlInitParser();
    return true;
  }();
  (void)done;
}

struct ContextFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
using ContextPtr = std::unique_ptr<xmlParserCtxt, ContextFree>;

// The parser goes on after the first error and reports what follows from
// it; the first one names the real fault. Kept per context, so that no
// process-wide handler of the host is touched.
struct FirstError {
  bool set = false;
  std::string message;
};

std::string Describe(const xmlError& error) {
  const char* text = error.message ? error.message : "The XML document could not be parsed";
  std::string message = Utf8ToCp1251(TrimRight(text, " \r\n"));
  if (error.line > 0) {
    message += " (line " + std::to_string(error.line);
    if (error.int2 > 0) message += ", column " + std::to_string(error.int2);
    message += ")";
  }
  return message;
}

void KeepFirstError(void* userData, xmlError* error) {
  auto* ctxt = static_cast<xmlParserCtxt*>(userData);
  auto* first = ctxt ? static_cast<FirstError*>(ctxt->_private) : nullptr;
  if (!first || first->set || !error || error->level < XML_ERR_ERROR) return;
  first->set = true;
  first->message = Describe(*error);
}

// A parser context of its own for one load, recording its first error.
class Parser {
 public:
  Parser() : ctxt_(xmlNewParserCtxt()) {
    if (!ctxt_) throw EXMLDocError("Out of memory creating the XML parser");
    ctxt_->_private = &first_;
    ctxt_->sax->serror = KeepFirstError;
  }
  xmlParserCtxt* get() const { return ctxt_.get(); }

  // The document, or EXMLDocError with the first error's description.
  xmlDoc* Check(xmlDoc* doc) const {
    if (doc) return doc;
    if (first_.set) throw EXMLDocError(first_.message);
    const xmlError* last = xmlCtxtGetLastError(ctxt_.get());
    throw EXMLDocError(last ? Describe(*last) : "The XML document could not be parsed");
  }

 private:
  ContextPtr ctxt_;
  FirstError first_;
};

// libxml2 gives UTF-8; names and most values are plain ASCII, which is the
// same in CP1251 and needs no conversion.
std::string ToCp1251(const xmlChar* utf8) {
  if (!utf8) return {};
  const char* text = reinterpret_cast<const char*>(utf8);
  const xmlChar* p = utf8;
  while (*p && *p < 0x80) ++p;
  if (!*p) return std::string(text, static_cast<std::size_t>(p - utf8));
  return Utf8ToCp1251(text);
}

bool IsBlankText(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE) return false;
  for (const xmlChar* p = node->content; p && *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

xmlNode* SkipBlanks(xmlNode* node) {
  while (node && IsBlankText(node)) node = node->next;
  return node;
}

std::string Value(const xmlNode* node) { return ToCp1251(node->content); }

bool IsTextOrCData(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

}  // namespace

bool TXMLNode::IsElement() const { return node_ && node_->type == XML_ELEMENT_NODE; }

bool TXMLNode::IsText() const { return node_ && IsTextOrCData(node_); }

bool TXMLNode::IsTextElement() const {
  if (!IsElement()) return false;
  const TXMLNode first = FirstChild();
  return first && first.node_->type == XML_TEXT_NODE && !first.NextSibling();
}

std::string TXMLNode::NodeName() const {
  if (!node_) return {};
  switch (node_->type) {
    case XML_ELEMENT_NODE: {
      if (node_->ns && node_->ns->prefix) return ToCp1251(node_->ns->prefix) + ":" + ToCp1251(node_->name);
      return ToCp1251(node_->name);
    }
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    default: return ToCp1251(node_->name);
  }
}

std::string TXMLNode::LocalName() const {
  if (!IsElement()) return NodeName();
  return ToCp1251(node_->name);
}

std::size_t TXMLNode::ChildElementCount() const {
  return node_ && node_->type == XML_ELEMENT_NODE ? static_cast<std::size_t>(xmlChildElementCount(node_)) : 0;
}

TXMLNode TXMLNode::FirstChild() const {
  if (!node_ || node_->type != XML_ELEMENT_NODE) return TXMLNode();
  return TXMLNode(SkipBlanks(node_->children));
}

TXMLNode TXMLNode::NextSibling() const {
  if (!node_) return TXMLNode();
  return TXMLNode(SkipBlanks(node_->next));
}

std::string TXMLNode::Text() const {
  if (!node_) throw EXMLDocError("No node");
  if (IsTextOrCData(node_)) return Value(node_);
  if (node_->type != XML_ELEMENT_NODE) throw EXMLDocError("Node \"" + NodeName() + "\" holds no text");
  const TXMLNode first = FirstChild();
  if (!first) return {};
  if (IsTextOrCData(first.node_) && !first.NextSibling()) return Value(first.node_);
  throw EXMLDocError("Element \"" + NodeName() + "\" does not hold a single text node");
}

TXMLDocument::TXMLDocument() { InitOnce(); }

TXMLDocument::~TXMLDocument() { Close(); }

void TXMLDocument::Close() {
  if (doc_) xmlFreeDoc(doc_);
  doc_ = nullptr;
}

TXMLNode TXMLDocument::DocumentElement() const {
  return doc_ ? TXMLNode(xmlDocGetRootElement(doc_)) : TXMLNode();
}

void TXMLDocument::LoadFromFile(const std::string& fileName) {
  Close();
  // Opened here rather than by the parser: a clear reason for a missing
  // file, and a FIFO or device is refused instead of blocking the import.
  const FileDescriptor fd(::open(FileSystemPath(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) throw EXMLDocError(fileName + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) throw EXMLDocError(fileName + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw EXMLDocError(fileName + ": not a regular file");

  const Parser parser;
  const std::string url = FileSystemPath(fileName);
  doc_ = parser.Check(xmlCtxtReadFd(parser.get(), fd.Get(), url.c_str(), nullptr, kParseOptions));
}

void TXMLDocument::LoadFromText(const std::string& text) {
  Close();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw EXMLDocError("The XML text is too long");
  const Parser parser;
  doc_ = parser.Check(xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                        "WINDOWS-1251", kParseOptions | XML_PARSE_IGNORE_ENC));
}

}  // namespace keltrix
