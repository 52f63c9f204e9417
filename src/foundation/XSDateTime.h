// The reader of XML Schema dateTime texts (the message dates of exchange
// messages), giving local time.
#pragma once

#include <string_view>

#include "platform/text/DateTime.h"

namespace keltrix {

// "yyyy-mm-ddThh:nn:ss" with an optional fraction of seconds and an optional
// zone ("Z" or "+hh:mm" / "-hh:mm"; none counts as UTC), converted to local
// time with the zone rules valid at that instant. The fraction is dropped.
// 0 on any failure (empty text, bad syntax, values out of range). Never raises.
TDateTime ParseXSDateTime(std::u16string_view Text);

}  // namespace keltrix
