/*
 * Holds a JSON value type with a parser, compact and indented printers, and a streaming writer. A
 * Json keeps a kind tag plus the fields for that kind: text_ for numbers and strings, bool_,
 * items_, and members_, an ordered list of name/value pairs that may repeat names. Parse runs the
 * recursive-descent JsonParser over a view of the text, which checks nesting depth, UTF-8, escapes
 * and trailing text, and throws platform::EConvertError through Fail. Dump and Pretty walk the
 * tree into one string. JsonWriter appends tokens to out_ and uses needComma_ to place commas, so
 * callers must pair Begin and End calls and put Key before each object value.
 */
#include "suite/db/Json.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace suitedb {

namespace {

// Value refuses a depth above this, and the root is depth 0, so at most 201 containers can nest;
// this bounds the parser's recursion.
constexpr int kMaxDepth = 200;

// Every error in this file ends here, so all of them share the "JSON: " prefix and the same
// exception type.
[[noreturn]] void Fail(std::string_view what) {
  throw platform::EConvertError("JSON: " + std::string(what));
}

// Which bytes a JSON string cannot hold as they are: quote, backslash and
// the control characters (DEL included), and the lead byte of the C1
// controls U+0080 to U+009F, which terminals may obey when the text is shown.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[static_cast<size_t>(c)] = true;
  // 0xC2 is only a candidate: WriteEscaped escapes it just when the next byte makes a C1 control,
  // and copies other characters such as U+00A9 unchanged.
  escaped['"'] = escaped['\\'] = escaped[0x7F] = escaped[0xC2] = true;
  return escaped;
}();

