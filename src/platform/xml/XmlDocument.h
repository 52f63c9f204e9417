// platform/xml: our stand-in for the XML document component, over libxml2.
// The walker reads documents through it; nothing above includes libxml2.
//
// The XML document component: one parsed XML document held as a tree, and
// borrowed views of its nodes. All names and texts come out as CP1251.
// The document owns its tree; a node view is valid until the document is
// closed, loaded again or destroyed.
//
// Reading is safe for outside input: no network, no DTD loading, no
// external entities, no XInclude, the parser's default size limits. Only
// the predefined entities and character references are replaced: a
// document that refers to any other entity fails to load, since its text
// would be lost.
//
// The parser's errors, encoding errors included, become the load's
// exception and are never printed: while a load runs, the calling thread's
// libxml2 error function is the load's own, and the one there before (the
// host's) is put back when the load returns.
#pragma once

#include <stdexcept>
#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace keltrix {

// A failure to load or to read the document; what() is a CP1251 text.
class EXMLDocError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A view of one node. Child nodes are all nodes directly under a node in
// document order (elements, text, CDATA, comments, processing
// instructions), except text that is white space only.
class TXMLNode {
 public:
  TXMLNode() = default;
  explicit operator bool() const { return node_ != nullptr; }

  bool IsElement() const;
  // A text or CDATA node.
  bool IsText() const;
  // An element whose only child node is one text node (CDATA does not count).
  bool IsTextElement() const;

  // An element's name as written, with its namespace prefix ("p:Name");
  // "#text", "#cdata-section", "#comment" ... for other nodes.
  std::string NodeName() const;
  // An element's name without its prefix; NodeName() for other nodes.
  std::string LocalName() const;

  bool HasChildNodes() const { return static_cast<bool>(FirstChild()); }
  // The number of child nodes that are elements (0 for other nodes).
  std::size_t ChildElementCount() const;
  // The first child node, or a null view.
  TXMLNode FirstChild() const;
  // The next node under the same parent, or a null view.
  TXMLNode NextSibling() const;

  // The value of a text or CDATA node; for an element, the value of its one
  // text or CDATA child, or "" when it has no child nodes. Raises
  // EXMLDocError for an element with any other content, or another node.
  std::string Text() const;

 private:
  friend class TXMLDocument;
  explicit TXMLNode(_xmlNode* node) : node_(node) {}
  _xmlNode* node_ = nullptr;
};

class TXMLDocument {
 public:
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;

  // Parses the file (a CP1251 path, "\" or "/"), in the encoding its prolog
  // declares (UTF-8 without one). The earlier tree is dropped first. Raises
  // EXMLDocError with the reason (a file that cannot be opened, is not a
  // regular file, or is not well-formed XML: a namespace error or anything
  // after the root element, a NUL byte too, counts; or that refers to an
  // entity other than the predefined ones); no tree is left then.
  void LoadFromFile(const std::string& fileName);

  // Parses `text` as Windows-1251, whatever its prolog declares. Otherwise
  // as LoadFromFile.
  void LoadFromText(const std::string& text);

  bool Active() const { return doc_ != nullptr; }
  // Drops the tree; node views taken from it become invalid.
  void Close();

  // The root element, or a null view when no tree is loaded.
  TXMLNode DocumentElement() const;

 private:
  _xmlDoc* doc_ = nullptr;
};

}  // namespace keltrix
