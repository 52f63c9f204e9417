#include "import/LWParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "foundation/ODSLog.h"
#include "platform/text/Cp1251.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/MessageSink.h"
#include "platform/text/Trim.h"

namespace keltrix {

namespace {

// The walker's own texts, CP1251.
struct MessageTexts {
  const std::string loadFile = Utf8ToCp1251("Грешка при зареждане на XML файл. ");
  const std::string loadName = Utf8ToCp1251("Грешка при зареждане на ");
  const std::string startFile = Utf8ToCp1251("Започване парсване на файл ");
  const std::string parseText = Utf8ToCp1251("Грешка при парсване на XML съдържание ");
  const std::string walk = Utf8ToCp1251("Грешка в ParseAXMLDoc ");
  const std::string writeLog = Utf8ToCp1251("Грешка при записване на ");
};

const MessageTexts& Texts() {
  static const MessageTexts messages;
  return messages;
}

// A section or field name matches on the qualified or the local name.
bool NameIs(const TXMLNode& node, std::string_view name, bool ignoreCase) {
  const std::string qualified = node.NodeName();
  const auto same = [&](std::string_view a) { return ignoreCase ? SameText(a, name) : a == name; };
  if (same(qualified)) return true;
  return qualified.find(':') != std::string::npos && same(node.LocalName());
}

// Only element children are documents, records, flags and sections: a
// comment, processing instruction or stray text between them is none.
template <typename Fn>
void ForEachElement(const TXMLNode& parent, Fn&& fn) {
  for (TXMLNode child = parent.FirstChild(); child; child = child.NextSibling())
    if (child.IsElement()) fn(child);
}

}  // namespace

int ReadInteger(const std::string& Text) {
  const std::string_view trimmed = Trim(Text, kBlankTabLineEnds);
  // from_chars takes a "-" but no "+".
  const std::string_view digits = trimmed.starts_with('+') ? trimmed.substr(1) : trimmed;
  const bool twoSigns = digits.size() < trimmed.size() && digits.starts_with('-');
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (twoSigns || ec != std::errc() || end != digits.data() + digits.size())
    throw EXMLDocError("'" + Text + "' is not a valid integer value");
  return value;
}

// --- TXMLRecord ---

std::size_t TXMLRecord::NameHash::operator()(std::string_view name) const {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a over the folded bytes
  for (const char c : name) hash = (hash ^ UpperCp1251(static_cast<unsigned char>(c))) * 1099511628211ull;
  return hash;
}

bool TXMLRecord::NameEqual::operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }

TXMLRecord::TXMLRecord(const TXMLRecord& other)
    : pairs_(other.pairs_),
      removed_(other.removed_),
      index_(other.index_ ? std::make_unique<TIndex>(*other.index_) : nullptr) {}

TXMLRecord& TXMLRecord::operator=(const TXMLRecord& other) {
  if (this != &other) *this = TXMLRecord(other);
  return *this;
}

std::size_t TXMLRecord::Find(std::string_view name) const {
  if (index_) {
    const auto it = index_->find(name);
    return it == index_->end() ? kNotFound : it->second;
  }
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    if (SameText(pairs_[i].first, name)) return i;
  return kNotFound;
}

std::string TXMLRecord::Get(std::string_view name) const {
  const std::size_t i = Find(name);
  return i == kNotFound ? std::string() : pairs_[i].second;
}

void TXMLRecord::Set(std::string_view name, std::string_view value) {
  const std::size_t i = Find(name);
  if (i != kNotFound) {
    if (value.empty())
      Remove(i);
    else
      pairs_[i].second.assign(value);
  } else if (!value.empty()) {
    pairs_.emplace_back(std::string(name), std::string(value));
    if (index_)
      index_->emplace(std::string(name), pairs_.size() - 1);
    else if (pairs_.size() > kScanLimit)
      MakeIndex();
  }
}

