#include "platform/xml/XmlDocument.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>
#include <memory>

#include "platform/text/Cp1251.h"
#include "platform/os/Files.h"
#include "platform/os/Paths.h"
#include "platform/text/Trim.h"

namespace keltrix {

namespace {

// No network, no DTD loading, no entity substitution (external entities are
// then never read), no XInclude, default limits. Blanks are kept: white
// space only text is skipped when children are listed, so that an element
// holding only blanks has no child whatever its neighbours are. Compact
// text nodes: the tree is never changed after parsing. Line numbers of
// nodes beyond 65535 kept whole, for the messages that name a node's line.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT | XML_PARSE_BIG_LINES;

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

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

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

// The first error of level ERROR or above while the object lives: the
// parser goes on after it and reports what follows from it, but the first
// names the real fault. libxml2 (2.9) hands encoding and I/O errors only
// to the calling thread's error function, never to a parser context, and
// otherwise prints them on the host's standard error; so for one parse the
// thread's structured error function is this collector, and the function
// and context that were there before (the host's, or none) come back when
// it goes.
class FirstParseError {
 public:
  FirstParseError() : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(this, Keep);
  }
  ~FirstParseError() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
  FirstParseError(const FirstParseError&) = delete;
  FirstParseError& operator=(const FirstParseError&) = delete;

  // The first error's description; empty when there was none.
  const std::string& Message() const { return message_; }

 private:
  static void Keep(void* context, xmlError* error) {
    auto* self = static_cast<FirstParseError*>(context);
    if (!self || !error || error->level < XML_ERR_ERROR || !self->message_.empty()) return;
    try {
      self->message_ = Describe(*error);
    } catch (...) {  // nothing may pass through the parser's C frames
    }
  }

  const xmlStructuredErrorFunc previous_;
  void* const previousContext_;
  std::string message_;
};

// The parser takes a NUL byte after the root element for the end of the
// input and says nothing of what follows it: input left unread is refused.
void RefuseUnreadInput(const xmlParserCtxt& ctxt) {
  const xmlParserInput* input = ctxt.input;
  if (!input || !input->cur || input->cur >= input->end) return;
  throw EXMLDocError("Extra content at the end of the document (line " + std::to_string(input->line) +
                     ", column " + std::to_string(input->col) + ")");
}

bool IsPredefinedEntity(const xmlChar* name) {
  static constexpr std::string_view kPredefined[] = {"lt", "gt", "amp", "apos", "quot"};
  const std::string_view n = name ? reinterpret_cast<const char*>(name) : "";
  for (const std::string_view p : kPredefined)
    if (n == p) return true;
  return false;
}

// Entities are not substituted (none may reach outside the document or
// grow it beyond bounds), so a reference to a declared entity stays a node
// of its own, and the text it stands for would vanish from its field. A
// document that uses one is refused as a whole. The entity's own content,
// hung below its reference, is not walked.
void RefuseEntityReferences(xmlDoc* doc) {
  xmlNode* const root = xmlDocGetRootElement(doc);
  for (xmlNode* node = root; node;) {
    if (node->type == XML_ENTITY_REF_NODE && !IsPredefinedEntity(node->name))
      throw EXMLDocError("Entity reference &" + ToCp1251(node->name) + "; is not allowed (line " +
                         std::to_string(xmlGetLineNo(node)) + ")");
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node != root && !node->next) node = node->parent;
    node = node == root ? nullptr : node->next;
  }
}

// Runs `read` (one xmlCtxtRead... call) on a parser context of its own and
// returns the document, or raises EXMLDocError naming the first error. Any
// error fails, also one the parser gets over and still gives a tree for
// (an undeclared namespace prefix).
template <typename Read>
xmlDoc* Parse(Read read) {
  const ContextPtr ctxt(xmlNewParserCtxt());
  if (!ctxt) throw EXMLDocError("Out of memory creating the XML parser");
  DocPtr doc;
  std::string error;
  {
    const FirstParseError first;
    doc.reset(read(ctxt.get()));
    error = first.Message();
  }
  if (!error.empty()) throw EXMLDocError(error);
  if (!doc) {
    const xmlError* last = xmlCtxtGetLastError(ctxt.get());
    throw EXMLDocError(last ? Describe(*last) : "The XML document could not be parsed");
  }
  RefuseUnreadInput(*ctxt);
  RefuseEntityReferences(doc.get());
  return doc.release();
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
  const TOpenedFile file = OpenRegularFile(fileName, O_RDONLY);
  if (file.Error != 0) throw EXMLDocError(fileName + ": " + std::strerror(file.Error));
  if (!file.Fd.Valid()) throw EXMLDocError(fileName + ": not a regular file");

  const std::string url = FileSystemPath(fileName);
  doc_ = Parse(
      [&](xmlParserCtxt* ctxt) { return xmlCtxtReadFd(ctxt, file.Fd.Get(), url.c_str(), nullptr, kParseOptions); });
}

void TXMLDocument::LoadFromText(const std::string& text) {
  Close();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) throw EXMLDocError("The XML text is too long");
  doc_ = Parse([&](xmlParserCtxt* ctxt) {
    return xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, "WINDOWS-1251",
                             kParseOptions | XML_PARSE_IGNORE_ENC);
  });
}

}  // namespace keltrix
