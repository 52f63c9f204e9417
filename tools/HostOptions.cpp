/*
 * Turns the arguments of keltrix-import into a HostOptions, or throws UsageError at the first
 * fault it meets. ParseCommandLine walks the arguments once and offers an option to ReadText,
 * ReadMessageText and ReadSwitch in turn; these look its name up in tables whose rows point at the
 * member to fill. Option values are converted as they are read, while file names are gathered raw
 * and handled after the loop by CheckEsoed or CheckImport. ToLibraryText is the gate for converted
 * text: it accepts what survives the trip to Windows-1251 and back.
 */
#include "HostOptions.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>

#include "platform/text/Cp1251.h"

namespace keltrix::host {
namespace {

// Length of the UTF-8 sequence that starts with `lead`; 1 for a byte that
// starts none, so that it is named on its own.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  // Leads from 0xF8 up also get here, since the line above stops at 0xF7; they start no sequence
  // and give 1.
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The code point of `sequence`, SequenceLength(its lead) bytes long; false
// when it is not UTF-8 (a lone byte above 0x7F, or a byte after the lead
// that continues no sequence).
bool Decode(std::string_view sequence, char32_t& cp) {
  const unsigned char lead = static_cast<unsigned char>(sequence[0]);
  const std::size_t len = sequence.size();
  // A single byte is a character of its own only below 0x80.
  bool wellFormed = len > 1 || lead < 0x80;
  // The mask strips the length bits from the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. With D0 97, 0xD0 gives 0x10, and the loop makes that 0x400 | 0x17 = U+0417.
  cp = len == 1 ? lead : lead & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(sequence[i]);
    // The loop goes on after a bad byte, so cp is written even when the result is false and means
    // nothing then.
    if ((c & 0xC0) != 0x80) wellFormed = false;
    cp = (cp << 6) | (c & 0x3F);
  }
  return wellFormed;
}

// Describes why one sequence cannot be converted, or returns "" when it can. ToLibraryText relies
// on the empty result to step over good characters.
std::string CodePointName(std::string_view sequence) {
  const std::string back = Utf8ToCp1251(sequence);
  // The way back is compared too, so a substitute character put in by the conversion would not
  // pass as success.
  if (back.size() == 1 && Cp1251ToUtf8(back) == sequence) return "";
  char32_t cp = 0;
  char buf[64];
  if (!Decode(sequence, cp)) {
    std::snprintf(buf, sizeof buf, "the byte 0x%02X, which is not UTF-8", static_cast<unsigned char>(sequence[0]));
    return buf;
  }
  std::snprintf(buf, sizeof buf, " (U+%04X), which Windows-1251 cannot write", static_cast<unsigned>(cp));
  return "\"" + std::string(sequence) + "\"" + buf;
}

// A lone "-" and an empty argument are not options; they go to the file names, where the empty one
// is refused later.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// A file name as a message shows it: its line breaks written as \r and \n.
std::string Shown(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

// The options of each kind, and where each value goes.
struct TextOption {
  const char* name;
  std::string HostOptions::*target;
};
// Adding a row is enough for the import to accept an option. ReadText refuses it for esoed unless
// its name is exempted there.
const TextOption kImportTexts[] = {{"--db", &HostOptions::database},
                                   {"--person", &HostOptions::person},
                                   {"--dest", &HostOptions::dest},
                                   {"--attach-root", &HostOptions::attachRoot},
                                   {"--synonyms", &HostOptions::synonyms}};
struct MessageOption {
  const char* name;
  const char* value;  // as the usage names it
  std::u16string HostOptions::*target;
};
// The order matters in two ways: a row's index is its slot in MessageTextsGiven, and CheckEsoed
// reports the first missing option in this order.
const MessageOption kMessageTexts[] = {{"--service-uri", "URI", &HostOptions::serviceUri},
                                       {"--correlation-id", "ID", &HostOptions::correlationId},
                                       {"--message-date", "XSDATETIME", &HostOptions::messageDate},
                                       {"--document-uri", "URI", &HostOptions::documentUri}};
struct SwitchOption {
  const char* name;
  bool HostOptions::*target;
};
const SwitchOption kSwitches[] = {{"--caches", &HostOptions::caches},
                                  {"--use-input-date", &HostOptions::useInputDate},
                                  {"--close", &HostOptions::close},
                                  {"--end-in-30-days", &HostOptions::endIn30Days}};

// Which of kMessageTexts the command line gave (each is required, also when
// its value is empty).
using MessageTextsGiven = std::array<bool, std::size(kMessageTexts)>;

// Takes the table by reference so that its size is deduced. The result points into the table
// itself, which lets ReadMessageText compute an index from it; names must match in full, with no
// abbreviations.
template <class Option, std::size_t N>
const Option* Named(const Option (&options)[N], std::string_view name) {
  for (const Option& option : options)
    if (name == option.name) return &option;
  return nullptr;
}

// The option at args[i]: its name (the text before any "=") and its value,
// the text after "=", else the next argument, which Value takes by moving i
// on to it.
class OptionArg {
 public:
  // Splits at the first "=", so "--db=a=b" has the name "--db" and the value "a=b". Without "=",
  // eq_ is npos and substr yields the whole argument.
  OptionArg(const std::vector<std::string>& args, std::size_t& i)
      : args_(args), i_(i), eq_(args[i].find('=')), name_(args[i].substr(0, eq_)) {}
  const std::string& Name() const { return name_; }
  // Raises UsageError when there is no value.
  std::string Value() {
    // "--person=" gives an empty value here, which is not the same as having no value.
    if (eq_ != std::string::npos) return args_[i_].substr(eq_ + 1);
    if (i_ + 1 >= args_.size()) throw UsageError(name_ + " needs a value");
    // The next argument is taken whatever it looks like, so a value may begin with "-". This moves
    // the caller's index, so a second call would take yet another argument.
    return args_[++i_];
  }

 private:
  const std::vector<std::string>& args_;
  // A reference to the loop counter in ParseCommandLine, so that an argument used up as a value is
  // not read again as a file or an option.
  std::size_t& i_;
  // Must stay declared before name_, whose initializer uses it; members are initialized in order
  // of declaration.
  const std::size_t eq_;
  const std::string name_;
};

// What reading one option as a kind of option came to.
enum class Outcome { NotOfThisKind, Taken, ForTheOtherCommand };

// The import's texts; esoed takes --db alone of them.
Outcome ReadText(OptionArg& option, bool esoed, HostOptions& o) {
  const TextOption* text = Named(kImportTexts, option.Name());
  if (!text) return Outcome::NotOfThisKind;
  // Decided before Value is called, so a refused option is reported as such and not as lacking a
  // value.
  if (esoed && option.Name() != "--db") return Outcome::ForTheOtherCommand;
  // A repeated option overwrites the earlier value, so the last one counts.
  o.*text->target = ToLibraryText(option.Value(), "the value of " + option.Name());
  return Outcome::Taken;
}

// The exchange message's texts, for esoed only.
Outcome ReadMessageText(OptionArg& option, bool esoed, HostOptions& o, MessageTextsGiven& given) {
  const MessageOption* text = Named(kMessageTexts, option.Name());
  if (!text) return Outcome::NotOfThisKind;
  if (!esoed) return Outcome::ForTheOtherCommand;
  // The distance from the start of the table is the row's index. Recording it separately lets an
  // empty value count as given.
  given[text - kMessageTexts] = true;
  o.*text->target = ToMessageText(option.Value(), "the value of " + option.Name());
  return Outcome::Taken;
}

// The import's switches, named as a whole argument (no "=").
Outcome ReadSwitch(const std::string& arg, bool esoed, HostOptions& o) {
  // Compares the argument uncut, so "--close=1" matches no switch and ends up as an unknown
  // option.
  const SwitchOption* option = Named(kSwitches, arg);
  if (!option) return Outcome::NotOfThisKind;
  if (esoed) return Outcome::ForTheOtherCommand;
  o.*option->target = true;
  return Outcome::Taken;
}

// esoed: every message text and exactly one FILE, which becomes messageFile.
void CheckEsoed(HostOptions& o, const MessageTextsGiven& given) {
  for (std::size_t m = 0; m < given.size(); ++m)
    if (!given[m])
      throw UsageError(std::string(kMessageTexts[m].name) + " " + kMessageTexts[m].value + " is missing");
  if (o.files.empty()) throw UsageError("no FILE (the message's XML)");
  if (o.files.size() > 1) throw UsageError("esoed takes one FILE, not " + std::to_string(o.files.size()));
  o.messageFile = o.files[0];
  // The name moves to messageFile unconverted, and files stays empty for this command.
  o.files.clear();
  if (o.messageFile.empty()) throw UsageError("an empty file name");
}

// The import: one FILE or more, each a name that a list of names can hold,
// converted to the library's text.
void CheckImport(HostOptions& o) {
  if (o.files.empty()) throw UsageError("no FILE to import");
  for (std::string& file : o.files) {
    if (file.empty()) throw UsageError("an empty file name");
    // Tested before the conversion; in UTF-8 the bytes of CR and LF never occur inside a longer
    // character.
    if (file.find_first_of("\r\n") != std::string::npos)
      throw UsageError("the file name \"" + Shown(file) + "\" holds a line break");
    // Converts in place, so after this function files holds Windows-1251 names, while the message
    // is built from the UTF-8 name.
    file = ToLibraryText(file, "the file name \"" + file + "\"");
  }
}

}  // namespace

std::string ToLibraryText(const std::string& utf8, const std::string& what) {
  std::string out = Utf8ToCp1251(utf8);
  // Equality proves that nothing was lost. The walk below runs only after a failure, to find the
  // first character to blame.
  if (Cp1251ToUtf8(out) == utf8) return out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len = SequenceLength(static_cast<unsigned char>(utf8[i]));
    // A sequence cut off by the end of the text is reduced to its lead byte, which is then
    // reported as not UTF-8.
    if (i + len > utf8.size()) len = 1;
    const std::string fault = CodePointName(std::string_view(utf8).substr(i, len));
    if (!fault.empty()) throw UsageError(what + " holds " + fault);
    i += len;
  }
  // Reached when the pieces convert one by one although the text as a whole did not, so the
  // function never returns a lossy result.
  throw UsageError(what + " is not valid UTF-8");
}

