// A component freed while Qt or the layer still holds its address (a menu's
// action, an event being delivered, the form's focus record, a modal loop),
// and another component made at that very address: what was meant for the
// freed one never reaches the new one.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"

namespace vcl {
namespace {

// A component of class T made in one place of memory, always the same: the
// one made after one is freed shares its address, as the allocator may
// arrange any time. One lives there at a time.
template <class T>
class TSameAddress : public T {
 public:
  using T::T;
  static void* operator new(size_t size) {
    if (size > sizeof slot_ || used_) throw std::bad_alloc();
    used_ = true;
    return slot_;
  }
  static void operator delete(void*) { used_ = false; }

 private:
  alignas(std::max_align_t) static inline unsigned char slot_[sizeof(T)];
  static inline bool used_ = false;
};

// Which component each event reached, by name.
struct Deliveries {
  std::vector<std::string> log;
  std::function<void(TObject*)> replace;  // run by the first component's handler

  void Clicked(TObject* sender) { log.push_back("click " + Name(sender)); }
  void Exited(TObject* sender) { log.push_back("exit " + Name(sender)); }
  void Replace(TObject* sender) { replace(sender); }
  void MouseUpReplace(TObject* sender, TMouseButton, TShiftState, int, int) { replace(sender); }
  static std::string Name(TObject* o) { return static_cast<TComponent*>(o)->Name(); }
};

class ReplacedComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = Create<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    form->Show();
  }
  void TearDown() override {
    if (IsLiveComponent(form)) form->Free();
  }

  TForm* form = nullptr;
  Deliveries got;
};

TEST_F(ReplacedComponentTest, AMenuActionOfAFreedItemDoesNotClickTheItemMadeInItsPlace) {
  auto* menu = Create<TPopupMenu>(form);
  auto* first = new TSameAddress<TMenuItem>(menu);
  first->SetName("first");
  first->SetCaption("First");
  menu->Items()->Add(first);
  TMenuItem* second = nullptr;
  // The item frees itself when clicked; the next item made takes its place.
  got.replace = [&](TObject* sender) {
    static_cast<TComponent*>(sender)->Free();
    second = new TSameAddress<TMenuItem>(menu);
    second->SetName("second");
    second->SetCaption("Second");
    second->OnClick = MakeEvent<&Deliveries::Clicked>(&got);
  };
  first->OnClick = MakeEvent<&Deliveries::Replace>(&got);
  emit menu->QtMenu()->aboutToShow();
  ASSERT_EQ(menu->QtMenu()->actions().size(), 1);
  QAction* old = menu->QtMenu()->actions().front();

  old->trigger();
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  old->trigger();
  EXPECT_TRUE(got.log.empty()) << "the freed item's action clicked " << got.log.front();

  // Once in the menu, the new item is clicked through its own action.
  menu->Items()->Add(second);
  emit menu->QtMenu()->aboutToShow();
  ASSERT_EQ(menu->QtMenu()->actions().size(), 1);
  menu->QtMenu()->actions().front()->trigger();
  EXPECT_EQ(got.log, (std::vector<std::string>{"click second"}));
}

TEST_F(ReplacedComponentTest, AReleaseThatFreedTheControlDoesNotClickTheControlMadeInItsPlace) {
  auto* first = new TSameAddress<TPanel>(form);
  first->SetName("first");
  first->SetParent(form);
  first->SetBounds(10, 10, 100, 50);
  TPanel* second = nullptr;
  auto makeSecond = [&] {
    second = new TSameAddress<TPanel>(form);
    second->SetName("second");
    second->SetParent(form);
    second->SetBounds(10, 10, 100, 50);
    second->OnClick = MakeEvent<&Deliveries::Clicked>(&got);
  };
  // The panel frees itself when the button goes up, before its click.
  got.replace = [&](TObject* sender) {
    static_cast<TComponent*>(sender)->Free();
    makeSecond();
  };
  first->OnMouseUp = MakeEvent<&Deliveries::MouseUpReplace>(&got);
  first->Perform(WM_LBUTTONDOWN, 0, MakeLParam(5, 5));
  first->Perform(WM_LBUTTONUP, 0, MakeLParam(5, 5));
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  EXPECT_TRUE(got.log.empty()) << "the freed panel's release clicked " << got.log.front();

  // Its own press and release click the new panel.
  second->Perform(WM_LBUTTONDOWN, 0, MakeLParam(5, 5));
  second->Perform(WM_LBUTTONUP, 0, MakeLParam(5, 5));
  EXPECT_EQ(got.log, (std::vector<std::string>{"click second"}));
}

TEST_F(ReplacedComponentTest, TheFocusWalkDoesNotExitAControlMadeWhereTheFocusedOneWas) {
  auto* first = new TSameAddress<TEdit>(form);
  first->SetName("first");
  first->SetParent(form);
  auto* other = new TEdit(form);
  other->SetName("other");
  other->SetParent(form);
  other->SetTop(40);
  first->SetFocus();
  ASSERT_EQ(form->ActiveControl(), first);

  // Taken out of its window while focused, and freed there: the form is
  // not told.
  first->SetParent(nullptr);
  first->Free();
  auto* second = new TSameAddress<TEdit>(form);
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  second->SetName("second");
  second->SetParent(form);
  second->OnExit = MakeEvent<&Deliveries::Exited>(&got);
  EXPECT_EQ(form->ActiveControl(), nullptr) << "the new control is taken for the focused one";

  other->SetFocus();
  EXPECT_EQ(form->ActiveControl(), other);
  EXPECT_TRUE(got.log.empty()) << "the focus walk ran " << got.log.front();

  // Entered and left in turn, the new control runs its own exit.
  second->SetFocus();
  other->SetFocus();
  EXPECT_EQ(got.log, (std::vector<std::string>{"exit second"}));
}

// A form that runs Step for the message kStep, from the modal loop.
class TStepForm : public TForm {
 public:
  using TForm::TForm;
  static constexpr UINT kStep = WM_USER + 20;
  static inline std::function<void(TStepForm*)> Step;
  void WndProc(TMessage& m) override {
    if (m.Msg == kStep) {
      Step(this);
      return;
    }
    TForm::WndProc(m);
  }
};

TEST_F(ReplacedComponentTest, AModalLoopWhoseFormWasFreedLeavesTheFormMadeInItsPlaceAlone) {
  auto* first = Create<TSameAddress<TStepForm>>(nullptr);
  TStepForm* second = nullptr;
  // The modal form frees itself from a message its loop delivers; the
  // next form made, shown with a result of its own, takes its place.
  TStepForm::Step = [&](TStepForm* self) {
    self->Free();
    second = Create<TSameAddress<TStepForm>>(nullptr);
    second->Show();
    second->SetModalResult(mrOk);
  };
  PostMessage(first, TStepForm::kStep, 0, 0);
  const int result = first->ShowModal();
  TStepForm::Step = nullptr;
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
  EXPECT_EQ(result, mrCancel) << "the loop answered the new form's result";
  EXPECT_TRUE(second->Visible()) << "the loop closed the new form";
  second->Free();
}

}  // namespace
}  // namespace vcl
