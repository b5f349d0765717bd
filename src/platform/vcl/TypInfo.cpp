/*
 * Reads and writes published properties of objects by name. Each call looks up a TPropInfo through
 * the object's TClassInfo chain, checks its kind and, for writes, that a setter exists, then calls
 * the matching getter or setter std::function. TClassInfo builds a lower-case name index at
 * construction by copying its parent's index, so a parent's information must exist before its
 * children's and outlive them. Sets and enumerations are converted to and from text here, and a
 * process-wide registry of integer identifiers is shared by SetPropValue, IdentToInt and
 * IntToIdent. Failures raise EPropertyError.
 */
#include "platform/vcl/TypInfo.h"

#include <map>
#include <unordered_set>

#include "platform/core/SysUtils.h"

namespace vcl {

namespace {

[[noreturn]] void Unknown(std::string_view name) {
  throw EPropertyError("Property " + std::string(name) + " does not exist");
}

// GetPropInfo answers nullptr for a null object, an empty name and an unknown name alike, so all
// three end up here as "does not exist".
const TPropInfo& Find(const TObject* object, std::string_view name) {
  const TPropInfo* p = GetPropInfo(object, name);
  if (!p) Unknown(name);
  return *p;
}

[[noreturn]] void WrongKind(const TPropInfo& p) {
  throw EPropertyError("Invalid property type: " + p.TypeName);
}

[[noreturn]] void ReadOnly(const TPropInfo& p) {
  throw EPropertyError("Property " + p.Name + " is read-only");
}

// Sets count as ordinal, so GetOrdProp and SetOrdProp work on their raw bit mask; float, string,
// class and method kinds do not.
bool IsOrdinal(TTypeKind k) {
  return k == TTypeKind::tkInteger || k == TTypeKind::tkChar || k == TTypeKind::tkEnumeration ||
         k == TTypeKind::tkSet;
}

// A function-local static exists on first use whatever the order of static initialisation across
// files; std::less<> lets find take a string_view without building a std::string.
std::map<std::string, std::vector<std::pair<std::string, int64_t>>, std::less<>>& Idents() {
  static std::map<std::string, std::vector<std::pair<std::string, int64_t>>, std::less<>> idents;
  return idents;
}

// Bit i names element i; bits beyond the element names or past bit 63 are dropped. Example: names
// {fsBold, fsItalic, fsUnderline} and value 5 (bits 0 and 2) give "[fsBold,fsUnderline]". A null
// Enum gives "" or "[]".
std::string SetToText(const TPropInfo& p, int64_t value, bool brackets) {
  std::string out;
  for (size_t i = 0; p.Enum && i < p.Enum->Names.size() && i < 64; ++i) {
    if (value & (int64_t{1} << i)) {
      if (!out.empty()) out += ",";
      out += p.Enum->Names[i];
    }
  }
  return brackets ? "[" + out + "]" : out;
}

// Strips at most one leading '[' and one trailing ']', splits on commas and trims each item. Empty
// items are skipped, so "", "[]" and "a,,b" are accepted. Names match without regard to case.
// Example: "[fsBold, fsUnderline]" gives 1 | 4 = 5.
int64_t TextToSet(const TPropInfo& p, std::string_view text) {
  std::string t = platform::Trim(text);
  if (!t.empty() && t.front() == '[') t.erase(0, 1);
  if (!t.empty() && t.back() == ']') t.pop_back();
  int64_t value = 0;
  size_t start = 0;
  while (start <= t.size()) {
    size_t comma = t.find(',', start);
    // When no comma is left, the length passed is npos, so substr takes the rest of the text.
    std::string item =
        platform::Trim(t.substr(start, comma == std::string::npos ? comma : comma - start));
    if (!item.empty()) {
      int v = p.Enum ? p.Enum->ValueOf(item) : -1;
      if (v < 0) throw EPropertyError("Invalid property element: " + item);
      value |= int64_t{1} << v;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return value;
}

}  // namespace

// GetPropValue and SetPropValue recognise Booleans by the address of this object. Another
// TEnumInfo holding the same names is handled as a plain enumeration.
const TEnumInfo BooleanInfo{"Boolean", {"False", "True"}};

// Linear and case-insensitive; with duplicate names the lower value wins.
int TEnumInfo::ValueOf(std::string_view name) const {
  for (size_t i = 0; i < Names.size(); ++i)
    if (platform::SameText(Names[i], name)) return static_cast<int>(i);
  return -1;
}

std::string TEnumInfo::NameOf(int64_t value) const {
  if (value < 0 || value >= static_cast<int64_t>(Names.size())) return {};
  return Names[static_cast<size_t>(value)];
}

// Integer, char, enumeration and set kinds all store through SetOrd, so the default branch covers
// them.
bool TPropInfo::Writable() const {
  switch (Kind) {
    case TTypeKind::tkString:
      return static_cast<bool>(SetStr);
    case TTypeKind::tkFloat:
      return static_cast<bool>(SetFloat);
    case TTypeKind::tkClass:
      return static_cast<bool>(SetObject);
    case TTypeKind::tkMethod:
      return static_cast<bool>(SetMethod);
    default:
      return static_cast<bool>(SetOrd);
  }
}

// --- TClassInfo ------------------------------------------------------------

TClassInfo::TClassInfo(std::string name, const TClassInfo* parent,
                       std::vector<TPropInfo> properties, std::vector<TMethodEntry> methods)
    : name_(std::move(name)),
      parent_(parent),
      properties_(std::move(properties)),
      methods_(std::move(methods)) {
  // A class's own property hides its ancestors' of the same name; among its
  // own, the first counts.
  if (parent_) byName_ = parent_->byName_;
  // emplace keeps the first entry for a repeated name within this class. Assigning into the copied
  // map then replaces the ancestors' entries. The stored pointers point into properties_ (and the
  // parents' vectors), which are never resized after this point.
  std::unordered_map<std::string, const TPropInfo*> own;
  for (const TPropInfo& p : properties_) own.emplace(platform::LowerCase(p.Name), &p);
  for (auto& [key, p] : own) byName_[key] = p;
}

// Lowercases the name on each lookup, then finds it in the hash map, with no walk up the chain.
const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
  const auto it = byName_.find(platform::LowerCase(name));
  return it == byName_.end() ? nullptr : it->second;
}

// Walks from this class up to the root, so a descendant's entry of the same name is found before
// an ancestor's.
const TMethodEntry* TClassInfo::FindMethod(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TMethodEntry& m : c->methods_)
      if (platform::SameText(m.Name, name)) return &m;
  return nullptr;
}

// A null code returns nullptr at once, so an unassigned handler never matches an entry whose Code
// is null.
const TMethodEntry* TClassInfo::FindMethodByCode(void* code) const {
  if (!code) return nullptr;
  for (const TClassInfo* c = this; c; c = c->parent_)
    for (const TMethodEntry& m : c->methods_)
      if (m.Code == code) return &m;
  return nullptr;
}

// The chain is reversed so the root class is listed first. Example: if TControl publishes Text and
// TComboBox publishes it again, Text keeps TControl's position but points to TComboBox's
// TPropInfo. The scan of out makes this quadratic in the property count.
std::vector<const TPropInfo*> TClassInfo::Properties() const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = this; c; c = c->parent_) chain.insert(chain.begin(), c);
  std::vector<const TPropInfo*> out;
  for (const TClassInfo* c : chain) {
    for (const TPropInfo& p : c->properties_) {
      bool replaced = false;
      for (auto& existing : out) {
        if (platform::SameText(existing->Name, p.Name)) {
          existing = &p;  // the descendant's version at the ancestor's place
          replaced = true;
          break;
        }
      }
      if (!replaced) out.push_back(&p);
    }
  }
  return out;
}