void TXMLRecord::Remove(std::size_t place) {
  if (!index_) {
    pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(place));
    return;
  }
  index_->erase(pairs_[place].first);
  pairs_[place].second.clear();
  // Once most slots are empty they are dropped and the index made again;
  // the cost is spread over the removals that emptied them.
  if (++removed_ * 2 <= pairs_.size()) return;
  std::erase_if(pairs_, [](const TPair& pair) { return pair.second.empty(); });
  removed_ = 0;
  MakeIndex();
}

void TXMLRecord::MakeIndex() {
  index_.reset();
  if (pairs_.size() <= kScanLimit) return;
  index_ = std::make_unique<TIndex>();
  index_->reserve(std::max(pairs_.size(), pairs_.capacity()));
  for (std::size_t i = 0; i < pairs_.size(); ++i) index_->emplace(pairs_[i].first, i);
}

void TXMLRecord::Clear() {
  pairs_.clear();
  index_.reset();
  removed_ = 0;
}

void TXMLRecord::Reserve(std::size_t count) { pairs_.reserve(count); }

const TXMLRecord::TPair& TXMLRecord::At(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TXMLRecord: no pair at " + std::to_string(index));
  if (removed_ == 0) return pairs_[static_cast<std::size_t>(index)];
  for (const TPair& pair : pairs_)
    if (!pair.second.empty() && index-- == 0) return pair;
  throw std::logic_error("TXMLRecord: pairs and count disagree");
}

// --- TLWXMLParser ---

TLWXMLParser::TLWXMLParser() = default;

TLWXMLParser::~TLWXMLParser() { FlushSimpleLog(); }

void TLWXMLParser::DoLog(const std::string& text) {
  if (OnLog) OnLog(text);
}

void TLWXMLParser::DoProgress(unsigned char percent) {
  if (OnProgress) OnProgress(percent);
}

bool TLWXMLParser::ImportFileList(const TStrings& lines) {
  if (lines.Count() == 0) return true;
  fShare = 100.0 / lines.Count();
  fProgress = 0;
  DoProgress(0);
  for (const std::string& line : lines) {
    // An empty line names no file; it must not load anything again.
    if (line.empty()) continue;
    fFileName = line;
    if (!LoadXMLFile(fFileName)) {
      const std::string text = Texts().loadName + fFileName;
      ShowMessage(text);
      DoLog(text);
      return false;
    }
    DoLog(Texts().startFile + fFileName);
    if (!ParseAXMLDoc()) return false;
    ForgetSections();
    fXMLDoc.Close();
  }
  DoProgress(100);
  return true;
}

bool TLWXMLParser::ImportXMLText(const std::string& text) {
  if (!LoadXMLText(text)) return false;
  return ParseAXMLDoc();
}

bool TLWXMLParser::LoadXMLFile(const std::string& fileName) {
  ForgetSections();
  try {
    fXMLDoc.LoadFromFile(fileName);
    FindSections();
    return true;
  } catch (const std::exception& e) {
    ShowMessage(Texts().loadFile + e.what());
    return false;
  }
}

bool TLWXMLParser::LoadXMLText(const std::string& text) {
  ClearDocumentLists();
  ForgetSections();
  try {
    fXMLDoc.LoadFromText(text);
    FindSections();
    return true;
  } catch (const std::exception& e) {
    DoLog(Texts().parseText + "\r\n" + text + "\r\n" + e.what());
    return false;
  }
}

void TLWXMLParser::ForgetSections() { fDocumentsNode = fNomsNode = fFlagsNode = TXMLNode(); }

void TLWXMLParser::FindSections() {
  ForEachElement(fXMLDoc.DocumentElement(), [&](const TXMLNode& child) {
    if (!fNomsNode && NameIs(child, "Noms", false)) fNomsNode = child;
    if (!fDocumentsNode && NameIs(child, "Documents", false)) fDocumentsNode = child;
    if (!fFlagsNode && NameIs(child, "Flags", false)) fFlagsNode = child;
  });
}

