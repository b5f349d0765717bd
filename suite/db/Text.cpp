/*
 * Converts texts between what the client sends or receives and the UTF-8 the database keeps.
 * FromClient and ClientBytes read a client Variant into UTF-8 or into GB bytes, while ToClient and
 * Utf8ToGb go back from UTF-8 to GB. ColumnToClient and RowToClient turn the current row of a
 * Statement into client Variants. PercentEncoded escapes bytes for URL-style values.
 */
#include "suite/db/Text.h"

#include <sqlite3.h>

#include <limits>

#include "platform/core/CodePage.h"

namespace suitedb {

using platform::Variant;
using platform::VarType;

std::string FromClient(const Variant& value) {
  switch (value.Type()) {
    case VarType::String:
      return platform::WideToUtf8(platform::BytesToWide(value.AsString(), kDbCodePage));
    case VarType::OleStr:
      return platform::WideToUtf8(value.AsWideString());
    case VarType::Empty:
    case VarType::Null:
      return {};
    default:
      // Any other type is read through its text form and taken as GB, like a byte string.
      return platform::WideToUtf8(platform::BytesToWide(value.AsString(), kDbCodePage));
  }
}

std::string Utf8ToGb(std::string_view utf8) {
  return platform::WideToBytes(platform::Utf8ToWide(utf8), kDbCodePage);
}

Variant ToClient(std::string_view utf8) { return Variant(Utf8ToGb(utf8)); }

std::string ClientBytes(const Variant& value) {
  switch (value.Type()) {
    case VarType::String:
      return value.AsString();
    case VarType::OleStr:
      return platform::WideToBytes(value.AsWideString(), kDbCodePage);
    case VarType::Empty:
    case VarType::Null:
      return {};
    default:
      return value.AsString();
  }
}

Variant ColumnToClient(const Statement& row, int column) {
  switch (row.ColumnType(column)) {
    case SQLITE_INTEGER: {
      const int64_t value = row.ColumnInt(column);
      // Values that fit in 32 bits stay integers; 3000000000, for example, is outside that range
      // and goes out as the Double 3e9.
      if (value >= std::numeric_limits<int32_t>::min() &&
          value <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(value));
      return Variant(static_cast<double>(value));
    }
    case SQLITE_FLOAT:
      return Variant(row.ColumnDouble(column));
    case SQLITE_TEXT:
      return ToClient(row.ColumnText(column));
    case SQLITE_BLOB:
      // Blob bytes go to the client as they are, without the UTF-8 to GB conversion that text
      // gets.
      return Variant(row.ColumnText(column));
    default:
      return Variant::Null();
  }
}

Variant RowToClient(const Statement& row) {
  platform::VarArray values({{0, row.ColumnCount() - 1}});
  for (int i = 0; i < row.ColumnCount(); ++i) values.At(i) = ColumnToClient(row, i);
  return Variant(std::move(values));
}

std::string PercentEncoded(std::string_view text, std::string_view keep) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        (c != 0 && keep.find(ch) != std::string_view::npos)) {
      out += ch;
    } else {
      out += '%';
      // The high four bits come first, then the low four.
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

}  // namespace suitedb