// Writes text as a JSON string, escaping what kEscaped marks.
void WriteEscaped(std::string& out, std::string_view text) {
  out += '"';
  size_t plain = 0;  // start of the characters not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    auto u = static_cast<unsigned int>(static_cast<unsigned char>(text[i]));
    if (!kEscaped[u]) continue;
    if (u == 0xC2) {
      // At the end of the text next is 0, so a trailing lone 0xC2 is copied as it is.
      const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      if (next < 0x80 || next > 0x9F) continue;  // a printable character
      out.append(text.substr(plain, i - plain));
      u = next;
      plain = i + 2;
      ++i;
    } else {
      out.append(text.substr(plain, i - plain));
      plain = i + 1;
    }
    switch (u) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {  // a byte: \u00XX
        static constexpr char kHex[] = "0123456789ABCDEF";
        const char escape[6] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  // Copies the run after the last escaped byte, or the whole text if nothing was escaped.
  out.append(text.substr(plain));
  out += '"';
}

// Writes text as a JSON string, with the byte before ("," for one) and the
// byte after (":" after a key) when they are not NUL. A short text with
// nothing to escape, as nearly every key and value is, is put together here
// and goes in with one append.
void WriteString(std::string& out, std::string_view text, char before = '\0', char after = '\0') {
  // One escaped byte anywhere, even a 0xC2 that WriteEscaped will end up copying, sends the whole
  // text down the slow path.
  for (const char c : text) {
    if (kEscaped[static_cast<unsigned char>(c)]) {
      if (before) out += before;
      WriteEscaped(out, text);
      if (after) out += after;
      return;
    }
  }
  char piece[96];
  // piece must hold before, two quotes and after, so texts up to 92 bytes are assembled here and
  // longer ones are appended piece by piece.
  if (text.size() > sizeof piece - 4) {
    if (before) out += before;
    out += '"';
    out.append(text);
    out += '"';
    if (after) out += after;
    return;
  }
  char* p = piece;
  if (before) *p++ = before;
  *p++ = '"';
  // memcpy is skipped for an empty text, whose data() may be null.
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  p += text.size();
  *p++ = '"';
  if (after) *p++ = after;
  out.append(piece, static_cast<size_t>(p - piece));
}

// JSON has no NaN or infinity, so those throw; %.17g gives enough digits to read the same double
// back, so 0.1 becomes 0.10000000000000001.
std::string DoubleText(double value) {
  if (!std::isfinite(value)) Fail("a number must be finite");
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The compact text of a value, written into one buffer.
void DumpInto(const Json& value, std::string& out) {
  // Writes with no spaces; numbers come from their stored text, and members keep their stored
  // order, duplicates included.
  switch (value.Type()) {
    case Json::Kind::Null:
      out += "null";
      return;
    case Json::Kind::Boolean:
      out += value.AsBool() ? "true" : "false";
      return;
    case Json::Kind::Number:
      out += value.NumberText();
      return;
    case Json::Kind::String:
      WriteString(out, value.AsString());
      return;
    case Json::Kind::Array: {
      out += '[';
      const std::vector<Json>& items = value.Items();
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        DumpInto(items[i], out);
      }
      out += ']';
      return;
    }
    case Json::Kind::Object: {
      out += '{';
      const Json::Members& members = value.ObjectMembers();
      for (size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        WriteString(out, members[i].first);
        out += ':';
        DumpInto(members[i].second, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

namespace internal {

// Every method starts reading at pos_ and leaves it just past what it read, and errors report pos_
// at the moment of failure.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  // The whole text must be exactly one value, with only blanks around it.
  Json Document() {
    Json value = Value(0);
    SkipBlanks();
    if (pos_ != text_.size()) Error("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Error(std::string_view what) const {
    Fail(std::string(what) + " at offset " + std::to_string(pos_));
  }

  // Skips only the four whitespace characters that JSON allows.
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  // substr shortens at the end of the text, so a cut-off word simply fails to match.
  bool Consume(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Anything that is not a container, string or literal goes to NumberValue, which reports "value
  // expected" when no digit follows.
  Json Value(int depth) {
    if (depth > kMaxDepth) Error("nesting too deep");
    SkipBlanks();
    if (pos_ >= text_.size()) Error("value expected");
    const char c = text_[pos_];
    if (c == '{') return ObjectValue(depth);
    if (c == '[') return ArrayValue(depth);
    if (c == '"') return Json::String(StringValue());
    if (Consume("true")) return Json::Boolean(true);
    if (Consume("false")) return Json::Boolean(false);
    if (Consume("null")) return Json();
    return NumberValue();
  }

  Json ObjectValue(int depth) {
    ++pos_;
    Json object = Json::Object();
    SkipBlanks();
    // An empty object is only accepted right after '{'; after a comma a name is required, so a
    // trailing comma fails with "member name expected".
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return object;
    }
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '"') Error("member name expected");
      std::string name = StringValue();
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != ':') Error("':' expected");
      ++pos_;
      // Add appends, so repeated names are all kept in order of appearance.
      object.Add(std::move(name), Value(depth + 1));
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return object;
      }
      Error("',' or '}' expected");
    }
  }

  Json ArrayValue(int depth) {
    ++pos_;
    Json array = Json::Array();
    SkipBlanks();
    // As with objects, a trailing comma is refused because Value finds ']' instead of a value.
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return array;
    }
    for (;;) {
      array.Items().push_back(Value(depth + 1));
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return array;
      }
      Error("',' or ']' expected");
    }
  }

  // Reads exactly four hex digits in either case, so "00e9" gives 0xE9.
  unsigned Hex4() {
    if (pos_ + 4 > text_.size()) Error("short \\u escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        Error("bad \\u escape");
    }
    return value;
  }

  // Callers pass at most 0x10FFFF; for example 0xE9 becomes C3 A9.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Copies one UTF-8 sequence, refusing malformed, overlong and surrogate forms.
  void CopyUtf8(std::string& out) {
    // Leads 0x80 to 0xC1 and 0xF5 to 0xFF are refused, since C0 and C1 could only start overlong
    // two-byte forms.
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    int length = 0;
    unsigned cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
      length = 3, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
      length = 4, cp = lead & 0x07;
    else
      Error("invalid UTF-8");
    if (pos_ + length > text_.size()) Error("invalid UTF-8");
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text_[pos_ + i]);
      if ((next & 0xC0) != 0x80) Error("invalid UTF-8");
      cp = (cp << 6) | (next & 0x3F);
    }
    // For example E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to
    // 0xD800, a surrogate; F4 90 80 80 decodes to 0x110000, past the last code point.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      Error("invalid UTF-8");
    // The checked bytes are copied as they were written, not re-encoded.
    out.append(text_.substr(pos_, length));
    pos_ += length;
  }

  std::string StringValue() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Error("unterminated string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Raw control bytes must be escaped inside a JSON string.
      if (static_cast<unsigned char>(c) < 0x20) Error("control character in string");
      if (static_cast<unsigned char>(c) >= 0x80) {
        CopyUtf8(out);
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) Error("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!Consume("\\u")) Error("unpaired surrogate");
            const unsigned low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Error("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Error("unpaired surrogate");
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          Error("bad escape");
      }
    }
  }

  // Accepts an optional minus, then a single 0 or a run of digits, an optional fraction and an
  // optional exponent; a leading '+' fails, and in "01" only the 0 is taken, so the caller then
  // fails on the 1.
  Json NumberValue() {
    const size_t start = pos_;
    auto digits = [&] {
      const size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0')
      ++pos_;
    else if (!digits())
      Error("value expected");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!digits()) Error("digits expected");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) Error("digits expected");
    }
    // The number keeps the text as written.
    Json number;
    // The text is stored verbatim and never converted, so 1.50 dumps as 1.50, large integers keep
    // every digit, and the range is not checked.
    number.kind_ = Json::Kind::Number;
    number.text_ = std::string(text_.substr(start, pos_ - start));
    return number;
  }

  // Only a view: the parsed text must stay alive while parsing, and the values built from it copy
  // what they keep.
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace internal

