/*
 * Converts platform variants to and from a JSON form in which each value is an object whose "t"
 * member names its kind and whose "v" member, where the kind has one, holds the value.
 * WriteVariant streams a value straight into a JsonWriter, recursing into array items, and
 * VariantToJsonText returns the text. JsonToVariant walks a parsed Json tree back, checking tags,
 * ranges, bounds and element counts, and raises EConvertError through Bad on anything it cannot
 * read. Values JSON text cannot carry exactly get an extra hex member beside "v" ("u16" or "hex"),
 * and the reader prefers that member when it is present.
 */
#include "suite/db/TaggedJson.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Exception.h"

namespace suitedb {

using platform::Variant;
using platform::VarType;

namespace {

// Narrow strings are decoded with this code page when written, and a reader falls back to it when
// a "String" object has no "cp" member.
constexpr int kTextCodePage = platform::CP_GBK;

// Every reading and writing failure in this file comes through here, so callers see one exception
// type with a common prefix.
[[noreturn]] void Bad(std::string_view what) {
  throw platform::EConvertError("tagged JSON: " + std::string(what));
}

// Lower-case, two digits per byte, high nibble first: the bytes 0xD8 0x00 become "d800".
std::string ToHex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += digits[u >> 4];
    out += digits[u & 15];
  }
  return out;
}

// Accepts either case; odd-length text or any non-hex digit raises, so a damaged "hex" or "u16"
// member is refused rather than read short.
std::string FromHex(std::string_view hex) {
  if (hex.size() % 2) Bad("odd hex text");
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Bad("bad hex digit");
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2)
    out += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  return out;
}

// A high surrogate counts as paired only when a low one follows at once, and the pair is then
// skipped as a whole. A low surrogate met on its own, or a high one at the end, makes the text
// impossible to hold in UTF-8.
bool HasLoneSurrogate(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

// Currency is kept scaled by 10000 and written as text with exactly four decimals, so no double
// rounding touches it: Scaled 12345 gives "1.2345", and -123456789 gives "-12345.6789".
std::string CurrencyText(platform::Currency value) {
  const bool negative = value.Scaled < 0;
  // Work in unsigned to keep the most negative value exact.
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000),
                static_cast<unsigned long long>(magnitude % 10000));
  return buffer;
}

// Reads what CurrencyText writes: an optional minus, at least one whole digit, and up to four
// decimals padded to four. "1.5" gives whole 1 and fraction 5, padded to 5000, so Scaled is 15000;
// a fifth decimal, a missing whole part or any other character raises.
platform::Currency ParseCurrency(std::string_view text) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  uint64_t whole = 0, fraction = 0;
  int fractionDigits = 0;
  bool any = false;
  for (; i < text.size() && text[i] != '.'; ++i) {
    if (text[i] < '0' || text[i] > '9') Bad("bad currency text");
    // Guards the multiply on the next line against wrapping before the range checks below can run.
    if (whole > (std::numeric_limits<uint64_t>::max() - 9) / 10) Bad("currency out of range");
    whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
    any = true;
  }
  if (i < text.size()) {
    for (++i; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9' || ++fractionDigits > 4) Bad("bad currency text");
      fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
    }
  }
  if (!any) Bad("bad currency text");
  while (fractionDigits++ < 4) fraction *= 10;
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // Keeps whole * 10000 from overflowing; the next check then allows one past the int64 maximum
  // only for a negative value, so the most negative amount reads back.
  if (whole > (limit + 1) / 10000) Bad("currency out of range");
  const uint64_t magnitude = whole * 10000 + fraction;
  if (magnitude > limit + (negative ? 1 : 0)) Bad("currency out of range");
  platform::Currency result;
  result.Scaled = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return result;
}

// JSON has no number literals for NaN or the infinities, so they travel as strings that
// ParseDouble recognises.
void WriteDouble(JsonWriter& out, double value) {
  if (std::isnan(value))
    out.String("NaN");
  else if (std::isinf(value))
    out.String(value > 0 ? "Infinity" : "-Infinity");
  else
    out.Number(value);
}

// Only the three special strings are accepted in string form; number text must be consumed
// completely by strtod or it is refused.
double ParseDouble(const Json& json) {
  if (json.Type() == Json::Kind::String) {
    const std::string& s = json.AsString();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    Bad("bad number text");
  }
  const std::string& text = json.NumberText();
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) Bad("bad number");
  return value;
}

// strtoll stops at a decimal point, so "1.5" leaves text unread and is refused, as is a value
// outside the kind's range, such as 40000 for a SmallInt.
int64_t ParseInteger(const Json& json, int64_t low, int64_t high) {
  const std::string& text = json.NumberText();
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno || end != text.c_str() + text.size() || value < low || value > high)
    Bad("integer out of range: " + text);
  return value;
}

