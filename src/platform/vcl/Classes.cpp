/*
 * Keeps a tree of owned components, checks whether pointers to them still refer to live objects,
 * and implements string lists and item collections. Each TComponent is registered in
 * LiveComponents under a serial number from NextSerial. TComponentRef and Lives compare that
 * serial, so a new component made at a freed address is not mistaken for the old one. Destruction
 * unregisters the component and bumps g_componentsGone, which notification walks check before
 * trusting their snapshots. TStrings builds its helpers on a few virtual primitives (Get, Insert,
 * Delete, PutObject); TStringList backs them with platform::StringList and fires change events
 * that BeginUpdate/EndUpdate fold into one pair. Collection items add themselves to their
 * collection when constructed and remove themselves when destroyed.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/core/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

// The components not yet freed, each with the number it was made with.
std::unordered_map<const TComponent*, uint64_t>& LiveComponents() {
  // The map is a function-local static, so it is built on first use and is already there for
  // components constructed during static initialization.
  static std::unordered_map<const TComponent*, uint64_t> live;
  return live;
}

// Serials start at 1, so no component ever gets 0, which is the serial a TComponentRef keeps when
// it was made for a null or unregistered pointer.
uint64_t NextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

// How many components have been destroyed: a walk over components that
// sees this count unchanged knows that every one it started with lives.
uint64_t g_componentsGone = 0;

// An address found with a different serial means the old component was freed and another was made
// at the same place, so the answer is false.
bool Lives(const TComponent* component, uint64_t serial) {
  const auto found = LiveComponents().find(component);
  return found != LiveComponents().end() && found->second == serial;
}

// The first character must be an ASCII letter or underscore, and later ones may also be digits:
// "Button1" passes, while "1Button" and "my-btn" fail; SetName lets an empty name through before
// calling this.
bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(name[0])) return false;
  for (char c : name)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Always throws; for example index 5 gives "List index out of bounds (5)".
[[noreturn]] void ListIndexError(int index) {
  throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

namespace internal {

namespace {
// Maps the code address of each bound-method thunk to the TEvent type it was made for, and the
// mutex serializes recording and lookup.
struct EventCodes {
  std::mutex Lock;
  std::unordered_map<void*, const std::type_info*> Kinds;
};
EventCodes& RecordedEventCodes() {
  static EventCodes codes;
  return codes;
}
}  // namespace

void RecordEventCode(void* code, const std::type_info& event) {
  EventCodes& codes = RecordedEventCodes();
  std::lock_guard lock(codes.Lock);
  // emplace keeps the first kind recorded for a code, so recording the same code again changes
  // nothing.
  codes.Kinds.emplace(code, &event);
}

// Returns nullptr for a code that was never recorded, which TEvent::FromMethod treats as a handler
// of the wrong kind.
const std::type_info* EventCodeKind(void* code) {
  EventCodes& codes = RecordedEventCodes();
  std::lock_guard lock(codes.Lock);
  const auto found = codes.Kinds.find(code);
  return found == codes.Kinds.end() ? nullptr : found->second;
}

}  // namespace internal

bool IsLiveComponent(const TComponent* component) {
  // Checks only whether the address is registered, not the serial, so an address reused by a newer
  // component still reports true.
  return component && LiveComponents().count(component) > 0;
}

TComponentRef::TComponentRef(const TComponent* component) : component_(component) {
  // When the pointer is null or not registered, serial_ stays 0 and Get will always answer
  // nullptr.
  const auto found = component ? LiveComponents().find(component) : LiveComponents().end();
  if (found != LiveComponents().end()) serial_ = found->second;
}

TComponent* TComponentRef::Get() const {
  if (!component_) return nullptr;
  const auto found = LiveComponents().find(component_);
  // Both the address and the serial must match, so a component freed and then replaced at the same
  // address is reported as gone.
  if (found == LiveComponents().end() || found->second != serial_) return nullptr;
  return const_cast<TComponent*>(component_);
}

// --- TObject ---------------------------------------------------------------

TObject::~TObject() = default;

const TClassInfo* TObject::StaticClassInfo() {
  static const TClassInfo info("TObject", nullptr);
  return &info;
}

std::string TObject::ClassName() const { return ClassInfo()->Name(); }

const TClassInfo* TObject::ClassParent() const { return ClassInfo()->Parent(); }

bool TObject::InheritsFrom(std::string_view className) const {
  return ClassInfo()->InheritsFrom(className);
}

// Looks only in the published method table of the object's dynamic class information, as
// ClassInfo() is virtual.
void* TObject::MethodAddress(std::string_view name) const {
  const TMethodEntry* m = ClassInfo()->FindMethod(name);
  return m ? m->Code : nullptr;
}

std::string TObject::MethodName(void* code) const {
  const TMethodEntry* m = ClassInfo()->FindMethodByCode(code);
  return m ? m->Name : std::string();
}

// --- TPersistent -----------------------------------------------------------

const TClassInfo* TPersistent::StaticClassInfo() {
  static const TClassInfo info("TPersistent", TObject::StaticClassInfo());
  return &info;
}

void TPersistent::Assign(const TPersistent* source) {
  // The copy succeeds only when the source's AssignTo accepts this object; the base AssignTo
  // refuses. A null source gives "Cannot assign a nil to a X".
  if (source && source->AssignTo(this)) return;
  throw platform::EConvertError("Cannot assign a " +
                                (source ? source->ClassName() : std::string("nil")) + " to a " +
                                ClassName());
}

bool TPersistent::AssignTo(TPersistent*) const { return false; }

// --- TComponent ------------------------------------------------------------

const TClassInfo* TComponent::StaticClassInfo() {
  using P = PropBuilder<TComponent>;
  // Publishes Name and Tag through their getter/setter pairs, so a property write goes through
  // SetName and its checks.
  static const TClassInfo info(
      "TComponent", TPersistent::StaticClassInfo(),
      {
          P::String<&TComponent::Name, &TComponent::SetName>("Name", "TComponentName"),
          P::Integer<&TComponent::Tag, &TComponent::SetTag>("Tag"),
      });
  return &info;
}

TComponent::TComponent(TComponent* owner) : serial_(NextSerial()) {
  // The component is registered before it joins its owner, so the owner's opInsert walk already
  // sees it as live. A component created while its owner is loading starts out marked csLoading.
  LiveComponents()[this] = serial_;
  if (owner) {
    if (owner->Loading()) state_ |= csLoading;
    owner->InsertComponent(this);
  }
}

TComponent::~TComponent() {
  // A plain delete arrives here undisposed: disposal runs with fromDestructor true, so
  // BeforeDestruction is skipped, and virtual calls made from the destructor reach only
  // TComponent's own DoDispose.
  if (!disposed_) DisposeInternal(true);
  LiveComponents().erase(this);
  // Unregistering and bumping the count lets a running Notification walk know it must recheck its
  // snapshot.
  ++g_componentsGone;
}

TComponent* TComponent::Components(int index) const {
  // Throws EStringListError via ListIndexError; valid indexes run from 0 to ComponentCount()-1.
  if (index < 0 || index >= ComponentCount()) ListIndexError(index);
  return components_[index];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  // Linear search in the owner's list; -1 when there is no owner.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetName(const std::string& name) {
  // This comparison is case-sensitive, so "Btn" to "btn" goes on; ValidateRename then returns
  // early because SameText matches.
  if (name == name_) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("Component name \"" + name + "\" is not valid");
  // Validation runs before anything changes, so a throw leaves the name and the owner's index as
  // they were. The base ValidateRename returns at once for a null component.
  if (owner_)
    owner_->ValidateRename(this, name_, name);
  else
    ValidateRename(nullptr, name_, name);
  // The owner's entry must be removed while name_ still holds the old key, then added under the
  // new one.
  if (owner_) owner_->UnindexName(this);
  name_ = name;
  if (owner_) owner_->IndexName(this);
}

void TComponent::IndexName(TComponent* component) {
  // emplace does not overwrite, so if the key is taken the earlier component keeps the entry.
  if (!component->name_.empty()) byName_.emplace(platform::LowerCase(component->name_), component);
}

void TComponent::UnindexName(TComponent* component) {
  if (component->name_.empty()) return;
  const std::string key = platform::LowerCase(component->name_);
  auto it = byName_.find(key);
  // The entry is erased only when it maps to this component, so a sibling that shares the key
  // keeps its entry.
  if (it == byName_.end() || it->second != component) return;
  byName_.erase(it);
  // Names are unique among an owner's components; should another have the
  // same one all the same, it is found from now on.
  for (TComponent* c : components_)
    if (c != component && platform::SameText(c->name_, component->name_)) {
      byName_.emplace(key, c);
      break;
    }
}

void TComponent::ValidateRename(TComponent* component, const std::string& currentName,
                                const std::string& newName) {
  // Skips the check for a null component, an empty new name, or a change of case only; renaming
  // "Edit1" to "EDIT1" does no lookup.
  if (!component || newName.empty() || platform::SameText(currentName, newName)) return;
  TComponent* other = FindComponent(newName);
  if (other && other != component)
    throw EComponentError("A component named " + newName + " already exists");
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  // Keys are lower-cased on both indexing and lookup, which makes the search case-insensitive.
  const auto it = byName_.find(platform::LowerCase(name));
  return it == byName_.end() ? nullptr : it->second;
}

void TComponent::InsertComponent(TComponent* component) {
  // Inserting a component into its current owner does nothing; otherwise it first leaves its
  // previous owner.
  if (!component || component->owner_ == this) return;
  if (component->owner_) component->owner_->RemoveComponent(component);
  if (!component->name_.empty()) ValidateRename(component, "", component->name_);
  // The component is listed and indexed before owner_ is set, and before opInsert goes out, so the
  // notice walk includes the new component itself.
  components_.push_back(component);
  IndexName(component);
  component->owner_ = this;
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  // The notice goes out while the component is still listed, so it is told of its own removal too.
  // The base Notification also drops any free-notification link with it.
  Notification(component, opRemove);
  // The notice may have changed the list; search again.
  it = std::find(components_.begin(), components_.end(), component);
  if (it != components_.end()) {
    components_.erase(it);
    UnindexName(component);
  }
  // Cleared even when the notice already took it out of the list.
  component->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
  // Links both ways, so whichever side is disposed first can detach from the other; the find
  // checks keep each pointer listed once.
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  // std::erase removes every occurrence; a null component cleans only this side.
  std::erase(freeNotifies_, component);
  if (component) std::erase(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component) RemoveFreeNotification(component);
  if (components_.empty()) return;
  // Copy: a notice may free or add components, also one at the address of
  // one it freed. Each is looked up among the live ones only once some
  // component has been destroyed: a window's owner is told of each of its
  // hundreds of components as it is made, and tells all it has so far.
  std::vector<std::pair<TComponent*, uint64_t>> owned;
  owned.reserve(components_.size());
  for (TComponent* c : components_) owned.emplace_back(c, c->serial_);
  // While no component is destroyed during the walk, no map lookups happen: 300 owned components
  // and no frees cost zero Lives calls.
  const uint64_t gone = g_componentsGone;
  for (const auto& [c, serial] : owned) {
    if (g_componentsGone != gone && !Lives(c, serial)) continue;
    // Components already disposed receive no more notices.
    if (!c->disposed_) c->Notification(component, operation);
  }
}

void TComponent::SetComponentState(unsigned flags, bool on) {
  // flags is a bitmask: clearing csLoading touches only that bit.
  if (on)
    state_ |= flags;
  else
    state_ &= ~flags;
}

void TComponent::SetLoadingTree(bool on, std::vector<TComponent*>& out) {
  SetComponentState(csLoading, on);
  // Post-order: children are pushed before their owner, so out ends with the root and Loaded
  // reaches owners after what they own.
  for (TComponent* c : components_) c->SetLoadingTree(on, out);
  out.push_back(this);
}

void TComponent::BeginLoad() {
  std::vector<TComponent*> all;
  SetLoadingTree(true, all);
}

void TComponent::EndLoad() {
  std::vector<TComponent*> all;
  SetLoadingTree(false, all);
  // References are taken so that a Loaded handler that frees components makes the later entries
  // skip them instead of touching freed memory.
  const std::vector<TComponentRef> loaded(all.begin(), all.end());
  for (const TComponentRef& ref : loaded)
    if (TComponent* c = ref.Get()) c->Loaded();
}

void TComponent::Loaded() {}

void TComponent::AfterConstruction() {}

void TComponent::Free() {
  // Disposal sets disposed_, so the destructor that delete triggers does not dispose a second
  // time.
  Dispose();
  delete this;
}

void TComponent::Dispose() {
  if (disposed_) return;
  DisposeInternal(false);
}

void TComponent::DisposeInternal(bool fromDestructor) {
  // Set first, so a Dispose re-entered from BeforeDestruction or DoDispose returns at once.
  disposed_ = true;
  state_ |= csDestroying;
  if (!fromDestructor) BeforeDestruction();
  DoDispose();
}

void TComponent::DoDispose() {
  // Whoever asked to be told lets go of this component first.
  const std::vector<TComponentRef> notifies(freeNotifies_.begin(), freeNotifies_.end());
  for (const TComponentRef& ref : notifies) {
    TComponent* c = ref.Get();
    if (!c) continue;
    // Removing this from the listener's list first means its Notification sees no link left to
    // drop.
    std::erase(c->freeNotifies_, this);
    c->Notification(this, opRemove);
  }
  freeNotifies_.clear();
  // Owned components go last to first, as the platform destroys them.
  byName_.clear();
  while (!components_.empty()) {
    TComponent* c = components_.back();
    components_.pop_back();
    // The child is popped and its owner_ cleared before Free, so its own DoDispose does not call
    // back into this component's RemoveComponent.
    c->owner_ = nullptr;
    c->Free();
  }
  // Leaving the owner last sends opRemove to the owner's other components.
  if (owner_) owner_->RemoveComponent(this);
}

// --- TStrings --------------------------------------------------------------

const TClassInfo* TStrings::StaticClassInfo() {
  static const TClassInfo info("TStrings", TPersistent::StaticClassInfo());
  return &info;
}

void TStrings::CheckIndex(int index, int count) const {
  // Valid indexes run from 0 to count-1; count is passed in so each descendant can give its own.
  if (index < 0 || index >= count) ListIndexError(index);
}

void TStrings::Put(int index, const std::string& text) {
  // The default is delete-then-insert, carrying the old object over to the new string.
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, text, object);
}

// The base stores no objects: GetObject answers nullptr and PutObject ignores its argument, so
// such descendants drop the objects passed to AddObject.
TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const std::string& text) {
  int index = Count();
  Insert(index, text);
  return index;
}

int TStrings::AddObject(const std::string& text, TObject* object) {
  int index = Add(text);
  PutObject(index, object);
  return index;
}

void TStrings::InsertObject(int index, const std::string& text, TObject* object) {
  Insert(index, text);
  PutObject(index, object);
}

// The update bracket makes descendants react once for the whole batch instead of once per string.
void TStrings::AddStrings(const TStrings* strings) {
  if (!strings) return;
  BeginUpdate();
  for (int i = 0; i < strings->Count(); ++i) AddObject(strings->Get(i), strings->GetObject(i));
  EndUpdate();
}

void TStrings::Exchange(int a, int b) {
  // Both sides are read before any write; PutObject after each Put restores the object in case Put
  // replaced it.
  std::string ta = Get(a), tb = Get(b);
  TObject* oa = GetObject(a);
  TObject* ob = GetObject(b);
  BeginUpdate();
  Put(a, tb);
  PutObject(a, ob);
  Put(b, ta);
  PutObject(b, oa);
  EndUpdate();
}

void TStrings::Move(int from, int to) {
  if (from == to) return;
  // `to` is an index after the removal: for a,b,c, Move(0,2) deletes a, leaving b,c, then inserts
  // it at 2, giving b,c,a.
  std::string text = Get(from);
  TObject* object = GetObject(from);
  BeginUpdate();
  Delete(from);
  InsertObject(to, text, object);
  EndUpdate();
}

int TStrings::IndexOf(std::string_view text) const {
  for (int i = 0; i < Count(); ++i)
    if (platform::SameText(Get(i), text)) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string s = Get(i);
    // The name is the part before the first '='; lines without '=' never match. "Width=10" matches
    // "width".
    size_t eq = s.find('=');
    if (eq != std::string::npos && platform::SameText(std::string_view(s).substr(0, eq), name))
      return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

std::string TStrings::Names(int index) const {
  std::string s = Get(index);
  size_t eq = s.find('=');
  // Answers "" for a line with no '='.
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  if (i < 0) return {};
  std::string s = Get(i);
  // Only the first '=' splits: "a=b=c" has the value "b=c".
  return s.substr(s.find('=') + 1);
}

void TStrings::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  // An empty value deletes the entry: SetValue("Width", "") removes "Width=10". Otherwise the line
  // is replaced, or appended when absent.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i < 0)
    Add(line);
  else
    Put(i, line);
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Get(i);
    // Every string, the last included, gets a CR LF, so an empty list gives "".
    out += "\r\n";
  }
  return out;
}

void TStrings::SetText(std::string_view text) {
  platform::StringList parsed;
  parsed.SetText(text);
  BeginUpdate();
  Clear();
  // Add is virtual, so a descendant's rules (for example sorting and duplicates) apply to each
  // parsed line.
  for (int i = 0; i < parsed.Count(); ++i) Add(parsed[i]);
  EndUpdate();
}

std::string TStrings::CommaText() const {
  platform::StringList list;
  for (int i = 0; i < Count(); ++i) list.Add(Get(i));
  return list.CommaText();
}

void TStrings::SetCommaText(std::string_view text) {
  platform::StringList parsed;
  parsed.SetCommaText(text);
  BeginUpdate();
  Clear();
  for (int i = 0; i < parsed.Count(); ++i) Add(parsed[i]);
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // Only the 0-to-1 change calls SetUpdateState, so nested brackets notify once.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored rather than making the count negative.
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent* source) {
  if (auto* strings = dynamic_cast<const TStrings*>(source)) {
    // Assigning a list to itself does nothing; without this, Clear would empty the source before
    // copying.
    if (strings == this) return;
    BeginUpdate();
    Clear();
    AddStrings(strings);
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

// --- TStringList -----------------------------------------------------------

const TClassInfo* TStringList::StaticClassInfo() {
  static const TClassInfo info("TStringList", TStrings::StaticClassInfo());
  return &info;
}

void TStringList::Changing() {
  // Calls during an update bracket are silent; the bracket fires its own pair.
  if (!Updating()) OnChanging(this);
}

void TStringList::Changed() {
  if (Updating()) return;
  // The hook runs after OnChange, and neither runs inside a bracket.
  OnChange(this);
  if (hook_) hook_();
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    OnChanging(this);
  else
    Changed();
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count());
  return list_[index];
}

void TStringList::Put(int index, const std::string& text) {
  // Setting a string in place could break the sort order, so sorted lists refuse.
  if (Sorted()) throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(index, Count());
  Changing();
  list_.Set(index, text);
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index, Count());
  // Objects are held as intptr_t in the platform list and cast back on the way out.
  return reinterpret_cast<TObject*>(list_.Object(index));
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index, Count());
  Changing();
  list_.SetObject(index, reinterpret_cast<intptr_t>(object));
  Changed();
}

int TStringList::Add(const std::string& text) {
  // Duplicates are checked only for sorted lists: dupIgnore answers the existing index, dupError
  // throws, dupAccept falls through and adds.
  if (Sorted()) {
    int existing = IndexOf(text);
    if (existing >= 0) {
      if (duplicates_ == dupIgnore) return existing;
      if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
    }
  }
  Changing();
  int index = list_.Add(text);
  Changed();
  return index;
}

void TStringList::Insert(int index, const std::string& text) {
  if (Sorted()) throw EStringListError("Operation not allowed on sorted string list");
  // index == Count() is allowed and appends.
  if (index < 0 || index > Count()) ListIndexError(index);
  Changing();
  list_.Insert(index, text);
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  Changing();
  list_.Delete(index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list fires no events.
  if (Count() == 0) return;
  Changing();
  list_.Clear();
  Changed();
}

int TStringList::IndexOf(std::string_view text) const { return list_.IndexOf(text); }

void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  // Clears list_ directly, without TStringList::Clear's events; the bracket turns the whole load
  // into one OnChanging/OnChange pair.
  list_.Clear();
  platform::StringList parsed;
  parsed.SetText(text);
  for (int i = 0; i < parsed.Count(); ++i) Add(parsed[i]);
  EndUpdate();
}

void TStringList::SetSorted(bool sorted) {
  // Setting the current value fires no events.
  if (sorted == Sorted()) return;
  Changing();
  list_.SetSorted(sorted);
  Changed();
}

void TStringList::SetDuplicates(TDuplicates duplicates) {
  // Kept in duplicates_ as well, which Add reads.
  duplicates_ = duplicates;
  list_.SetDuplicates(duplicates == dupAccept  ? platform::StringList::Duplicates::Accept
                      : duplicates == dupError ? platform::StringList::Duplicates::Error
                                               : platform::StringList::Duplicates::Ignore);
}

void TStringList::Sort() {
  // Afterwards the list is left unsorted, so Insert and Put stay allowed; a list that is already
  // Sorted is left alone.
  if (Sorted()) return;
  Changing();
  list_.SetSorted(true);
  list_.SetSorted(false);
  Changed();
}

// --- TCollection -----------------------------------------------------------

const TClassInfo* TCollectionItem::StaticClassInfo() {
  using P = PropBuilder<TCollectionItem>;
  // Index is published with a getter only.
  static const TClassInfo info("TCollectionItem", TPersistent::StaticClassInfo(),
                               {P::Integer<&TCollectionItem::Index>("Index")});
  return &info;
}

TCollectionItem::TCollectionItem(TCollection* collection) : collection_(collection) {
  // AddItem sends no Update; whoever made the item calls Changed once it is ready.
  if (collection_) collection_->AddItem(this);
}

TCollectionItem::~TCollectionItem() {
  // The TCollection destructor nulls collection_ first, so in that case this does nothing.
  if (collection_) collection_->RemoveItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::Changed() {
  // A change inside the collection's update bracket is not reported here; EndUpdate sends one
  // Update(nullptr) instead.
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(this);
}

const TClassInfo* TCollection::StaticClassInfo() {
  static const TClassInfo info("TCollection", TPersistent::StaticClassInfo());
  return &info;
}

TCollection::~TCollection() {
  for (TCollectionItem* item : items_) {
    // The back pointer is cleared so the item's destructor does not erase from items_ while it is
    // being iterated.
    item->collection_ = nullptr;
    delete item;
  }
  items_.clear();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return items_[index];
}

void TCollection::AddItem(TCollectionItem* item) {
  // The item is not whole yet: whoever made it tells of it (Changed).
  items_.push_back(item);
}

void TCollection::Changed(TCollectionItem* item) {
  if (updateCount_ == 0) Update(item);
}

void TCollection::RemoveItem(TCollectionItem* item) {
  std::erase(items_, item);
  item->collection_ = nullptr;
  // nullptr tells Update that more than one item may have changed.
  if (updateCount_ == 0) Update(nullptr);
}

// Items throws on a bad index; the item's destructor takes it out of items_.
void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

void TCollection::EndUpdate() {
  // Unmatched calls are ignored; the outermost end sends a single Update(nullptr).
  if (updateCount_ > 0 && --updateCount_ == 0) Update(nullptr);
}

}  // namespace vcl