std::u16string ToMessageText(const std::string& utf8, const std::string& what) {
  // Called for its exception alone; the converted text is dropped.
  ToLibraryText(utf8, what);  // the library reads these texts as Windows-1251
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t len = SequenceLength(static_cast<unsigned char>(utf8[i]));
    char32_t cp = 0;
    Decode(std::string_view(utf8).substr(i, len), cp);  // well formed: checked above
    i += len;
    // One UTF-16 unit per character is enough: the bytes D0 97 become the single unit 0x0417, with
    // no surrogate pairs.
    out += static_cast<char16_t>(cp);  // Windows-1251 has no character beyond U+FFFF
  }
  return out;
}

HostOptions ParseCommandLine(const std::vector<std::string>& args) {
  HostOptions o;
  // Recognized as the first argument only; anywhere else "esoed" is a file name, so "-- esoed"
  // imports a file of that name.
  const bool esoed = !args.empty() && args[0] == "esoed";
  if (esoed) o.command = Command::Esoed;
  MessageTextsGiven given{};
  bool optionsEnded = false;
  for (std::size_t i = esoed ? 1 : 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Files and options may be mixed in any order until "--", after which even names that begin
    // with "-" are files.
    if (optionsEnded || !IsOption(arg)) {
      o.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Returns before the checks for required options, so help works without --db. A faulty
    // argument standing before it is still reported first.
    if (arg == "--help" || arg == "-h") {
      o.command = Command::Help;
      return o;
    }
    // Shares i with the loop: for "--db reg a.xml", Value moves i from 0 to 1, and the loop goes
    // on at 2 with the file.
    OptionArg option(args, i);
    Outcome read = ReadText(option, esoed, o);
    // Later readers are tried only while the name is unknown, so a refusal or a value already
    // taken is final.
    if (read == Outcome::NotOfThisKind) read = ReadMessageText(option, esoed, o, given);
    if (read == Outcome::NotOfThisKind) read = ReadSwitch(arg, esoed, o);
    if (read == Outcome::ForTheOtherCommand)
      throw UsageError((esoed ? "esoed takes no option " : "only esoed takes the option ") + option.Name());
    if (read == Outcome::NotOfThisKind) throw UsageError("unknown option " + arg);
  }
  // Tests the value and not its presence, so "--db=" is reported as missing too.
  if (o.database.empty()) throw UsageError("--db DATABASE is missing");
  if (esoed) CheckEsoed(o, given);
  else CheckImport(o);
  return o;
}

// The text is kept by hand beside the option tables, so a new row there needs an entry here. Being
// a raw string, it must not contain a closing parenthesis directly followed by a double quote,
// which would end it.
const char* HelpText() {
  return R"(Usage:
  keltrix-import --db DATABASE [--person NAME] [--dest NAME] [--attach-root DIR/]
                 [--synonyms FILE] [--caches] [--use-input-date] [--close]
                 [--end-in-30-days] FILE...
  keltrix-import esoed --db DATABASE --service-uri URI --correlation-id ID
                 --message-date XSDATETIME --document-uri URI FILE

Imports the XML files into the registry, one after the other, and stops at
the first file that fails. With esoed, imports one message of the
electronic-document exchange instead: FILE holds its XML, which is read as
Windows-1251 whatever its declaration says, and the id of the document
registered is printed as the last line of standard output.

  --db DATABASE       the registry: a file path (embedded engine) or
                      host[/port]:path (a Firebird server)
  --person NAME       the importing person; a name shorter than 6 characters
                      leaves the destination's name in its place
  --dest NAME         the default destination, added to the registry when missing
  --attach-root DIR/  the folder of the attachments' local files; it is put in
                      front of their names as it stands, so end it with "/"
  --synonyms FILE     a Windows-1251 file of NAME=REPLACEMENT lines, applied to
                      person names
  --caches            read the registry's nomenclatures once and look names up
                      in memory
  --use-input-date    register each document on its DocDateInput
  --close             close the imported documents
  --end-in-30-days    give each imported document an end date 30 days ahead
  --help              this text

For esoed:
  --service-uri URI   the message's service; its document is registered with
                      the registry's preset for it (PREDEF), else the default one
  --correlation-id ID
                      the message's correlation id: the document follows the one
                      of an earlier message with that id; "" for none
  --message-date XSDATETIME
                      the message's date, e.g. 2024-03-11T09:42:00+02:00, taken
                      as the correspondent's date in local time; a date that
                      cannot be read stands for now
  --document-uri URI  the message's document, named in the log when it cannot be
                      registered

Log lines go to standard output, the library's messages to standard error,
and a progress bar to standard error when it is a terminal. On SIGINT or
SIGTERM, or when the reader of standard output has gone, the current file is
finished and the import stops there. A second SIGINT or SIGTERM stops at
once: the file being imported is left unfinished (its documents registered
so far stay, all whole but the last) and the import log lacks it. The
import log (one line per document) is written after each file; a log that
cannot be written ends the import after that file, whose documents are in
the registry: do not import it again.

Exit status:
  0  every file was imported (esoed: a document was registered)
  1  the import failed or was stopped (esoed: no document was registered)
  2  a usage error
  3  every file was imported, but attachments whose local files exist were
     not stored; the last line on standard error counts them and the log
     names each ("Attachment not stored: ..."). A missing local file is
     logged and not counted.

Settings file: $KELTRIX_SETTINGS, else /etc/keltrix/keltrix.conf; name=value
lines, readable by its owner only:
  db_user_scrambled, db_password_scrambled, db_login_key  the database login
                      (without them: no user name and password)
  ftp_login_key       the key of the FTP login stored in the registry
  archive_scramble_key  the key of packed files (FTP users whose name begins
                      with "D")
The FTP file store is the one the registry names (system_strings rows 11, 12).

Environment:
  KELTRIX_SETTINGS      the settings file
  KELTRIX_LOG_DIR       the folder of the import log, else $HOME/dbwork
  KELTRIX_DEBUG_OUTPUT  debug lines: "-" for standard error, or a file to append to
  TMPDIR                where the private work directory is made, else /tmp
)";
}

}  // namespace keltrix::host
