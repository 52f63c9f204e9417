/*
 * Rewrites named markers to "?" in one pass from left to right and records the names met. Each
 * round of the loop takes one piece (a quoted run, a comment, a marker or a single character) and
 * copies it unchanged unless it is a marker. ParamMarkerNames then reduces the recorded names to
 * distinct ones.
 */
#include "platform/db/SqlMarkers.h"

#include "platform/text/Cp1251.h"

namespace keltrix {
namespace {

// ASCII letters only: a CP1251 Cyrillic letter neither starts a name nor continues one.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNamePart(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Index just past a quoted run that opens at `i` with `quote`; a doubled
// quote stays inside. An unclosed run ends with the text.
std::size_t SkipQuoted(std::string_view sql, std::size_t i, char quote) {
  for (++i; i < sql.size(); ++i) {
    if (sql[i] != quote) continue;
    // In 'it''s' the quotes at 3 and 4 are skipped as a pair, and the one at 6 closes the run, so
    // the result is 7.
    if (i + 1 < sql.size() && sql[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return sql.size();
}

}  // namespace

TSqlMarkers ReplaceParamMarkers(std::string_view sql) {
  TSqlMarkers out;
  out.sql.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    std::size_t end = i + 1;
    if (c == '\'' || c == '"') {
      end = SkipQuoted(sql, i, c);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // The line break is not part of the piece; the next round copies it.
      end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == ':' && i + 1 < sql.size() && IsNameStart(static_cast<unsigned char>(sql[i + 1]))) {
      end = i + 2;
      while (end < sql.size() && IsNamePart(static_cast<unsigned char>(sql[end]))) ++end;
      // Repeated names are recorded again, to keep one entry per "?": ":x + :X" gives "? + ?" with
      // the names x and X, which ParamMarkerNames reduces to x.
      out.names.emplace_back(sql.substr(i + 1, end - i - 1));
      out.sql += '?';
      i = end;
      continue;
    }
    out.sql.append(sql.substr(i, end - i));
    i = end;
  }
  return out;
}

std::vector<std::string> ParamMarkerNames(const TSqlMarkers& markers) {
  std::vector<std::string> distinct;
  for (const std::string& name : markers.names) {
    bool seen = false;
    for (const auto& d : distinct) seen = seen || SameText(d, name);
    if (!seen) distinct.push_back(name);
  }
  return distinct;
}

std::vector<std::string> ParamMarkerNames(std::string_view sql) {
  return ParamMarkerNames(ReplaceParamMarkers(sql));
}

}  // namespace keltrix
