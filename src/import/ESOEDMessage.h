// The exchange message of one ImportFromESOED call, as the library keeps it:
// the four texts the import reads, copied from the host's message (UTF-16,
// an absent text empty). The importer borrows it for the length of the call.
#pragma once

#include <string>

namespace keltrix {

struct TESOEDMessage {
  std::u16string MessageDate;  // an XML Schema dateTime text
  std::u16string ServiceURI;
  std::u16string CorrelationID;
  std::u16string DocumentURI;
};

}  // namespace keltrix
