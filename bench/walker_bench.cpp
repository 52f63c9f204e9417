// Walker benchmark helper.
//   walker_bench generate FILE N          writes an import file of N documents
//   walker_bench walk FILE N              walks it with handlers that do nothing
//   walker_bench generate-fields FILE N   writes one document of N distinct fields
//   walker_bench walk-fields FILE N       walks it; fails unless all N reach the handler
//   walker_bench measure CMD ...          runs CMD, prints "seconds peak_kb status"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "import/LWParser.h"
#include "platform/text/Cp1251.h"

namespace {

using keltrix::TXMLRecord;

// Each document holds two correspondents, one resolution with its own attachment, two document
// attachments and a property record, so a walk has nested records of several kinds to take apart.
// The result serves as the exit code.
int Generate(const char* path, long count) {
  std::ofstream out(path, std::ios::binary);
  // The literals are UTF-8 while the XML header declares windows-1251, so Cyrillic text is
  // converted before it is written; the tags are ASCII and have the same bytes in both.
  const auto cp = [](const char* utf8) { return keltrix::Utf8ToCp1251(utf8); };
  const std::string town = cp("София"), name = cp("Иван Петров"), about = cp("Жалба относно ремонт на улица"),
                    task = cp("Да се разгледа и отговори в срок"), type = cp("Писмо"), sub = cp("Деловодство");
  out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Export>\n"
      << " <Flags><OrgExportWay>0</OrgExportWay></Flags>\n"
      << " <Noms><SubDev><Name>" << sub << "</Name><Code>1</Code></SubDev></Noms>\n <Documents>\n";
  // Counts from 1 through count, so Walk, given the same N, compares with exactly the number of
  // documents written; 0 or less leaves the Documents element empty.
  for (long i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    // The minute keeps two digits because i % 50 + 10 runs from 10 to 59: document 1 gets 10:11,
    // document 49 gets 10:59 and document 50 gets 10:10.
    out << "  <Document>\n"
        << "   <DocNumber>" << n << "</DocNumber>\n"
        << "   <DocDateInput>19.12.2026 10:" << (i % 50 + 10) << "</DocDateInput>\n"
        << "   <DocType>" << type << "</DocType>\n"
        << "   <DocInputType>IN</DocInputType>\n"
        << "   <DocAbout>" << about << " " << n << "</DocAbout>\n"
        << "   <DocNumberExternal>EXT-" << n << "</DocNumberExternal>\n"
        << "   <DocDestination>" << sub << "</DocDestination>\n"
        << "   <DocUID>uid-" << n << "</DocUID>\n"
        << "   <Corespondents>\n"
        << "    <Corespondent><CorespondentName>" << name << "</CorespondentName><CorespondentTown>" << town
        << "</CorespondentTown><CorespondentEGNBULSTAT>12345" << n
        << "</CorespondentEGNBULSTAT><CorespondentEmail>a" << n << "@example.org</CorespondentEmail></Corespondent>\n"
        << "    <Corespondent><CorespondentName>" << name << " 2</CorespondentName></Corespondent>\n"
        << "   </Corespondents>\n"
        << "   <Resolutions>\n"
        << "    <Resolution><ResTaskText>" << task << "</ResTaskText><ResIzpalnitel>" << name
        << "</ResIzpalnitel><ResDateTerm>14</ResDateTerm>\n"
        << "     <ResAttachments><Attachment><FileName>r" << n << ".pdf</FileName><FileFTPName>_dir00001/r" << n
        << ".pdf</FileFTPName></Attachment></ResAttachments>\n"
        << "    </Resolution>\n"
        << "   </Resolutions>\n"
        << "   <DocAttachments>\n"
        << "    <Attachment><FileName>a" << n << ".pdf</FileName><FileFTPName>_dir00001/a" << n
        << ".pdf</FileFTPName><FileComment>@1{>scan</FileComment></Attachment>\n"
        << "    <Attachment><FileName>b" << n << ".doc</FileName><FileFTPName>_dir00001/b" << n
        << ".doc</FileFTPName></Attachment>\n"
        << "   </DocAttachments>\n"
        << "   <PropsDetail><Prop><Address>" << town << "</Address><CadRajon>12</CadRajon></Prop></PropsDetail>\n"
        << "  </Document>\n";
  }
  out << " </Documents>\n</Export>\n";
  // A stream keeps its error state, so a failed open is still seen here after all the writes that
  // did nothing.
  return out ? 0 : 1;
}

// One document whose fields all have names of their own, as a generated
// export of a wide table would give.
int GenerateFields(const char* path, long count) {
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Export>\n <Documents>\n  <Document>\n";
  // With count 3 this writes Field1 to Field3 holding v1 to v3, all ASCII, so no conversion is
  // needed.
  for (long i = 1; i <= count; ++i) out << "   <Field" << i << ">v" << i << "</Field" << i << ">\n";
  out << "  </Document>\n </Documents>\n</Export>\n";
  return out ? 0 : 1;
}

int WalkFields(const char* path, long expected) {
  // Starts below any real count, so a walk that never reaches OnDocument fails even when 0 fields
  // are expected.
  int fields = -1;
  bool ok = false;
  {
    keltrix::TLWXMLParser walker;
    walker.OnDocument = [&fields](int, const std::string&, TXMLRecord& doc) {
      fields = doc.Count();
      return 1;
    };
    keltrix::TStrings lines;
    lines.Add(path);
    ok = walker.ImportFileList(lines);
  }
  return ok && fields == expected ? 0 : 1;
}

// Fails unless every one of `expected` documents reached the handlers.
int Walk(const char* path, long expected) {
  long documents = 0;
  bool ok = false;
  {
    keltrix::TLWXMLParser walker;
    walker.OnCorrespondent = [](TXMLRecord&) { return 1; };
    // Returns the running total, so the handler's result is 1, 2, 3 and so on, a different
    // positive value for each document.
    walker.OnDocument = [&documents](int, const std::string&, TXMLRecord&) { return static_cast<int>(++documents); };
    walker.OnResolution = [](int, TXMLRecord&) { return 1; };
    walker.OnDocAttachment = [](int, TXMLRecord&, int, int) {};
    walker.OnResolutionAttachment = [](int, int, TXMLRecord&, int, int) {};
    walker.OnExtraCorrespondent = [](int, TXMLRecord&) {};
    walker.OnPropsDetail = [](int, TXMLRecord&) {};
    keltrix::TStrings lines;
    lines.Add(path);
    ok = walker.ImportFileList(lines);
  }
  return ok && documents == expected ? 0 : 1;
}

// Returns 0 once the command was waited for, whatever its own result, which shows only in the
// third number printed; 2 means that fork or the wait failed.
int Measure(char** argv) {
  // Taken before fork, so the time includes starting the command; a steady clock is not moved by
  // changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    // execvp returns only on failure. _exit then ends the child without flushing stdio buffers or
    // running exit handlers copied from the parent, and the parent prints status 127.
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // Waits for this one child and takes its resource usage in the same call; ru_maxrss is in
  // kilobytes on Linux.
  if (wait4(pid, &status, 0, &usage) < 0) return 2;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Exit code 3 prints as 3; a command ended by a signal has no exit code and prints as 128.
  std::printf("%.3f %ld %d\n", seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 4) return Generate(argv[2], std::atol(argv[3]));
  if (mode == "walk" && argc == 4) return Walk(argv[2], std::atol(argv[3]));
  if (mode == "generate-fields" && argc == 4) return GenerateFields(argv[2], std::atol(argv[3]));
  if (mode == "walk-fields" && argc == 4) return WalkFields(argv[2], std::atol(argv[3]));
  // Skips the program name and the mode word but keeps the closing null pointer that execvp needs
  // to find the end of the arguments.
  if (mode == "measure" && argc > 2) return Measure(argv + 2);
  std::cerr << "usage: walker_bench generate|walk|generate-fields|walk-fields FILE N | measure CMD ...\n";
  return 2;
}