// Includes the class itself and compares names without regard to case.
bool TClassInfo::InheritsFrom(std::string_view name) const {
  for (const TClassInfo* c = this; c; c = c->parent_)
    if (platform::SameText(c->name_, name)) return true;
  return false;
}

// --- Access by name --------------------------------------------------------

const TPropInfo* GetPropInfo(const TObject* object, std::string_view name) {
  if (!object || name.empty()) return nullptr;
  return object->ClassInfo()->FindProperty(name);
}

// An empty kinds list always yields nullptr.
const TPropInfo* GetPropInfo(const TObject* object, std::string_view name,
                             std::initializer_list<TTypeKind> kinds) {
  const TPropInfo* p = GetPropInfo(object, name);
  if (!p) return nullptr;
  for (TTypeKind k : kinds)
    if (p->Kind == k) return p;
  return nullptr;
}

bool IsPublishedProp(const TObject* object, std::string_view name) {
  return GetPropInfo(object, name) != nullptr;
}

// Unlike IsPublishedProp, raises for an unknown name.
TTypeKind PropType(const TObject* object, std::string_view name) { return Find(object, name).Kind; }

std::string GetStrProp(TObject* object, std::string_view name) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkString) WrongKind(p);
  return p.GetStr(object);
}

// The kind is checked before the setter, so a wrong-kind request reports the wrong type even when
// the property is also read-only.
void SetStrProp(TObject* object, std::string_view name, const std::string& value) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkString) WrongKind(p);
  if (!p.SetStr) ReadOnly(p);
  p.SetStr(object, value);
}

