// The ":name" parameter markers of SQL texts. The client library knows only
// positional "?" markers, so texts are rewritten before they are prepared.
// String literals, quoted identifiers and comments are left as they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keltrix {

struct TSqlMarkers {
  std::string sql;                 // the text with every marker as "?"
  std::vector<std::string> names;  // the marker names, one per "?", in order
};

// A marker is ":" followed by a letter or "_" and then letters, digits, "_"
// or "$". Skipped: '...' (with '' inside), "..." (with "" inside), -- to
// the line end, /* ... */. A colon not followed by a name stays.
TSqlMarkers ReplaceParamMarkers(std::string_view sql);

// The distinct marker names in the order of their first use (a name met
// again without regard to case is the same parameter), of a text already
// rewritten or of an SQL text.
std::vector<std::string> ParamMarkerNames(const TSqlMarkers& markers);
std::vector<std::string> ParamMarkerNames(std::string_view sql);

}  // namespace keltrix