// Each factory starts from Json(), the value the parser returns for null, and sets only the field
// for its kind.
Json Json::Boolean(bool value) {
  Json json;
  json.kind_ = Kind::Boolean;
  json.bool_ = value;
  return json;
}

// Integers are stored as plain decimal text with no exponent.
Json Json::Number(int64_t value) {
  Json json;
  json.kind_ = Kind::Number;
  json.text_ = std::to_string(value);
  return json;
}

Json Json::Number(double value) {
  Json json;
  json.kind_ = Kind::Number;
  json.text_ = DoubleText(value);
  return json;
}

Json Json::String(std::string utf8) {
  Json json;
  json.kind_ = Kind::String;
  json.text_ = std::move(utf8);
  return json;
}

Json Json::Array(std::vector<Json> items) {
  Json json;
  json.kind_ = Kind::Array;
  json.items_ = std::move(items);
  return json;
}

Json Json::Object(Members members) {
  Json json;
  json.kind_ = Kind::Object;
  json.members_ = std::move(members);
  return json;
}

// Each accessor throws on a different kind rather than converting; NumberText returns the text,
// not a number.
bool Json::AsBool() const {
  if (kind_ != Kind::Boolean) Fail("boolean expected");
  return bool_;
}

const std::string& Json::NumberText() const {
  if (kind_ != Kind::Number) Fail("number expected");
  return text_;
}

const std::string& Json::AsString() const {
  if (kind_ != Kind::String) Fail("string expected");
  return text_;
}

const std::vector<Json>& Json::Items() const {
  if (kind_ != Kind::Array) Fail("array expected");
  return items_;
}

std::vector<Json>& Json::Items() {
  if (kind_ != Kind::Array) Fail("array expected");
  return items_;
}

const Json::Members& Json::ObjectMembers() const {
  if (kind_ != Kind::Object) Fail("object expected");
  return members_;
}