bool TLWXMLParser::ParseAXMLDoc() {
  try {
    ReadFlags(fFlagsNode);
    ReadNoms(fNomsNode);
    return ReadDocuments(fDocumentsNode);
  } catch (const std::exception& e) {
    ShowMessage(Texts().walk + e.what());
  } catch (...) {
    ShowMessage(Texts().walk + "unknown failure");
  }
  return false;
}

void TLWXMLParser::ReadFlags(TXMLNode node) {
  if (!node || !node.HasChildNodes()) return;
  ForEachElement(node, [&](const TXMLNode& flag) { fFlags.Set(flag.NodeName(), flag.Text()); });
  const std::string way = fFlags.Get("OrgExportWay");
  try {
    fOrgExportWay = way.empty() ? 0 : ReadInteger(way);
  } catch (const EXMLDocError&) {
    // The bad value fails its own file only: a later file without the flag
    // reads it as absent, not as this value again.
    fFlags.Set("OrgExportWay", "");
    fOrgExportWay = 0;
    throw;
  }
}

void TLWXMLParser::ReadNoms(TXMLNode node) {
  if (!node) return;
  // "Destinations", "DocTypes", "Classes" and "RegIndexes" are lists that
  // nothing here uses: they are passed over unread.
  ForEachElement(node, [&](const TXMLNode& child) {
    if (NameIs(child, "SubDev", true)) ReadSubDev(child);
  });
}

void TLWXMLParser::ReadSubDev(TXMLNode node) {
  if (!node.HasChildNodes()) return;
  // Its children are elements and text; a comment or processing
  // instruction is no part of the name.
  std::vector<TXMLNode> children;
  for (TXMLNode child = node.FirstChild(); child && children.size() < 2; child = child.NextSibling())
    if (child.IsElement() || child.IsText()) children.push_back(child);
  if (children.size() < 2) throw EXMLDocError("\"" + node.NodeName() + "\" must hold two child nodes");
  std::string name = children[0].Text();
  children[1].Text();  // must be text too, though unused
  fSubDevName = std::move(name);
}

bool TLWXMLParser::ReadDocuments(TXMLNode node) {
  // Its name is exact: a "documents" in another case would be passed over
  // without a word.
  if (!node) DoLog("No \"Documents\" section: nothing imported");
  if (!node || !node.HasChildNodes()) return true;
  ClearDocumentLists();
  fDocCount = static_cast<int>(node.ChildElementCount());
  for (TXMLNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement()) continue;
    ReadDocument(child);
    const bool ok = ProcessDocument();
    ClearDocumentLists();
    if (!ok) return false;
  }
  return true;
}

void TLWXMLParser::ReadDocument(TXMLNode node) {
  if (!node.HasChildNodes()) return;
  fDocFields.Reserve(node.ChildElementCount());
  for (TXMLNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsTextElement()) {
      fDocFields.Set(child.NodeName(), child.Text());
    } else if (child.IsElement()) {
      if (NameIs(child, "Corespondents", true))
        ReadRecordList(child, fCorespondents, false);
      else if (NameIs(child, "Resolutions", true))
        ReadRecordList(child, fResolutions, true);
      else if (NameIs(child, "DocAttachments", true))
        ReadRecordList(child, fDocAttachments, false);
      else if (NameIs(child, "PropsDetail", true))
        ReadRecordList(child, fPropsDetail, false);
    }
  }
  fProgress += fShare / fDocCount;
  // Halves go to the even neighbour (the default rounding mode).
  const double p = std::nearbyint(fProgress);
  DoProgress(static_cast<unsigned char>(p > 100 ? 100 : p));
}

void TLWXMLParser::ReadRecordList(TXMLNode section, TRecordList& target, bool resolutions) {
  ForEachElement(section, [&](const TXMLNode& item) {
    TXMLRecord record;
    if (resolutions) fResAttachments.emplace_back();
    for (TXMLNode child = item.FirstChild(); child; child = child.NextSibling()) {
      if (child.IsTextElement())
        record.Set(child.NodeName(), child.Text());
      else if (resolutions && child.IsElement() && NameIs(child, "ResAttachments", true))
        ReadResAttachments(child, fResAttachments.back());
    }
    target.push_back(std::move(record));
  });
}