// A missing member raises with the member's name instead of returning a null each caller would
// have to test.
const Json& Member(const Json& json, std::string_view name) {
  const Json* member = json.Find(name);
  if (!member) Bad("member \"" + std::string(name) + "\" missing");
  return *member;
}

// Opens the object and writes its tag; the caller adds the value members and closes the object.
JsonWriter& Tagged(JsonWriter& out, std::string_view tag) {
  return out.BeginObject().Key("t").String(tag);
}

// Written straight into the text: a job request of a few kilobytes is
// stored on every submission.
void WriteVariant(JsonWriter& out, const Variant& value) {
  switch (value.Type()) {
    case VarType::Empty:
      Tagged(out, "Empty").EndObject();
      return;
    case VarType::Null:
      Tagged(out, "Null").EndObject();
      return;
    case VarType::Boolean:
      Tagged(out, "Boolean").Key("v").Boolean(value.AsBoolean()).EndObject();
      return;
    case VarType::SmallInt:
      Tagged(out, "SmallInt").Key("v").Number(int64_t{value.AsSmallInt()}).EndObject();
      return;
    case VarType::Integer:
      Tagged(out, "Integer").Key("v").Number(int64_t{value.AsInteger()}).EndObject();
      return;
    case VarType::Double:
      WriteDouble(Tagged(out, "Double").Key("v"), value.AsDouble());
      out.EndObject();
      return;
    case VarType::Currency:
      Tagged(out, "Currency").Key("v").String(CurrencyText(value.AsCurrency())).EndObject();
      return;
    // The "text" member is only for people reading the stored JSON; JsonToVariant reads the date
    // back from "v" alone.
    case VarType::Date: {
      const platform::DateTime date = value.AsDate();
      WriteDouble(Tagged(out, "Date").Key("v"), date.Value);
      // Fixed settings: the readable text must not follow the process's locale.
      const platform::FormatSettings settings;
      out.Key("text")
          .String(platform::FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", date, settings))
          .EndObject();
      return;
    }
    // "v" always holds UTF-8; when the text has a lone surrogate, which UTF-8 cannot hold, "u16"
    // also carries every UTF-16 unit as two big-endian bytes in hex, and the reader then uses
    // "u16" alone.
    case VarType::OleStr: {
      const std::u16string& wide = value.AsWideString();
      Tagged(out, "OleStr").Key("v").String(platform::WideToUtf8(wide));
      if (HasLoneSurrogate(wide)) {
        std::string units;
        for (const char16_t c : wide) {
          units += static_cast<char>(c >> 8);
          units += static_cast<char>(c & 0xFF);
        }
        out.Key("u16").String(ToHex(units));
      }
      out.EndObject();
      return;
    }
    case VarType::String: {
      const std::string bytes = value.AsString();
      Tagged(out, "String").Key("cp").Number(int64_t{kTextCodePage});
      // ASCII is the same bytes in GB and in UTF-8, and always reads back.
      if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) {
        out.Key("v").String(bytes).EndObject();
        return;
      }
      // Non-ASCII bytes are decoded from the GB code page for "v"; if encoding that text again
      // does not give the same bytes, as with the single byte 0xFF written as "?", the original
      // bytes are added as "hex".
      const std::u16string wide = platform::BytesToWide(bytes, kTextCodePage);
      out.Key("v").String(platform::WideToUtf8(wide));
      if (platform::WideToBytes(wide, kTextCodePage) != bytes) out.Key("hex").String(ToHex(bytes));
      out.EndObject();
      return;
    }
    // Only the object's class name is written, for readers of the text; JsonToVariant turns a
    // "Dispatch" object back into an Empty variant.
    case VarType::Dispatch: {
      const platform::DispatchPtr object = value.AsDispatch();
      Tagged(out, "Dispatch").Key("class").String(object ? object->ClassName() : "").EndObject();
      return;
    }
    // Bounds are written per dimension as [low, high], then every item in the flat order Items()
    // holds them, each as its own tagged object.
    case VarType::Array: {
      const platform::VarArray& array = value.Array();
      Tagged(out, "Array").Key("bounds").BeginArray();
      for (int d = 1; d <= array.DimCount(); ++d) {
        const platform::ArrayBound b = array.Bounds(d);
        out.BeginArray().Number(int64_t{b.Low}).Number(int64_t{b.High}).EndArray();
      }
      out.EndArray().Key("v").BeginArray();
      for (const Variant& item : array.Items()) WriteVariant(out, item);
      out.EndArray().EndObject();
      return;
    }
  }
  // Reached only for a type none of the cases above returns for.
  Bad("unknown variant kind");
}

}  // namespace

