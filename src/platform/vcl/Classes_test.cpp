/*
 * Tests the component framework's ownership, naming, disposal, event-binding and string-list rules
 * by building small owner trees and forms and checking what they report afterwards. TRecordingForm
 * owns one edit and records what its OnDestroy, click and enter handlers see. TListener logs each
 * insert notice it hears and can run one action from inside that notice. Heap-made forms are
 * released with Free at the end of each test, and plain owners live on the stack so they free what
 * they own when the test returns.
 */
#include "platform/vcl/Classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {
namespace {

// A form that records what its handlers saw.
class TRecordingForm : public TForm {
  // Pairs with the TRecordingForm::StaticClassInfo definition below, which publishes Clicked and
  // Entered so they can be found by name.
  VCL_CLASS_INFO()
 public:
  // The edit is both owned and parented by the form, so the form owns one component, and OnDestroy
  // is bound to FormDestroy on this very object.
  explicit TRecordingForm(TComponent* owner) : TForm(owner) {
    edit = new TEdit(this);
    edit->SetName("edName");
    edit->SetParent(this);
    OnDestroy = MakeEvent<&TRecordingForm::FormDestroy>(this);
  }
  void FormDestroy(TObject*) {
    // The whole form is still there while OnDestroy runs.
    componentsAtDestroy = ComponentCount();
    // Looking up "EDNAME" finds "edName" because FindComponent ignores case, as the first test
    // checks.
    editNameAtDestroy = FindComponent("EDNAME") ? FindComponent("EDNAME")->Name() : "";
    // destroyLog stays null unless a test sets it; the number of entries counts how often
    // OnDestroy ran.
    if (destroyLog) destroyLog->push_back("destroy");
  }
  void Clicked(TObject* sender) { clicks.push_back(sender); }
  void Entered(TObject* sender) { entered.push_back(sender); }