int64_t GetOrdProp(TObject* object, std::string_view name) {
  const TPropInfo& p = Find(object, name);
  if (!IsOrdinal(p.Kind)) WrongKind(p);
  return p.GetOrd(object);
}

void SetOrdProp(TObject* object, std::string_view name, int64_t value) {
  const TPropInfo& p = Find(object, name);
  if (!IsOrdinal(p.Kind)) WrongKind(p);
  if (!p.SetOrd) ReadOnly(p);
  p.SetOrd(object, value);
}

std::string GetEnumProp(TObject* object, std::string_view name) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkEnumeration) WrongKind(p);
  // A stored value outside the names yields "" through NameOf rather than raising.
  return p.Enum->NameOf(p.GetOrd(object));
}

void SetEnumProp(TObject* object, std::string_view name, std::string_view value) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkEnumeration) WrongKind(p);
  if (!p.SetOrd) ReadOnly(p);
  // The name is trimmed before lookup, but the error message quotes the value as given.
  int v = p.Enum->ValueOf(platform::Trim(value));
  if (v < 0) throw EPropertyError("Invalid property value: " + std::string(value));
  p.SetOrd(object, v);
}

std::string GetSetProp(TObject* object, std::string_view name, bool brackets) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkSet) WrongKind(p);
  return SetToText(p, p.GetOrd(object), brackets);
}

void SetSetProp(TObject* object, std::string_view name, std::string_view value) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkSet) WrongKind(p);
  if (!p.SetOrd) ReadOnly(p);
  p.SetOrd(object, TextToSet(p, value));
}

double GetFloatProp(TObject* object, std::string_view name) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkFloat) WrongKind(p);
  return p.GetFloat(object);
}

void SetFloatProp(TObject* object, std::string_view name, double value) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkFloat) WrongKind(p);
  if (!p.SetFloat) ReadOnly(p);
  p.SetFloat(object, value);
}

TObject* GetObjectProp(TObject* object, std::string_view name) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkClass) WrongKind(p);
  return p.GetObject(object);
}

void SetObjectProp(TObject* object, std::string_view name, TObject* value) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkClass) WrongKind(p);
  if (!p.SetObject) ReadOnly(p);
  p.SetObject(object, value);
}

TMethod GetMethodProp(TObject* object, std::string_view name) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkMethod) WrongKind(p);
  return p.GetMethod(object);
}

void SetMethodProp(TObject* object, std::string_view name, const TMethod& value) {
  const TPropInfo& p = Find(object, name);
  if (p.Kind != TTypeKind::tkMethod) WrongKind(p);
  if (!p.SetMethod) ReadOnly(p);
  // A handler bound for another event type would be called with the wrong
  // arguments: refuse it.
  const std::type_info* known = value.Code ? internal::EventCodeKind(value.Code) : nullptr;
  // The check runs only when the code's event type is known and the property records one. A null
  // code, which clears the handler, is always accepted.
  if (known && p.EventType && *known != *p.EventType)
    throw EPropertyError("Method of another type for property " + p.Name);
  p.SetMethod(object, value);
}

