/*
 * Turns the limits text into a map from upper-case table name to its allowed codes, and checks a
 * table and code against it.
 */
#include "suite/server/PilgarServerS/BaseLimits.h"

#include <vector>

#include "platform/core/SysUtils.h"

namespace pilgar {

namespace {

// Empty parts are kept: "a,,b" gives "a", "", "b"; npos as length takes the rest.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

BaseLimits BaseLimits::Parse(std::string_view text) {
  BaseLimits result;
  // Field 0, the limit group, is not read.
  const std::vector<std::string> fields = Split(text, '\x03');
  if (fields.size() < 2) return result;
  const auto count = platform::TryStrToInt(platform::Trim(fields[1]));
  if (!count || *count <= 0) return result;
  // The count caps the entries read: count 2 over five entry fields reads only fields 2 and 3.
  for (size_t i = 2; i < fields.size() && i < 2 + static_cast<size_t>(*count); ++i) {
    const size_t equals = fields[i].find('=');
    if (equals == std::string::npos) continue;
    const std::string table = platform::UpperCase(platform::Trim(fields[i].substr(0, equals)));
    if (table.empty()) continue;
    // Made before codes are read, so an entry with no codes leaves the table allowing none;
    // entries repeating a table merge.
    std::set<std::string>& codes = result.limits_[table];
    for (const std::string& code : Split(std::string_view(fields[i]).substr(equals + 1), ','))
      if (!platform::Trim(code).empty()) codes.insert(platform::Trim(code));
  }
  return result;
}

bool BaseLimits::Allows(std::string_view table, std::string_view code) const {
  const auto found = limits_.find(platform::UpperCase(table));
  // A table without an entry allows every code; the code is trimmed to match how Parse stored it.
  return found == limits_.end() || found->second.count(platform::Trim(code)) > 0;
}

}  // namespace pilgar
