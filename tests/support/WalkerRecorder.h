// A walker with recording handlers, for tests of the XML walk: every event,
// progress report, log line and message lands in one trace, in order. The
// simple log goes to a private temporary folder. Handlers' results can be
// steered per test.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImportLog.h"
#include "TempDir.h"
#include "import/LWParser.h"
#include "platform/os/MessageSink.h"

namespace keltrix::test {

class WalkerRecorder {
 public:
  WalkerRecorder() {
    ::setenv("KELTRIX_LOG_DIR", logDir.path().c_str(), 1);
    SetMessageSinkForTest([this](const std::string& text) { trace.push_back("box " + text); });
    MakeWalker();
  }
  ~WalkerRecorder() {
    walker.reset();
    SetMessageSinkForTest({});
  }

  // Drops the walker (its simple log is written) and makes a fresh one.
  void MakeWalker() {
    walker.reset();
    walker = std::make_unique<TLWXMLParser>();
    TLWXMLParser& w = *walker;
    w.OnLog = [this](const std::string& line) { trace.push_back("log " + line); };
    w.OnProgress = [this](unsigned char p) { trace.push_back("progress " + std::to_string(p)); };
    w.OnCorrespondent = [this](TXMLRecord& r) {
      trace.push_back("cor " + r.Get("CorespondentName"));
      return corResult(r);
    };
    w.OnDocument = [this](int cor, const std::string& sub, TXMLRecord& r) {
      trace.push_back("doc cor=" + std::to_string(cor) + " sub=" + sub + " " + r.Get("DocNumber"));
      return docResult(r);
    };
    w.OnESOEDDocument = [this](int cor, const std::string& sub, TXMLRecord& r, const std::string& uri) {
      trace.push_back("esoed cor=" + std::to_string(cor) + " sub=" + sub + " uri=" + uri + " " +
                      r.Get("DocAbout"));
      return docResult(r);
    };
    w.OnDocAttachment = [this](int doc, TXMLRecord& r, int way, int k) {
      trace.push_back("docatt doc=" + std::to_string(doc) + " way=" + std::to_string(way) +
                      " k=" + std::to_string(k) + " " + r.Get("FileName"));
    };
    w.OnResolution = [this](int doc, TXMLRecord& r) {
      trace.push_back("res doc=" + std::to_string(doc) + " " + r.Get("ResTaskText"));
      return resResult(r);
    };
    w.OnResolutionAttachment = [this](int doc, int res, TXMLRecord& r, int way, int j) {
      trace.push_back("resatt doc=" + std::to_string(doc) + " res=" + std::to_string(res) +
                      " way=" + std::to_string(way) + " j=" + std::to_string(j) + " " + r.Get("FileName"));
    };
    w.OnExtraCorrespondent = [this](int doc, TXMLRecord& r) {
      trace.push_back("extra doc=" + std::to_string(doc) + " " + r.Get("CorespondentName"));
    };
    w.OnPropsDetail = [this](int doc, TXMLRecord& r) {
      trace.push_back("props doc=" + std::to_string(doc) + " " + r.Get("Address"));
    };
  }

  // Writes `xml` (bytes as given) to a file of the temporary folder.
  std::string File(const std::string& name, const std::string& xml) {
    const std::string path = files.File(name);
    WriteFileBytes(path, xml);
    return path;
  }

  bool Import(const std::vector<std::string>& paths) {
    TStrings lines;
    for (const auto& p : paths) lines.Add(p);
    return walker->ImportFileList(lines);
  }

  // Only the trace entries that start with `prefix`.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& t : trace)
      if (t.rfind(prefix, 0) == 0) out.push_back(t);
    return out;
  }

  // The simple log's bytes after the walker is gone (all files of the log
  // folder, in name order, joined).
  std::string SimpleLogAfterRelease() {
    walker.reset();
    return ImportLogText(logDir.path());
  }

  std::vector<std::string> trace;
  std::function<int(TXMLRecord&)> corResult = [](TXMLRecord&) { return 5; };
  std::function<int(TXMLRecord&)> docResult = [](TXMLRecord&) { return 7; };
  std::function<int(TXMLRecord&)> resResult = [this](TXMLRecord&) { return ++resCounter; };
  int resCounter = 0;
  TempDir logDir, files;
  std::unique_ptr<TLWXMLParser> walker;
};

}  // namespace keltrix::test
