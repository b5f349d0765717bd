/*
 * Tests for the lookup button that binds to a control. They cover its defaults, how it places
 * itself as a square to the right of its bound control, and the rule that refuses a second button
 * for the same edit among the components the button's parent owns. They also check that a click
 * runs OnClick first, then focuses the edit and sends a lookup request to the window that owns it.
 * Each test builds its controls through the ControlsTest fixture, which records messages, shown
 * dialogs and the lookups its form receives.
 */
#include "controls/F2Button.h"

#include <gtest/gtest.h>

#include "controls/test/ControlsFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"

namespace {

using controls_test::ControlsTest;
using controls_test::SenderLog;
using F2Button::TF2Button;

class F2ButtonTest : public ControlsTest {
 protected:
  // The edit is owned through the fixture's Add and placed at once, so each test can state the
  // bounds its expected button position is derived from.
  vcl::TEdit* Edit(int left, int top, int width, int height, const std::string& name = "") {
    auto* ed = Add<vcl::TEdit>(name);
    ed->SetBounds(left, top, width, height);
    return ed;
  }
};

// A fresh button is unbound, so F2Control is null until SetF2Control is called.
TEST_F(F2ButtonTest, ANewButtonIsAFlatMagnifierThatAlignsItself) {
  auto* b = Add<TF2Button>();
  EXPECT_TRUE(b->Flat());
  EXPECT_EQ(b->GlyphIndex(), 8);
  EXPECT_TRUE(b->AutoAlign());
  EXPECT_EQ(b->Gap(), 2);
  EXPECT_EQ(b->F2Control(), nullptr);
}

struct AlignCase {
  int left, top, width, height, gap;
  vcl::TRect expected;
};

// Side = height and left = left + width + gap. For the first case, 40 + 100 + 2 = 142, 142 + 21 =
// 163, and 30 + 21 = 51. For the second, 10 + 85 + 0 = 95 and 95 + 24 = 119. For the third, 0 + 60
// + 7 = 67 and 67 + 18 = 85.
TEST_F(F2ButtonTest, BindingMakesASquareBesideTheControl) {
  const AlignCase cases[] = {
      {40, 30, 100, 21, 2, {142, 30, 163, 51}},  // 21 high, gap 2: 21 x 21 at the right edge + 2
      {10, 5, 85, 24, 0, {95, 5, 119, 29}},
      {0, 100, 60, 18, 7, {67, 100, 85, 118}},
  };
  for (const AlignCase& c : cases) {
    // The gaps of the cases all differ, so the gap alone tells a failing case apart.
    SCOPED_TRACE(c.gap);
    auto* ed = Edit(c.left, c.top, c.width, c.height);
    auto* b = Add<TF2Button>();
    // The gap is set before binding, so the placement done on binding already uses it.
    b->SetGap(c.gap);
    b->SetF2Control(ed);
    EXPECT_EQ(b->BoundsRect(), c.expected);
  }
}

// The button moves to 40 + 100 + 6 = 146. With AutoAlign off, neither a new gap nor a moved edit
// moves it. Turning AutoAlign back on realigns it with the current gap 2 and edit left 0, giving 0
// + 100 + 2 = 102.
TEST_F(F2ButtonTest, GapAndAutoAlignRealignOnlyWhileAutoAlignIsSet) {
  auto* ed = Edit(40, 30, 100, 21);
  auto* b = Add<TF2Button>();
  b->SetF2Control(ed);
  b->SetGap(6);
  EXPECT_EQ(b->Left(), 146);
  b->SetAutoAlign(false);
  b->SetGap(2);
  EXPECT_EQ(b->Left(), 146);
  ed->SetLeft(0);  // the button does not follow at run time
  EXPECT_EQ(b->Left(), 146);
  b->SetAutoAlign(true);
  EXPECT_EQ(b->Left(), 102);

  // A button with AutoAlign off keeps its own bounds when bound: 1, 2, 23, 23 is the rectangle 1,
  // 2, 24, 25.
  auto* loose = Add<TF2Button>();
  loose->SetAutoAlign(false);
  loose->SetBounds(1, 2, 23, 23);
  loose->SetF2Control(ed);
  EXPECT_EQ(loose->BoundsRect(), (vcl::TRect{1, 2, 24, 25}));
}

// The refused binding leaves the second button on its previous edit and shows one error dialog.
// Once the first button lets go, the same call succeeds without a further message.
TEST_F(F2ButtonTest, ASecondButtonForTheSameEditIsRefusedWithAMessage) {
  auto* ed = Edit(0, 0, 100, 21);
  auto* other = Edit(0, 40, 100, 21);
  auto* first = Add<TF2Button>();
  first->SetF2Control(ed);
  auto* second = Add<TF2Button>();
  second->SetF2Control(other);
  second->SetF2Control(ed);
  EXPECT_EQ(Messages(), std::vector<std::string>{"不能同时有两个 F2Button 指到同一个 Edit."});
  EXPECT_EQ(vcl::ShownDialogs()[0].DialogType, vcl::mtError);
  EXPECT_EQ(second->F2Control(), other);
  // Unbinding the first frees the edit for another button.
  first->SetF2Control(nullptr);
  second->SetF2Control(ed);
  EXPECT_EQ(second->F2Control(), ed);
  EXPECT_EQ(Messages().size(), 1u);
}

// Buttons a and b are both owned by the panel, so b is refused and stays unbound. Button c is
// added through the fixture rather than owned by the panel, so it may bind the same edit and no
// second message appears.
TEST_F(F2ButtonTest, TheRuleLooksAtTheComponentsTheButtonsParentOwns) {
  // A panel that owns its buttons: the rule applies among them.
  auto* pnl = Add<vcl::TPanel>("pnl");
  auto* ed = Edit(0, 0, 100, 21);
  auto* a = new TF2Button(pnl);
  a->SetParent(pnl);
  a->SetF2Control(ed);
  auto* b = new TF2Button(pnl);
  b->SetParent(pnl);
  b->SetF2Control(ed);
  EXPECT_EQ(b->F2Control(), nullptr);
  EXPECT_EQ(Messages().size(), 1u);
  // A button parented elsewhere does not see them.
  auto* c = Add<TF2Button>();
  c->SetF2Control(ed);
  EXPECT_EQ(c->F2Control(), ed);
  EXPECT_EQ(Messages().size(), 1u);
}

// The probe records how many lookups the form had received when OnClick ran. Focus is put on
// another edit first, so the later focus check shows the click moved it.
TEST_F(F2ButtonTest, AClickFocusesTheEditAndSendsTheLookupRequestToItsWindow) {
  auto* ed = Edit(0, 0, 100, 21, "edPrintDate");
  auto* elsewhere = Edit(0, 40, 100, 21);
  auto* b = Add<TF2Button>();
  b->SetF2Control(ed);
  // 99 can only stay if OnClick never ran, which would fail the check below.
  size_t lookupsAtClick = 99;
  struct Probe {
    controls_test::TLookupForm* form;
    size_t* seen;
    void Click(vcl::TObject*) { *seen = form->Lookups.size(); }
  } probe{form, &lookupsAtClick};
  b->OnClick = vcl::MakeEvent<&Probe::Click>(&probe);
  elsewhere->SetFocus();
  vcl::SimulateClick(b);
  EXPECT_EQ(lookupsAtClick, 0u);  // OnClick runs first
  ASSERT_EQ(form->Lookups.size(), 1u);
  EXPECT_EQ(form->Lookups[0], ed);
  EXPECT_TRUE(form->FocusedAtLookup[0]);
  EXPECT_EQ(form->ActiveControl(), ed);
}

struct ClickCase {
  const char* what;
  bool enabled;
  bool visible;
};

// For a disabled or hidden edit, the button's own OnClick still fires once, but no lookup is sent
// and the focus is not moved to the edit.
TEST_F(F2ButtonTest, NoRequestForAnEditThatIsDisabledOrCannotTakeTheFocus) {
  const ClickCase cases[] = {{"disabled", false, true}, {"hidden", true, false}};
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture's form is shared by both cases, so its lookups are cleared before each.
    form->Lookups.clear();
    auto* ed = Edit(0, 0, 100, 21);
    ed->SetEnabled(c.enabled);
    ed->SetVisible(c.visible);
    auto* b = Add<TF2Button>();
    SenderLog clicks;
    b->OnClick = clicks.Event();
    b->SetF2Control(ed);
    b->Click();
    EXPECT_EQ(clicks.senders.size(), 1u);
    EXPECT_TRUE(form->Lookups.empty());
    EXPECT_NE(form->ActiveControl(), ed);
  }
}