  TEdit* edit;
  // -1 shows that OnDestroy has not run yet.
  int componentsAtDestroy = -1;
  std::string editNameAtDestroy;
  std::vector<std::string>* destroyLog = nullptr;
  std::vector<TObject*> clicks;
  std::vector<TObject*> entered;
};

// Adds no properties of its own ({}), only the two published methods on top of TForm's class info;
// MethodAddress, MethodName and SetMethodProp by name in the tests below go through this table.
const TClassInfo* TRecordingForm::StaticClassInfo() {
  using P = PropBuilder<TRecordingForm>;
  static const TClassInfo info("TRecordingForm", TForm::StaticClassInfo(), {},
                               {P::PublishedMethod<&TRecordingForm::Clicked>("Clicked"),
                                P::PublishedMethod<&TRecordingForm::Entered>("Entered")});
  return &info;
}

TEST(Ownership, FindComponentIgnoresCaseAndNamesAreUniquePerOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("btnOk");
  auto* b = new TComponent(&owner);
  b->SetName("btnCancel");
  EXPECT_EQ(owner.FindComponent("BTNOK"), a);
  EXPECT_EQ(owner.FindComponent("btncancel"), b);
  EXPECT_EQ(owner.FindComponent("btnHelp"), nullptr);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  // "BtnOK" differs from a's "btnOk" only in case, so it counts as taken; the refused rename
  // leaves b's old name in place.
  EXPECT_THROW(b->SetName("BtnOK"), EComponentError);
  EXPECT_EQ(b->Name(), "btnCancel");
  // A name that starts with a digit is refused as well.
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  // Another owner may use the same name.
  TComponent other(nullptr);
  auto* c = new TComponent(&other);
  EXPECT_NO_THROW(c->SetName("btnOk"));
  // ComponentIndex follows the order of insertion into the owner: a was made first, b second.
  EXPECT_EQ(a->ComponentIndex(), 0);
  EXPECT_EQ(b->ComponentIndex(), 1);
}

// After each change, FindComponent answers by the names components have
// now and by the owner they have now.
TEST(Ownership, FindComponentFollowsRenamesRemovalsAndMoves) {
  // Each case changes a fresh owner holding a ("btnOk") and b ("btnCancel"), then looks a name up
  // in the owner and, if given, in the other owner.
  struct Case {
    const char* what;
    void (*change)(TComponent& owner, TComponent& other, TComponent* a, TComponent* b);
    const char* findInOwner;  // a name and whom the owner finds by it
    int expectOwner;          // 0: nobody, 1: a, 2: b
    const char* findInOther;
    int expectOther;
  };
  const Case cases[] = {
      {"a renamed", [](auto&, auto&, auto* a, auto*) { a->SetName("btnYes"); }, "btnOk", 0, "", 0},
      {"a renamed, found by its new name",
       [](auto&, auto&, auto* a, auto*) { a->SetName("btnYes"); }, "BTNYES", 1, "", 0},
      {"a's name taken by b once a let it go",
       [](auto&, auto&, auto* a, auto* b) {
         // The order matters: b can take "btnOk" only after a has let it go, otherwise SetName
         // would throw as in the first test.
         a->SetName("btnYes");
         b->SetName("btnOk");
       },
       "btnok", 2, "", 0},
      {"a's name cleared", [](auto&, auto&, auto* a, auto*) { a->SetName(""); }, "btnOk", 0, "", 0},
      {"a freed", [](auto&, auto&, auto* a, auto*) { a->Free(); }, "btnOk", 0, "", 0},
      {"a moved to another owner",
       [](auto& owner, auto& other, auto* a, auto*) {
         // Moving is done in two steps, leaving one owner before joining the other.
         owner.RemoveComponent(a);
         other.InsertComponent(a);
       },
       "btnOk", 0, "BtnOk", 1},
      {"b taken by another owner directly",
       [](auto&, auto& other, auto*, auto* b) { other.InsertComponent(b); }, "btnCancel", 0,
       "btnCancel", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TComponent owner(nullptr), other(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("btnOk");
    auto* b = new TComponent(&owner);
    b->SetName("btnCancel");
    // Every case starts from newly made owners, so no case sees what an earlier one changed.
    c.change(owner, other, a, b);
    // Index 0 holds nullptr, so an expected value of 0 means the lookup must find nothing.
    TComponent* const expected[] = {nullptr, a, b};
    EXPECT_EQ(owner.FindComponent(c.findInOwner), expected[c.expectOwner]);
    // Cases whose findInOther begins with a NUL character skip the check on the other owner.
    if (*c.findInOther) {
      EXPECT_EQ(other.FindComponent(c.findInOther), expected[c.expectOther]);
    }
  }
}

// Freeing a frees inner, which a owns, and takes a off its owner's list.
TEST(Ownership, OwnerFreesWhatItOwnsAndFreedComponentsLeaveTheirOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* inner = new TComponent(a);
  EXPECT_TRUE(IsLiveComponent(inner));
  a->Free();
  EXPECT_FALSE(IsLiveComponent(inner));
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Ownership, OwnerAndParentAreSeparateTrees) {
  auto* form = Create<TForm>(nullptr);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  auto* edit = new TEdit(form);  // owned by the form, shown inside the panel
  edit->SetName("ed01");
  edit->SetParent(panel);
  EXPECT_EQ(edit->Owner(), form);
  EXPECT_EQ(edit->Parent(), panel);
  EXPECT_EQ(panel->ControlCount(), 1);
  // The form owns both the panel and the edit, although the edit's parent is the panel.
  EXPECT_EQ(form->ComponentCount(), 2);
  // Freeing the panel frees the controls inside it; they leave their owner.
  panel->Free();
  EXPECT_FALSE(IsLiveComponent(edit));
  // The edit was freed through its parent, not its owner, yet it still left the form's component
  // list and name lookup.
  EXPECT_EQ(form->ComponentCount(), 0);
  EXPECT_EQ(form->FindComponent("ed01"), nullptr);
  form->Free();
}

TEST(Disposal, OnDestroyRunsOnAWholeFormAndDisposingTwiceIsHarmless) {
  std::vector<std::string> log;
  auto* form = Create<TRecordingForm>(nullptr);
  form->destroyLog = &log;
  TEdit* edit = form->edit;
  form->Dispose();
  // One component and a findable edit name show that OnDestroy ran before the form freed its
  // children.
  EXPECT_EQ(form->componentsAtDestroy, 1);
  EXPECT_EQ(form->editNameAtDestroy, "edName");
  EXPECT_FALSE(IsLiveComponent(edit));
  form->Dispose();  // nothing more happens
  EXPECT_EQ(log.size(), 1u);
  // Calls after disposal do nothing and do not crash.
  form->SetCaption("x");
  form->Show();
  EXPECT_FALSE(form->Visible());
  form->Perform(WM_CLOSE, 0, 0);
  EXPECT_FALSE(form->HandleAllocated());
  // Free after Dispose does not run OnDestroy again: the log still holds a single entry.
  form->Free();
  EXPECT_EQ(log.size(), 1u);
}

TEST(Disposal, NoHandlerRunsWhileAFocusedControlGoesAway) {
  auto* form = Create<TRecordingForm>(nullptr);
  form->Show();
  int exits = 0;
  // The handler object lives on the stack until the end of the test, after the form and its edit
  // are freed.
  struct Counter {
    int* n;
    void Exit(TObject*) { ++*n; }
  } counter{&exits};
  form->edit->OnExit = MakeEvent<&Counter::Exit>(&counter);
  form->edit->SetFocus();
  EXPECT_EQ(form->ActiveControl(), form->edit);
  form->Free();
  // No OnExit call means the focused edit was torn down without the focus-leaving handler firing.
  EXPECT_EQ(exits, 0);
}

TEST(Disposal, FreeNotificationClearsReferencesToAFreedControl) {
  auto* form = Create<TForm>(nullptr);
  auto* label = new TLabel(form);
  label->SetParent(form);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  label->SetFocusControl(edit);
  EXPECT_EQ(label->FocusControl(), edit);
  edit->Free();
  // The label asked for free notice of its focus control, so freeing the edit clears the label's
  // reference.
  EXPECT_EQ(label->FocusControl(), nullptr);
  form->Free();
}

// A component that records the notices it gets, and on the first insert
// it hears of runs an action (freeing or making components).
class TListener : public TComponent {
 public:
  // log_ is held by reference, so the log must outlive the listener; in the test below the log is
  // declared before the owner and so is destroyed after it.
  TListener(TComponent* owner, std::vector<std::string>& log, std::string name)
      : TComponent(owner), log_(log), name_(std::move(name)) {}
  std::function<void()> OnInsert;

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    // The base class runs first so its own bookkeeping for the notice is done before the log
    // entry.
    TComponent::Notification(component, operation);
    if (operation != opInsert) return;
    log_.push_back(name_);
    // std::exchange empties OnInsert before running it, so the action runs once even when it makes
    // another component and a nested insert notice reaches this listener.
    if (auto action = std::exchange(OnInsert, nullptr)) action();
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// Traces which of an owner's components hear an insert notice when the first listener's handler
// frees or makes components mid-broadcast.
TEST(Ownership, AnOwnerTellsOfANewComponentOnlyThoseOfItsComponentsThatStillLive) {
  // Listeners a, b, c are made in turn; then one more component, whose
  // notice reaches them in order while a's action runs first.
  struct Case {
    const char* what;
    std::function<void(TComponent& owner, TListener* b, TListener* c,
                       std::vector<std::string>& log)>
        action;
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {"nothing done", nullptr, {"a", "b", "c"}},
      {"b freed", [](TComponent&, TListener* b, TListener*, auto&) { b->Free(); }, {"a", "c"}},
      {"b and c freed",
       [](TComponent&, TListener* b, TListener* c, auto&) {
         b->Free();
         c->Free();
       },
       {"a"}},
      // d, made where b was (as it may be), is told of nothing: it is still
      // being made when its own notice goes round, and the first notice
      // began before it.
      {"b freed and another made",
       [](TComponent& owner, TListener* b, TListener*, auto& log) {
         // Traced: the outer notice reaches a ("a"), whose action frees b and makes d; d's own
         // notice then reaches a ("a", action already spent) and c ("c"); the outer notice resumes
         // at c ("c"), skipping the freed b.
         b->Free();
         new TListener(&owner, log, "d");
       },
       {"a", "a", "c", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* a = new TListener(&owner, log, "a");
    auto* b = new TListener(&owner, log, "b");
    auto* third = new TListener(&owner, log, "c");
    // Making b and c sent insert notices to the listeners already there, so the log is cleared
    // before the measured insert.
    log.clear();
    if (c.action) a->OnInsert = [&] { c.action(owner, b, third, log); };
    // This component's insert notice is the one the log records.
    new TComponent(&owner);
    EXPECT_EQ(log, c.heard);
  }
}

TEST(Events, BoundMethodsCompareByMethodAndObject) {
  auto* a = Create<TRecordingForm>(nullptr);
  auto* b = Create<TRecordingForm>(nullptr);
  TNotifyEvent e1 = MakeEvent<&TRecordingForm::Clicked>(a);
  TNotifyEvent e2 = MakeEvent<&TRecordingForm::Clicked>(a);
  TNotifyEvent e3 = MakeEvent<&TRecordingForm::Clicked>(b);
  TNotifyEvent e4 = MakeEvent<&TRecordingForm::Entered>(a);
  EXPECT_EQ(e1, e2);
  EXPECT_NE(e1, e3);
  EXPECT_NE(e1, e4);
  // The code half is the same for one method bound to two objects and differs between two methods.
  EXPECT_EQ(e1.Method().Code, e3.Method().Code);
  EXPECT_NE(e1.Method().Code, e4.Method().Code);
  TNotifyEvent none;
  EXPECT_FALSE(none.Assigned());
  none(a);  // calling an unassigned event does nothing
  a->Free();
  b->Free();
}

TEST(Events, AHandlerSavedAsCodeAndDataIntoAStringListIsPutBack) {
  auto* form = Create<TRecordingForm>(nullptr);
  auto* button = new TButton(form);
  button->SetName("btnOk");
  button->OnClick = MakeEvent<&TRecordingForm::Clicked>(form);

  TStringList saved;
  TMethod m = GetMethodProp(button, "OnClick");
  // The code and data pointers are stored in the object slots of two string-list entries and read
  // back by name below.
  saved.AddObject("btnOk.OnClick.Code", static_cast<TObject*>(m.Code));
  saved.AddObject("btnOk.OnClick.Data", static_cast<TObject*>(m.Data));
  // An empty TMethod unbinds the handler, so this click reaches nobody.
  SetMethodProp(button, "OnClick", TMethod{});
  button->Click();
  EXPECT_TRUE(form->clicks.empty());

  TMethod back{saved.Objects(saved.IndexOf("btnOk.OnClick.Code")),
               saved.Objects(saved.IndexOf("btnOk.OnClick.Data"))};
  SetMethodProp(button, "OnClick", back);
  button->Click();
  ASSERT_EQ(form->clicks.size(), 1u);
  EXPECT_EQ(form->clicks[0], button);
  // Put back from its two halves, the event equals a freshly bound one, since events compare by
  // method and object.
  EXPECT_EQ(button->OnClick, MakeEvent<&TRecordingForm::Clicked>(form));
  form->Free();
}

TEST(Events, PublishedMethodsAreFoundByName) {
  auto* form = Create<TRecordingForm>(nullptr);
  // Lookup by published name ignores case.
  void* code = form->MethodAddress("CLICKED");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code, MakeEvent<&TRecordingForm::Clicked>(form).Method().Code);
  EXPECT_EQ(form->MethodAddress("NoSuchMethod"), nullptr);
  // MethodName gives back the spelling the name was registered under.
  EXPECT_EQ(form->MethodName(code), "Clicked");
  // A published method bound by name works as a handler.
  SetMethodProp(form->edit, "OnEnter", TMethod{form->MethodAddress("Entered"), form});
  form->edit->OnEnter(form->edit);
  ASSERT_EQ(form->entered.size(), 1u);
  // A method of another event type is refused.
  struct KeyTarget {
    void Key(TObject*, Word&, TShiftState) {}
  } target;
  TKeyEvent key = MakeEvent<&KeyTarget::Key>(&target);
  (void)key;
  // Clicked's code is a notify handler, so binding it to the key event property throws
  // EPropertyError.
  EXPECT_THROW(SetMethodProp(form->edit, "OnKeyDown", TMethod{code, form}), EPropertyError);
  form->Free();
}

TEST(StringLists, ChangeEventsRunOncePerUpdateBracket) {
  TStringList list;
  int changes = 0;
  struct Counter {
    int* n;
    void Changed(TObject*) { ++*n; }
  } counter{&changes};
  list.OnChange = MakeEvent<&Counter::Changed>(&counter);
  list.Add("a");
  // An Add outside an update bracket raises OnChange once.
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Delete(0);
  list.EndUpdate();
  // Three changes inside BeginUpdate and EndUpdate raise a single OnChange at the end: the count
  // goes from 1 to 2.
  EXPECT_EQ(changes, 2);
  // Text ends every line with CR LF, the last one included.
  EXPECT_EQ(list.Text(), "b\r\nc\r\n");
  list.SetText("x=1\r\ny=2");
  // SetText is one change however many lines it adds.
  EXPECT_EQ(changes, 3);
  // Values matches the name part before "=" regardless of case, so "Y" finds "y=2".
  EXPECT_EQ(list.Values("Y"), "2");
  EXPECT_EQ(list.IndexOfName("x"), 0);
  // Reading past the end throws EStringListError.
  EXPECT_THROW(list.Get(5), EStringListError);
}

TEST(StringLists, SortedListsKeepOrderAndRefuseInsert) {
  TStringList list;
  list.SetSorted(true);
  list.Add("pear");
  list.Add("Apple");
  list.Add("mango");
  // The sorted list orders without regard to case: "Apple" comes before "mango" and "pear".
  EXPECT_EQ(list.CommaText(), "Apple,mango,pear");
  // Adding "apple" to a list that holds "Apple" adds nothing and returns the index of the entry
  // already there.
  EXPECT_EQ(list.Add("apple"), 0);  // duplicates ignored by default
  EXPECT_EQ(list.Count(), 3);
  // Inserting at a chosen position would break the order of a sorted list, so it throws.
  EXPECT_THROW(list.Insert(0, "z"), EStringListError);
}

}  // namespace
}  // namespace vcl