platform::Variant GetPropValue(TObject* object, std::string_view name) {
  const TPropInfo& p = Find(object, name);
  switch (p.Kind) {
    case TTypeKind::tkString:
      return platform::Variant(p.GetStr(object));
    case TTypeKind::tkInteger:
    case TTypeKind::tkChar: {
      // A Variant has no 64-bit integer: a value beyond 32 bits comes as a
      // number with its value, never cut to its low bits.
      const int64_t value = p.GetOrd(object);
      // Example: -2147483648 stays an int32, while 1 << 40 reads as the double 1099511627776.0.
      if (value >= INT32_MIN && value <= INT32_MAX)
        return platform::Variant(static_cast<int32_t>(value));
      return platform::Variant(static_cast<double>(value));
    }
    case TTypeKind::tkEnumeration:
      if (p.Enum == &BooleanInfo) return platform::Variant(p.GetOrd(object) != 0);
      return platform::Variant(p.Enum->NameOf(p.GetOrd(object)));
    case TTypeKind::tkSet:
      return platform::Variant(SetToText(p, p.GetOrd(object), true));
    case TTypeKind::tkFloat:
      return platform::Variant(p.GetFloat(object));
    default:
      // Class and method properties have no Variant form and raise. WrongKind never returns, so
      // nothing follows the switch.
      WrongKind(p);
  }
}

void SetPropValue(TObject* object, std::string_view name, const platform::Variant& value) {
  const TPropInfo& p = Find(object, name);
  // Writability is checked before the kind, so a read-only class or method property reports
  // read-only rather than a wrong type.
  if (!p.Writable()) ReadOnly(p);
  switch (p.Kind) {
    case TTypeKind::tkString:
      p.SetStr(object, platform::VarToStr(value));
      return;
    case TTypeKind::tkInteger: {
      // Text is first tried as an identifier registered for the property's type (such as "clRed"
      // for TColor). Otherwise it goes through AsInteger, which decides what non-numeric text
      // does.
      if (value.IsString()) {
        int64_t v = 0;
        if (IdentToInt(p.TypeName, platform::Trim(value.AsString()), v)) {
          p.SetOrd(object, v);
          return;
        }
      }
      p.SetOrd(object, value.AsInteger());
      return;
    }
    case TTypeKind::tkChar: {
      if (value.IsString()) {
        std::string s = value.AsString();
        // Takes the first byte only, with an empty string giving 0. The cast through unsigned char
        // keeps bytes above 127 as 128 to 255 rather than negative.
        p.SetOrd(object, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
      } else {
        p.SetOrd(object, value.AsInteger());
      }
      return;
    }
    case TTypeKind::tkEnumeration: {
      if (p.Enum == &BooleanInfo) {
        p.SetOrd(object, value.AsBoolean() ? 1 : 0);
        return;
      }
      if (value.IsString()) {
        std::string s = platform::Trim(value.AsString());
        int v = p.Enum->ValueOf(s);
        // A value name is tried first, then number text. The number is not checked against the
        // names' range.
        if (v < 0) {
          auto n = platform::TryStrToInt(s);
          if (!n) throw EPropertyError("Invalid property value: " + s);
          v = *n;
        }
        p.SetOrd(object, v);
        return;
      }
      p.SetOrd(object, value.AsInteger());
      return;
    }
    // A string is parsed as set text; any other Variant is taken as the raw bit mask.
    case TTypeKind::tkSet:
      if (value.IsString())
        p.SetOrd(object, TextToSet(p, value.AsString()));
      else
        p.SetOrd(object, value.AsInteger());
      return;
    case TTypeKind::tkFloat:
      p.SetFloat(object, value.AsDouble());
      return;
    default:
      WrongKind(p);
  }
}

void RegisterIntegerIdents(const std::string& typeName,
                           std::vector<std::pair<std::string, int64_t>> idents) {
  // Registering a type again replaces its whole list.
  Idents()[typeName] = std::move(idents);
}

// Case-insensitive, and the first match wins. On failure, value is left untouched.
bool IdentToInt(std::string_view typeName, std::string_view ident, int64_t& value) {
  auto it = Idents().find(typeName);
  if (it == Idents().end()) return false;
  for (auto& [name, v] : it->second)
    if (platform::SameText(name, ident)) {
      value = v;
      return true;
    }
  return false;
}

// When several identifiers share a value, the first registered wins. On failure, ident is left
// untouched.
bool IntToIdent(std::string_view typeName, int64_t value, std::string& ident) {
  auto it = Idents().find(typeName);
  if (it == Idents().end()) return false;
  for (auto& [name, v] : it->second)
    if (v == value) {
      ident = name;
      return true;
    }
  return false;
}

}  // namespace vcl