// Freeing the bound edit clears the binding, and a later click then sends nothing.
TEST_F(F2ButtonTest, AFreedEditUnbindsItself) {
  auto* ed = Edit(0, 0, 100, 21);
  auto* b = Add<TF2Button>();
  b->SetF2Control(ed);
  ed->Free();
  EXPECT_EQ(b->F2Control(), nullptr);
  b->Click();
  EXPECT_TRUE(form->Lookups.empty());
}

// LookupWindow prefers the edit's owner (the panel here) and otherwise uses the form the edit sits
// on. A null control gives null, and SendLookupRequest delivers to that window.
TEST_F(F2ButtonTest, TheRequestGoesToTheEditsOwnerOrElseItsForm) {
  auto* pnl = Add<vcl::TPanel>("pnl");
  auto* ownedByPanel = new vcl::TEdit(pnl);
  ownedByPanel->SetParent(pnl);
  auto* ownerless = new vcl::TEdit(nullptr);
  ownerless->SetParent(form);
  auto* onForm = Edit(0, 0, 10, 10);
  EXPECT_EQ(F2Button::LookupWindow(onForm), form);
  EXPECT_EQ(F2Button::LookupWindow(ownedByPanel), pnl);
  EXPECT_EQ(F2Button::LookupWindow(ownerless), form);
  EXPECT_EQ(F2Button::LookupWindow(nullptr), nullptr);
  F2Button::SendLookupRequest(ownerless);
  EXPECT_EQ(form->Lookups, std::vector<vcl::TControl*>{ownerless});
}

}  // namespace
