// The XML walker of the import engine: loads one XML document at a time (a
// file of the host's list, or a text handed over whole), gathers each
// document's fields and record lists and raises the document events in a
// fixed order; the importer's handlers turn the records into registry rows.
// The walker owns its XML document, its records and the simple import log;
// it owns none of the handlers' objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/ImportEvents.h"
#include "import/SimpleLog.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"

namespace keltrix {

// One walked XML record: name=value pairs in document order, one per text
// element. Names are compared without regard to case; no pair holds an
// empty value. Values are CP1251 and may hold "=" and line breaks. A
// record of many fields finds its names through an index, so that each
// field costs no more than in a small record.
class TXMLRecord {
 public:
  TXMLRecord() = default;
  TXMLRecord(const TXMLRecord& other);
  TXMLRecord& operator=(const TXMLRecord& other);
  TXMLRecord(TXMLRecord&&) noexcept = default;
  TXMLRecord& operator=(TXMLRecord&&) noexcept = default;

  // The value of the first pair named `name`, or "" when there is none.
  std::string Get(std::string_view name) const;
  // Replaces the value of the pair named `name` where it stands, or appends
  // a pair; an empty value removes the pair.
  void Set(std::string_view name, std::string_view value);

  int Count() const { return static_cast<int>(pairs_.size() - removed_); }
  bool Empty() const { return Count() == 0; }
  // The pair at `index`, from 0 to Count() - 1, in document order.
  const std::string& Name(int index) const { return At(index).first; }
  const std::string& Value(int index) const { return At(index).second; }
  void Clear();
  // Makes room for `count` pairs in all.
  void Reserve(std::size_t count);

 private:
  // Hash and equality of names under the CP1251 case fold.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
  };
  struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using TPair = std::pair<std::string, std::string>;
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  // Up to this many pairs a scan finds a name sooner than an index would.
  static constexpr std::size_t kScanLimit = 16;

  // The place in pairs_ of the pair named `name`, or kNotFound.
  std::size_t Find(std::string_view name) const;
  const TPair& At(int index) const;
  void Remove(std::size_t place);
  void MakeIndex();

  // While the record is indexed, a removed pair stays as an empty slot
  // (counted in removed_) until most slots are empty, so that removing
  // shifts no other pair's place.
  std::vector<TPair> pairs_;
  std::size_t removed_ = 0;
  // Each pair's place, by its name; none while the record has no more
  // than kScanLimit pairs.
  using TIndex = std::unordered_map<std::string, std::size_t, NameHash, NameEqual>;
  std::unique_ptr<TIndex> index_;
};

// A walked value as a decimal integer of 32 bits: blanks, tabs, CR and LF
// around it are trimmed and one sign ("+" or "-") may lead. Anything else,
// the empty text included, raises EXMLDocError "'TEXT' is not a valid
// integer value".
int ReadInteger(const std::string& Text);

// The walker's document events. Each is called only when set; an unset
// event that returns a value yields 0. Records are the walker's, valid only
// during the call: a handler may set values in them (the walker reads the
// document's fields again after the last event) but must not keep them.
using TCorrespondentEvent = std::function<int(TXMLRecord& Rec)>;
using TDocumentEvent = std::function<int(int CorId, const std::string& SubDevName, TXMLRecord& DocFields)>;
using TESOEDDocumentEvent = std::function<int(int CorId, const std::string& SubDevName, TXMLRecord& DocFields,
                                              const std::string& ServiceURI)>;
using TDocAttachmentEvent = std::function<void(int DocId, TXMLRecord& Rec, int OrgExportWay, int Position)>;
using TResolutionEvent = std::function<int(int DocId, TXMLRecord& Rec)>;
using TResolutionAttachmentEvent =
    std::function<void(int DocId, int ResNum, TXMLRecord& Rec, int OrgExportWay, int Position)>;
using TDocRecordEvent = std::function<void(int DocId, TXMLRecord& Rec)>;

