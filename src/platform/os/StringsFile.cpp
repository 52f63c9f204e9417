/*
 * Reads a whole file in binary mode, so its line ends reach TStrings::SetText unchanged.
 */
#include "platform/os/StringsFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/os/Paths.h"

namespace keltrix {

TStrings LoadStringsFromFile(const std::string& Path) {
  std::ifstream in(FileSystemPath(Path), std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + Path + "\"");
  std::ostringstream content;
  // An empty file only sets content's failbit; str() then gives an empty text.
  content << in.rdbuf();
  TStrings lines;
  lines.SetText(content.str());
  return lines;
}

}  // namespace keltrix