void TLWXMLParser::ReadResAttachments(TXMLNode node, TRecordList& target) {
  static constexpr std::string_view kNames[] = {"FileName", "FileFTPName", "FileComment"};
  ForEachElement(node, [&](const TXMLNode& attachment) {
    TXMLRecord record;
    for (std::string_view name : kNames) {
      TXMLNode first;
      for (TXMLNode child = attachment.FirstChild(); child && !first; child = child.NextSibling())
        if (child.IsElement() && NameIs(child, name, false)) first = child;
      if (first && first.IsTextElement()) record.Set(name, first.Text());
    }
    target.push_back(std::move(record));
  });
}

bool TLWXMLParser::ProcessDocument() {
  // A resolution number belongs to its own document: an empty resolution
  // record must not file attachments under another document's resolution.
  fResNum = 0;
  if (!fCorespondents.empty()) fCorId = OnCorrespondent ? OnCorrespondent(fCorespondents.front()) : 0;
  if (fCorId == -1) {
    // The failure is this document's: the next one starts without it.
    fCorId = 0;
    return false;
  }
  if (fESOEDMode)
    fDocId = OnESOEDDocument ? OnESOEDDocument(fCorId, fSubDevName, fDocFields, fServiceURI) : 0;
  else
    fDocId = OnDocument ? OnDocument(fCorId, fSubDevName, fDocFields) : 0;
  if (fDocId == 0) return false;
  for (std::size_t k = 0; k < fDocAttachments.size(); ++k)
    if (OnDocAttachment) OnDocAttachment(fDocId, fDocAttachments[k], fOrgExportWay, static_cast<int>(k + 1));
  for (std::size_t i = 0; i < fResolutions.size(); ++i) {
    if (!fResolutions[i].Empty()) fResNum = OnResolution ? OnResolution(fDocId, fResolutions[i]) : 0;
    if (fResNum == 0) {
      // An empty first record raises nothing, so no handler says why.
      DoLog("Document " + fDocFields.Get("DocNumber") + ": resolution " + std::to_string(i + 1) +
            " was not created; the import stops here");
      return false;
    }
    TRecordList& attachments = fResAttachments[i];
    for (std::size_t j = 0; j < attachments.size(); ++j)
      if (OnResolutionAttachment)
        OnResolutionAttachment(fDocId, fResNum, attachments[j], fOrgExportWay, static_cast<int>(j + 1));
  }
  for (std::size_t c = 1; c < fCorespondents.size(); ++c)
    if (OnExtraCorrespondent) OnExtraCorrespondent(fDocId, fCorespondents[c]);
  for (TXMLRecord& props : fPropsDetail)
    if (OnPropsDetail) OnPropsDetail(fDocId, props);
  AddSimpleLog(fDocFields.Get("DocNumber") + "@" + fDocFields.Get("DocDateInput"));
  return true;
}

void TLWXMLParser::ClearDocumentLists() {
  fCorespondents.clear();
  fResolutions.clear();
  fDocAttachments.clear();
  fPropsDetail.clear();
  fResAttachments.clear();
  fDocFields.Clear();
}

void TLWXMLParser::AddSimpleLog(const std::string& line) { fSimpleLog.Add(line); }

void TLWXMLParser::WriteSimpleLog() {
  if (fSimpleLog.Buffered() > 0) fSimpleLog.Flush();
}

void TLWXMLParser::FlushSimpleLog() {
  // Runs from the destructor: a failure is reported, never raised, so the
  // lines are not lost without a word.
  try {
    fSimpleLog.Flush();
  } catch (const std::exception& e) {
    const std::string text = Texts().writeLog + fSimpleLog.FileName() + " : " + e.what();
    try {
      OutputDebugLine(LogLinePrefix() + text);
    } catch (...) {
    }
    ShowMessage(text);
  } catch (...) {
  }
}

}  // namespace keltrix