// Goes through the text form so the tree equals what VariantToJsonText writes, for instance to
// print it with Pretty().
Json VariantToJson(const Variant& value) { return Json::Parse(VariantToJsonText(value)); }

Variant JsonToVariant(const Json& json) {
  if (json.Type() != Json::Kind::Object) Bad("object expected");
  const std::string& tag = Member(json, "t").AsString();
  // A Dispatch object carries only a class name, so it comes back as Empty.
  if (tag == "Empty" || tag == "Dispatch") return Variant();
  if (tag == "Null") return Variant::Null();
  if (tag == "Boolean") return Variant(Member(json, "v").AsBool());
  if (tag == "SmallInt")
    return Variant(static_cast<int16_t>(ParseInteger(Member(json, "v"), INT16_MIN, INT16_MAX)));
  if (tag == "Integer")
    return Variant(static_cast<int32_t>(ParseInteger(Member(json, "v"), INT32_MIN, INT32_MAX)));
  if (tag == "Double") return Variant(ParseDouble(Member(json, "v")));
  if (tag == "Currency") return Variant(ParseCurrency(Member(json, "v").AsString()));
  if (tag == "Date") return Variant(platform::DateTime{ParseDouble(Member(json, "v"))});
  if (tag == "OleStr") {
    // "u16" wins over "v" because it holds the units exactly, lone surrogates included.
    if (const Json* units = json.Find("u16")) {
      const std::string bytes = FromHex(units->AsString());
      if (bytes.size() % 2) Bad("odd UTF-16 units");
      std::u16string wide;
      for (size_t i = 0; i < bytes.size(); i += 2)
        wide += static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                      static_cast<unsigned char>(bytes[i + 1]));
      return Variant(std::move(wide));
    }
    return Variant(platform::Utf8ToWide(Member(json, "v").AsString()));
  }
  if (tag == "String") {
    // "hex" holds the exact original bytes, so it wins over "v" and the code page is not
    // consulted.
    if (const Json* hex = json.Find("hex")) return Variant(FromHex(hex->AsString()));
    int codePage = kTextCodePage;
    // A missing "cp" means the GB code page; a present one must lie in 0 to 65535 and pass
    // IsSupportedCodePage.
    if (const Json* cp = json.Find("cp")) codePage = static_cast<int>(ParseInteger(*cp, 0, 65535));
    if (!platform::IsSupportedCodePage(codePage)) Bad("unsupported code page");
    return Variant(
        platform::WideToBytes(platform::Utf8ToWide(Member(json, "v").AsString()), codePage));
  }
  if (tag == "Array") {
    const auto& bounds = Member(json, "bounds").Items();
    // Only one- or two-dimensional arrays are read.
    if (bounds.empty() || bounds.size() > 2) Bad("an array has one or two dimensions");
    std::vector<platform::ArrayBound> dims;
    for (const Json& b : bounds) {
      const auto& pair = b.Items();
      if (pair.size() != 2) Bad("a bound is [low, high]");
      dims.push_back({static_cast<int32_t>(ParseInteger(pair[0], INT32_MIN, INT32_MAX)),
                      static_cast<int32_t>(ParseInteger(pair[1], INT32_MIN, INT32_MAX))});
      // High may be one below Low, which gives an empty dimension such as [5, 4]; anything lower
      // is refused.
      if (int64_t{dims.back().High} < int64_t{dims.back().Low} - 1) Bad("bounds out of order");
    }
    const auto& items = Member(json, "v").Items();
    size_t expected = 1;
    for (const auto& d : dims) {
      // Counted in 64 bits and checked before multiplying, so that absurd
      // bounds cannot overflow.
      const int64_t count = int64_t{d.High} - d.Low + 1;
      // A dimension larger than the whole item list can never match, so refusing it here keeps
      // expected small: bounds [[0,2147483647],[0,2147483647]] with no items fail at the first
      // dimension.
      if (count > static_cast<int64_t>(items.size()))
        Bad("element count does not match the bounds");
      expected *= static_cast<size_t>(count);
    }
    if (items.size() != expected) Bad("element count does not match the bounds");
    platform::VarArray array(dims);
    // Items are filled in the same flat order WriteVariant wrote them, recursing for nested
    // arrays.
    for (size_t i = 0; i < items.size(); ++i) array.Items()[i] = JsonToVariant(items[i]);
    return Variant(std::move(array));
  }
  Bad("unknown tag \"" + tag + "\"");
}

std::string VariantToJsonText(const Variant& value) {
  JsonWriter out;
  WriteVariant(out, value);
  return out.Take();
}

Variant JsonTextToVariant(std::string_view text) { return JsonToVariant(Json::Parse(text)); }

}  // namespace suitedb
