/*
 * Tests of radio groups and of how aligned controls share a parent, built on a form fixture. The
 * radio group tests cover its item index, how its buttons are laid out in columns, and how keys
 * pressed on a button reach the group. The align tests cover how controls with Align split a
 * client area, how controls on the same side stack, how a splitter drag resizes its neighbour, and
 * how panel borders and bevels shrink the area. Each test makes controls with the fixture's Add
 * and drives them through setters, simulated clicks and keys, or direct mouse calls. It then
 * checks the resulting bounds, states and the fixture's event log.
 */
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Simulate.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <map>
#include <string>
#include <vector>

#include "platform/vcl/test/Fixture.h"

namespace vcl {
namespace {

using test::FormFixture;

class RadioGroupTest : public FormFixture {};

// The text is split at each CRLF into three items, one button each; a new group has no item
// chosen, so its index is -1.
TEST_F(RadioGroupTest, ItemIndexChecksItsButtonAndClicksAsOnThePlatform) {
  auto* group = Add<TRadioGroup>("rdoQueue");
  // Recorder logs the sender's name for each OnClick, so the number of log entries is the number
  // of clicks.
  group->OnClick = Recorder();
  group->Items()->SetText("立即\r\n排程\r\n定时");
  ASSERT_EQ(group->ButtonCount(), 3);
  EXPECT_EQ(group->ItemIndex(), -1);
  group->SetItemIndex(1);
  EXPECT_TRUE(group->Buttons(1)->Checked());
  // Setting the index it already has makes no second click.
  EXPECT_EQ(log.Count(), 1u);  // code changes click too
  group->SetItemIndex(1);
  EXPECT_EQ(log.Count(), 1u);
  group->SetItemIndex(9);  // clamped to the last item
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_FALSE(group->Buttons(1)->Checked());
  SimulateClick(group->Buttons(0));
  EXPECT_EQ(group->ItemIndex(), 0);
  // Three clicks in all: setting index 1, the clamped change to 2, and the simulated click on
  // button 0.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"rdoQueue", "rdoQueue", "rdoQueue"}));
  // New items keep the index and click nothing.
  group->Items()->Add("每周");
  EXPECT_EQ(group->ItemIndex(), 0);
  EXPECT_TRUE(group->Buttons(0)->Checked());
  EXPECT_EQ(log.Count(), 3u);
  // A negative index is not clamped to 0; any one of them clears the choice to -1.
  group->SetItemIndex(-5);
  EXPECT_EQ(group->ItemIndex(), -1);
}

TEST_F(RadioGroupTest, ButtonsAreArrangedInColumns) {
  auto* group = Add<TRadioGroup>();
  group->SetBounds(0, 0, 210, 85);
  group->SetColumns(2);
  group->Items()->SetText("a\r\nb\r\nc");
  int textHeight = QFontMetrics(group->Font()->ToQFont()).height();
  // The height below the caption text, less 5 pixels, is shared by the two rows that three items
  // in two columns need. For a 16-pixel text height that is (85 - 16 - 5) / 2 = 32 per button, and
  // the first row starts at 17.
  int buttonHeight = (85 - textHeight - 5) / 2;
  int top = textHeight + 1 + ((85 - textHeight - 5) % 2) / 2;
  struct Place {
    int left, top;
  };
  // Items fill the first column top to bottom before the second, so "c" starts column two at 8 +
  // 100.
  const Place expected[] = {{8, top}, {8, top + buttonHeight}, {8 + 100, top}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(group->Buttons(i)->Left(), expected[i].left);
    EXPECT_EQ(group->Buttons(i)->Top(), expected[i].top);
    EXPECT_EQ(group->Buttons(i)->Width(), 100);
    EXPECT_EQ(group->Buttons(i)->Height(), buttonHeight);
  }
}

TEST_F(RadioGroupTest, KeysOnAButtonReachTheGroup) {
  auto* group = Add<TRadioGroup>("rdo");
  group->Items()->SetText("a\r\nb");
  group->SetItemIndex(0);
  std::vector<Word> keys;
  struct Rec {
    std::vector<Word>* keys;
    void Key(TObject* sender, Word& key, TShiftState) {
      keys->push_back(key);
      EXPECT_EQ(dynamic_cast<TRadioGroup*>(sender) != nullptr, true);
    }
  } rec{&keys};
  // The handler checks that the group, not the focused button, is the sender.
  group->OnKeyDown = MakeEvent<&Rec::Key>(&rec);
  // The key is routed from the focused control, so the button needs the focus first.
  group->Buttons(0)->SetFocus();
  SimulateKey(group->Buttons(0), VK_F2);
  EXPECT_EQ(keys, (std::vector<Word>{VK_F2}));
}

class AlignTest : public FormFixture {};

TEST_F(AlignTest, AlignedControlsShareTheClientAreaInTheirOrder) {
  form->SetBounds(0, 0, 509, 355);
  auto* left = Add<TPanel>("pnlCondition");
  left->SetWidth(151);
  left->SetAlign(alLeft);
  auto* bottom = Add<TPanel>("Panel1");
  bottom->SetHeight(43);
  bottom->SetAlign(alBottom);
  auto* splitter = Add<TSplitter>("Splitter1");
  splitter->SetLeft(200);
  auto* client = Add<TPanel>("pgOption");
  client->SetAlign(alClient);
  int cw = form->ClientWidth(), ch = form->ClientHeight();
  // The bottom panel spans the full client width, and the left panel stops 43 pixels above the
  // bottom: the bottom panel is placed first.
  EXPECT_EQ(bottom->BoundsRect(), (TRect{0, ch - 43, cw, ch}));
  EXPECT_EQ(left->BoundsRect(), (TRect{0, 0, 151, ch - 43}));
  // Although it was moved to x 200, the 3-pixel splitter ends up against the left panel's right
  // edge.
  EXPECT_EQ(splitter->BoundsRect(), (TRect{151, 0, 154, ch - 43}));
  EXPECT_EQ(client->BoundsRect(), (TRect{154, 0, cw, ch - 43}));
  // The splitter drags the panel it sits against.
  EXPECT_EQ(splitter->ResizeControl(), left);
  // A left drag from x 1 to x 21 widens the left panel by 20, from 151 to 171, and pushes the
  // client panel to 174.
  splitter->MouseDown(mbLeft, 0, 1, 10);
  splitter->MouseMove(ssLeft, 21, 10);
  splitter->MouseUp(mbLeft, 0, 21, 10);
  EXPECT_EQ(left->Width(), 171);
  EXPECT_EQ(client->Left(), 174);
  // Resizing the window lays them out again.
  form->SetBounds(0, 0, 609, 455);
  EXPECT_EQ(client->Width(), form->ClientWidth() - 174);
  EXPECT_EQ(bottom->Top(), form->ClientHeight() - 43);
}

// How a control comes onto the 200 x 100 panel, or moves on it.
enum class Join {
  // Alignment is suspended with DisableAlign and resumed once for the whole run of loading steps.
  Loading,      // bounds and Align set while the panel's alignment is off, as a window loads
  AlignFirst,   // bounds and Align, then the parent: no control is the one being aligned
  ParentFirst,  // the parent, then bounds and Align: this control is being aligned
  MoveTo,       // an aligned control gets new bounds: it is being aligned
};

// One step of a case: how the control joins, the name it is stored under, its Align and the bounds
// passed to SetBounds.
struct AlignStep {
  Join join;
  const char* name;
  TAlign align;
  int left, top, width, height;
};

struct AlignCase {
  const char* what;
  std::vector<AlignStep> steps;
  // Each name's bounds once every step is done.
  std::vector<std::pair<const char*, TRect>> expected;
};

// In the first case the top controls sort by position: a at 0, b at 30, c at 50, so their heights
// 20, 15 and 10 stack at 0-20, 20-35 and 35-45. The bottom ones stack from the bottom edge with
// the lowest outermost: e fills 90-100 and d fills 65-90. The left and right ones sort the same
// way, and k fills what is left, 50-160 by 45-65.
TEST_F(AlignTest, SameSideControlsStackByPositionAndTheOneBeingAlignedWinsATie) {
  const AlignCase cases[] = {
      {"loaded in mixed order: the positions decide, not the creation order",
       {{Join::Loading, "c", alTop, 0, 50, 10, 10},
        {Join::Loading, "a", alTop, 0, 0, 10, 20},
        {Join::Loading, "k", alClient, 0, 0, 10, 10},
        {Join::Loading, "b", alTop, 0, 30, 10, 15},
        {Join::Loading, "e", alBottom, 0, 90, 10, 10},
        {Join::Loading, "f", alLeft, 40, 0, 30, 10},
        {Join::Loading, "d", alBottom, 0, 60, 10, 25},
        {Join::Loading, "h", alRight, 150, 0, 20, 10},
        {Join::Loading, "g", alLeft, 10, 0, 20, 10},
        {Join::Loading, "i", alRight, 180, 0, 20, 10}},
       {{"a", {0, 0, 200, 20}},
        {"b", {0, 20, 200, 35}},
        {"c", {0, 35, 200, 45}},
        {"e", {0, 90, 200, 100}},
        {"d", {0, 65, 200, 90}},
        {"g", {0, 45, 20, 65}},
        {"f", {20, 45, 50, 65}},
        {"i", {180, 45, 200, 65}},
        {"h", {160, 45, 180, 65}},
        {"k", {50, 45, 160, 65}}}},
      {"equal places and no control being aligned: the order in the parent",
       {{Join::AlignFirst, "label", alTop, 0, 0, 10, 21},
        {Join::AlignFirst, "bar", alTop, 0, 0, 10, 29},
        {Join::AlignFirst, "left1", alLeft, 0, 0, 30, 10},
        {Join::AlignFirst, "left2", alLeft, 0, 0, 20, 10}},
       {{"label", {0, 0, 200, 21}},
        {"bar", {0, 21, 200, 50}},
        {"left1", {0, 50, 30, 100}},
        {"left2", {30, 50, 50, 100}}}},
      {"equal places: the control being aligned goes first",
       {{Join::ParentFirst, "label", alTop, 0, 0, 10, 21},
        {Join::ParentFirst, "bar", alTop, 0, 0, 10, 29},
        {Join::ParentFirst, "bottom1", alBottom, 0, 0, 10, 10},
        {Join::ParentFirst, "bottom2", alBottom, 0, 80, 10, 20}},
       {{"bar", {0, 0, 200, 29}},
        {"label", {0, 29, 200, 50}},
        {"bottom2", {0, 80, 200, 100}},
        {"bottom1", {0, 70, 200, 80}}}},
      {"a control moved onto another's place takes it",
       {{Join::AlignFirst, "a", alTop, 0, 0, 10, 20},
        {Join::AlignFirst, "b", alTop, 0, 20, 10, 15},
        {Join::AlignFirst, "c", alTop, 0, 35, 10, 10},
        {Join::AlignFirst, "left1", alLeft, 0, 0, 30, 10},
        {Join::AlignFirst, "left2", alLeft, 0, 0, 20, 10},
        {Join::MoveTo, "c", alTop, 0, 20, 200, 10},
        {Join::MoveTo, "left2", alLeft, 0, 45, 20, 55}},
       {{"a", {0, 0, 200, 20}},
        {"c", {0, 20, 200, 30}},
        {"b", {0, 30, 200, 45}},
        {"left2", {0, 45, 20, 100}},
        {"left1", {20, 45, 50, 100}}}},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* panel = Add<TPanel>();
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(0, 0, 200, 100);
    ASSERT_EQ(panel->ClientRect(), (TRect{0, 0, 200, 100}));
    std::map<std::string, TControl*> made;
    bool loading = false;
    for (const AlignStep& s : c.steps) {
      // Alignment is turned off when a run of Loading steps begins and on again when it ends, so
      // the loaded controls are aligned together once.
      if ((s.join == Join::Loading) != loading) {
        loading ? panel->EnableAlign() : panel->DisableAlign();
        loading = !loading;
      }
      // A reference into the map, so a new control is stored under its name and a MoveTo step
      // finds the one made earlier.
      TControl*& control = made[s.name];
      if (s.join == Join::MoveTo) {
        ASSERT_NE(control, nullptr) << s.name;
        control->SetBounds(s.left, s.top, s.width, s.height);
        continue;
      }
      control = new TPanel(form);
      // A ParentFirst control sets its bounds and Align while it is already on the panel, so it is
      // the control being aligned.
      if (s.join != Join::AlignFirst) control->SetParent(panel);
      control->SetBounds(s.left, s.top, s.width, s.height);
      control->SetAlign(s.align);
      // An AlignFirst control is parented last, so when the panel lays it out it is not the one
      // being aligned.
      if (s.join == Join::AlignFirst) control->SetParent(panel);
    }
    if (loading) panel->EnableAlign();
    // A name missing from a case's steps would map to nullptr here.
    for (const auto& [name, rect] : c.expected) EXPECT_EQ(made[name]->BoundsRect(), rect) << name;
    panel->Free();
  }
}

TEST_F(AlignTest, PanelBordersAndBevelsShrinkTheAreaOfAlignedChildren) {
  auto* panel = Add<TPanel>();
  panel->SetBounds(0, 0, 200, 100);
  panel->SetBevelInner(bvLowered);
  panel->SetBorderWidth(2);
  auto* inner = new TPanel(form);
  inner->SetParent(panel);
  inner->SetAlign(alClient);
  // The lowered inner bevel (1), the border width (2) and the default outer bevel (1) take 4
  // pixels from each side of 200 x 100.
  EXPECT_EQ(inner->BoundsRect(), (TRect{4, 4, 196, 96}));
  panel->SetBevelOuter(bvNone);
  // Without the outer bevel the inset drops to 3 on each side.
  EXPECT_EQ(inner->BoundsRect(), (TRect{3, 3, 197, 97}));
}

}  // namespace
}  // namespace vcl