// Unlike the accessors, a non-object gives null rather than throwing; the search is linear and
// returns the first of any repeated names.
const Json* Json::Find(std::string_view name) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const auto& [key, value] : members_)
    if (key == name) return &value;
  return nullptr;
}

// The returned reference points into members_ and can be invalidated by the next Add.
Json& Json::Add(std::string name, Json value) {
  if (kind_ != Kind::Object) Fail("object expected");
  members_.emplace_back(std::move(name), std::move(value));
  return members_.back().second;
}

std::string Json::Dump() const {
  std::string out;
  DumpInto(*this, out);
  return out;
}

namespace {

// A scalar, or a container whose compact text plus the indent fits in 76 columns, goes on one
// line; at indent 4 a 72-byte array fits and a 73-byte one splits. The width does not count a key
// written before the value, and each level dumps its subtree again to measure it.
void PrettyInto(const Json& value, std::string& out, int indent) {
  const std::string compact = value.Dump();
  const bool container = value.Type() == Json::Kind::Array || value.Type() == Json::Kind::Object;
  if (!container || compact.size() + static_cast<size_t>(indent) <= 76) {
    out += compact;
    return;
  }
  const std::string inner(static_cast<size_t>(indent + 2), ' ');
  if (value.Type() == Json::Kind::Array) {
    out += "[\n";
    const auto& items = value.Items();
    for (size_t i = 0; i < items.size(); ++i) {
      out += inner;
      PrettyInto(items[i], out, indent + 2);
      out += i + 1 < items.size() ? ",\n" : "\n";
    }
    // The closing bracket goes at the parent's indent; an empty container always fits, so it stays
    // "[]".
    out += std::string(static_cast<size_t>(indent), ' ') + "]";
    return;
  }
  out += "{\n";
  const auto& members = value.ObjectMembers();
  for (size_t i = 0; i < members.size(); ++i) {
    out += inner;
    WriteString(out, members[i].first);
    out += ": ";
    PrettyInto(members[i].second, out, indent + 2);
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  out += std::string(static_cast<size_t>(indent), ' ') + "}";
}

}  // namespace

std::string Json::Pretty() const {
  std::string out;
  PrettyInto(*this, out, 0);
  return out;
}

Json Json::Parse(std::string_view text) { return internal::JsonParser(text).Document(); }

// Puts a comma before every value except the first in a container and one that follows a key.
void JsonWriter::BeforeValue() {
  if (needComma_) out_ += ',';
  needComma_ = true;
}

// needComma_ is cleared after '{' so the first key gets no comma.
JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  needComma_ = false;
  return *this;
}

// Nesting is not checked; needComma_ is set so the next sibling gets its comma.
JsonWriter& JsonWriter::EndObject() {
  out_ += '}';
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  needComma_ = false;
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_ += ']';
  needComma_ = true;
  return *this;
}

// Writes the comma, the name and the colon together; BeginObject, Key("a"), Number(1), Key("b"),
// Number(2), EndObject gives {"a":1,"b":2}.
JsonWriter& JsonWriter::Key(std::string_view name) {
  WriteString(out_, name, needComma_ ? ',' : '\0', ':');
  needComma_ = false;
  return *this;
}

// The comma is passed to WriteString instead of written by BeforeValue, so a short string goes in
// with one append.
JsonWriter& JsonWriter::String(std::string_view utf8) {
  WriteString(out_, utf8, needComma_ ? ',' : '\0');
  needComma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  // Converting first means a non-finite value throws before anything is written, leaving out_ and
  // needComma_ unchanged.
  const std::string text = DoubleText(value);
  BeforeValue();
  out_ += text;
  return *this;
}

JsonWriter& JsonWriter::Boolean(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

// Hands over the text and leaves out_ empty with needComma_ cleared, ready for a new document.
std::string JsonWriter::Take() {
  needComma_ = false;
  return std::exchange(out_, {});
}

}  // namespace suitedb
