/*
 * Dispatches automation calls by name. The free functions CallMethod, GetProperty and PutProperty
 * take the Dispatch out of a Variant and forward to it. AutoObject is a Dispatch built from a list
 * of registered methods and properties. It finds a member by ASCII case-insensitive name, checks
 * the argument count, and runs the member through Guarded, which sorts the member's errors into
 * kinds the caller can tell apart.
 */
#include "platform/core/Dispatch.h"

#include <algorithm>
#include <new>
#include <utility>

namespace platform {

namespace {

// Only 'A'–'Z' are folded, so "Run" matches "RUN", but bytes outside ASCII must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Throws EVariantError both when the Variant holds no dispatch and when the dispatch it holds is
// null.
Dispatch& ObjectOf(const Variant& object) {
  DispatchPtr dispatch;
  if (object.Type() == VarType::Dispatch) dispatch = object.AsDispatch();
  if (!dispatch) throw EVariantError("Variant is not an automation object");
  return *dispatch;
}

}  // namespace

Dispatch::~Dispatch() = default;
// The base class says every argument goes by reference; AutoObject overrides this for each member.
bool Dispatch::ArgumentsByReference(std::string_view) const { return true; }

Variant CallMethod(const Variant& object, std::string_view name, std::vector<Variant>& args) {
  return ObjectOf(object).Invoke(name, args);
}

// The rvalue overload hands its temporary vector to the lvalue overload, so the callee may write
// into the arguments, but those writes are then lost.
Variant CallMethod(const Variant& object, std::string_view name, std::vector<Variant>&& args) {
  return CallMethod(object, name, args);
}

Variant GetProperty(const Variant& object, std::string_view name) {
  return ObjectOf(object).GetProperty(name);
}

void PutProperty(const Variant& object, std::string_view name, const Variant& value) {
  ObjectOf(object).PutProperty(name, value);
}

// A member counts as a method when Call is set. Otherwise it is a property with a Get and an
// optional Put.
struct AutoObject::Member {
  std::string Name;
  int MinArgs = 0;
  int MaxArgs = 0;
  ArgumentPassing Passing = ArgumentPassing::ByReference;
  Method Call;  // set for a method
  Getter Get;   // set for a property
  Setter Put;   // set for a writable property
};

AutoObject::AutoObject(std::string className) : className_(std::move(className)) {}
AutoObject::~AutoObject() = default;

void AutoObject::AddMethod(std::string name, int minArgs, int maxArgs, Method method,
                           ArgumentPassing passing) {
  Member member;
  member.Name = std::move(name);
  member.MinArgs = minArgs;
  member.MaxArgs = maxArgs;
  member.Passing = passing;
  member.Call = std::move(method);
  // Find returns the first match, so a later member with the same name, ignoring case, is never
  // reached.
  members_.push_back(std::move(member));
}

void AutoObject::AddProperty(std::string name, Getter getter, Setter setter) {
  Member member;
  member.Name = std::move(name);
  member.Get = std::move(getter);
  member.Put = std::move(setter);
  members_.push_back(std::move(member));
}

bool AutoObject::ArgumentsByReference(std::string_view name) const {
  const Member* member = Find(name);
  // An unknown name counts as by reference, the same as the Dispatch default.
  return !member || member->Passing == ArgumentPassing::ByReference;
}

const AutoObject::Member* AutoObject::Find(std::string_view name) const {
  for (const Member& member : members_)
    if (SameName(member.Name, name)) return &member;
  return nullptr;
}

namespace {

// Runs a member. Errors of the call boundary itself pass unchanged; any other
// error is the member's own failure and leaves as EOleException, so that the
// caller can tell the three kinds apart. Running out of memory passes
// unchanged too: it is no failure of the member's own, and whoever hosts
// the object has to tell it apart (the runner replaces its host).
template <class F>
auto Guarded(const std::string& className, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const EOleError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const Exception& e) {
    throw EOleException(e.Message(), className);
  } catch (const std::exception& e) {
    throw EOleException(e.what(), className);
  } catch (...) {
    throw EOleException("Exception occurred", className);
  }
}

}  // namespace

Variant AutoObject::Invoke(std::string_view name, std::vector<Variant>& args) {
  const Member* member = Find(name);
  if (!member) throw EUnknownName(std::string(name));
  const int count = static_cast<int>(args.size());
  if (member->Call) {
    // For example, with MinArgs 1 and MaxArgs 2, a call with zero or three arguments is refused
    // before the method runs.
    if (count < member->MinArgs || count > member->MaxArgs)
      throw EBadArgument("Invalid number of parameters");
    return Guarded(className_, [&] { return member->Call(args); });
  }
  // A property reached through Invoke takes no arguments.
  if (count != 0) throw EBadArgument("Invalid number of parameters");
  return Guarded(className_, [&] { return member->Get(); });
}

Variant AutoObject::GetProperty(std::string_view name) {
  const Member* member = Find(name);
  if (!member) throw EUnknownName(std::string(name));
  if (member->Call) {
    // A method can be read as a property only when it needs no arguments; it then runs with an
    // empty vector.
    if (member->MinArgs > 0) throw EBadArgument("Invalid number of parameters");
    std::vector<Variant> none;
    return Guarded(className_, [&] { return member->Call(none); });
  }
  return Guarded(className_, [&] { return member->Get(); });
}

void AutoObject::PutProperty(std::string_view name, const Variant& value) {
  const Member* member = Find(name);
  if (!member) throw EUnknownName(std::string(name));
  // Methods, and properties registered without a setter, are read-only.
  if (!member->Put) throw EBadArgument("Member '" + member->Name + "' cannot be written");
  Guarded(className_, [&] { member->Put(value); });
}

}  // namespace platform