struct TDocumentEvents {
  TCorrespondentEvent OnCorrespondent;          // -> correspondent id; -1 fails the document
  TDocumentEvent OnDocument;                    // -> document id; 0 fails the document
  TESOEDDocumentEvent OnESOEDDocument;          // in place of OnDocument in exchange-message mode
  TDocAttachmentEvent OnDocAttachment;          // position from 1 in "DocAttachments"
  TResolutionEvent OnResolution;                // -> resolution number; 0 fails the document
  TResolutionAttachmentEvent OnResolutionAttachment;  // position from 1 within its resolution
  TDocRecordEvent OnExtraCorrespondent;         // the second and later correspondents
  TDocRecordEvent OnPropsDetail;
};

class TLWXMLParser : public TDocumentEvents {
 public:
  // Makes the simple import log (its folder, and its file name from the
  // time now). No document is loaded.
  TLWXMLParser();
  // Writes out the simple log; a failure is reported to the debug output
  // and as a message, never raised. Releases everything.
  ~TLWXMLParser();
  TLWXMLParser(const TLWXMLParser&) = delete;
  TLWXMLParser& operator=(const TLWXMLParser&) = delete;

  // Imports the XML files named by `lines`, in order. Returns true when
  // every file was walked (also for no lines, which reports no progress);
  // false at the first file that cannot be loaded (after its messages and
  // log line) or whose walk fails; later files are not read, and the
  // failed file's tree stays loaded until the next load. An empty line
  // names no file and is passed over. Raises only what OnLog or OnProgress
  // raise: a handler's failure ends the walk with a message.
  bool ImportFileList(const TStrings& lines);

  // Imports one XML document given as CP1251 text. Returns false when it
  // cannot be parsed (reported through OnLog) or its walk fails. Reports no
  // progress; the document stays loaded until the next load.
  bool ImportXMLText(const std::string& text);

  // Writes the simple-log lines buffered so far to the log's file (nothing
  // when none are). Raises std::runtime_error when they cannot be written;
  // they stay buffered then, for the next write.
  void WriteSimpleLog();

  // Set by the owner before use.
  TImportLogEvent OnLog;
  TImportProgressEvent OnProgress;
  bool fESOEDMode = false;
  std::string fServiceURI;

 private:
  using TRecordList = std::vector<TXMLRecord>;

  bool LoadXMLFile(const std::string& fileName);
  bool LoadXMLText(const std::string& text);
  // The section nodes point into the loaded tree: they are forgotten
  // before the tree is replaced or closed.
  void ForgetSections();
  void FindSections();
  bool ParseAXMLDoc();
  void ReadFlags(TXMLNode node);
  void ReadNoms(TXMLNode node);
  void ReadSubDev(TXMLNode node);
  bool ReadDocuments(TXMLNode node);
  void ReadDocument(TXMLNode node);
  void ReadRecordList(TXMLNode section, TRecordList& target, bool resolutions);
  void ReadResAttachments(TXMLNode node, TRecordList& target);
  bool ProcessDocument();
  void ClearDocumentLists();
  void AddSimpleLog(const std::string& line);
  void FlushSimpleLog();
  void DoLog(const std::string& text);
  void DoProgress(unsigned char percent);

  std::string fFileName;
  TXMLDocument fXMLDoc;
  TXMLNode fDocumentsNode, fNomsNode, fFlagsNode;
  double fShare = 0;
  double fProgress = 0;
  int fCorId = 0, fDocId = 0, fResNum = 0;
  TXMLRecord fDocFields;
  TXMLRecord fFlags;  // kept for the walker's whole life
  TRecordList fCorespondents, fResolutions, fDocAttachments, fPropsDetail;
  std::vector<TRecordList> fResAttachments;  // one list per record of fResolutions
  int fDocCount = 0;
  std::string fSubDevName;
  int fOrgExportWay = 0;
  TSimpleImportLog fSimpleLog;
};

}  // namespace keltrix
