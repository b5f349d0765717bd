// Date fields and their saved handlers, required fields with their colours,
// click hooks and checks, host requests with presets, and the check made
// when the user changes pages.

#include <gtest/gtest.h>

#include "controls/SelectPnl.h"
#include "controls/VkSpin.h"
#include "framework/test/Support.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/LibRTTI.h"

namespace framework_test {
namespace {

using SelectPnl::TSelectPanel;

// Handlers a field had before the window hooked it: each counts its calls.
class Handlers : public vcl::TComponent {
 public:
  // Created with no owner, so the fixture must free it itself.
  Handlers() : vcl::TComponent(nullptr) {}
  void Enter(vcl::TObject*) { ++enters; }
  void Exit(vcl::TObject*) { ++exits; }
  void Click(vcl::TObject*) { ++clicks; }
  void ClickOther(vcl::TObject*) { ++otherClicks; }
  // Read by the tests after they fire a field's events or click a button, to count how often each
  // saved handler was reached.
  int enters = 0, exits = 0, clicks = 0, otherClicks = 0;
};

class FieldsTest : public SandboxTest {
 protected:
  void TearDown() override {
    handlers_.Free();
    SandboxTest::TearDown();
  }
  // One instance per test, freed in TearDown. Field events hooked by the window forward to it, so
  // it must stay alive while the test fires them.
  Handlers& handlers_ = *new Handlers;
};

// ---------------------------------------------------------------------------
// Date fields.

TEST_F(FieldsTest, RegistrationPutsNewListsInFrontOfTheBase) {
  // The fields are added before registering so that the registration can find them by name.
  TTestWindow* w = InitializedWindow();
  for (const char* name : {"edDate", "meStartDate", "meEndDate", "sp03"})
    w->Add<vcl::TMaskEdit>(name, w->tsOption1);
  // The list the window starts with holds edPrintDate alone.
  EXPECT_EQ(w->DateFields, "edPrintDate");
  // The spaces around the list are trimmed, and the new names go in front of the base list.
  w->RegisterDateFields(" edDate,meStartDate,meEndDate ");
  EXPECT_EQ(w->DateFields, "edDate,meStartDate,meEndDate,edPrintDate");
  // The same list again, or the whole list, changes nothing.
  w->RegisterDateFields("edDate,meStartDate,meEndDate");
  EXPECT_EQ(w->DateFields, "edDate,meStartDate,meEndDate,edPrintDate");
  w->RegisterDateFields("edDate,meStartDate,meEndDate,edPrintDate");
  EXPECT_EQ(w->DateFields, "edDate,meStartDate,meEndDate,edPrintDate");
  // Names that are already in the list leave its order unchanged.
  w->RegisterDateFields("meStartDate");
  EXPECT_EQ(w->DateFields, "edDate,meStartDate,meEndDate,edPrintDate");
  // Every later registration goes in front.
  w->RegisterDateFields("sp03");
  EXPECT_EQ(w->DateFields, "sp03,edDate,meStartDate,meEndDate,edPrintDate");
  // A list naming edPrintDate replaces the old one.
  w->RegisterDateFields("meEndDate,edPrintDate");
  EXPECT_EQ(w->DateFields, "meEndDate,edPrintDate");
  EXPECT_FALSE(dynamic_cast<vcl::TWinControl*>(w->FindComponent("edDate"))->OnExit.Assigned());
}

TEST_F(FieldsTest, HookedFieldsCallTheirOwnHandlersThroughTheWindow) {
  TTestWindow* w = InitializedWindow();
  auto* edit = w->Add<vcl::TMaskEdit>("edDate", w->tsOption1);
  edit->OnEnter = vcl::MakeEvent<&Handlers::Enter>(&handlers_);
  edit->OnExit = vcl::MakeEvent<&Handlers::Exit>(&handlers_);
  // Captured before hooking so the test can check that unhooking puts back exactly these methods.
  const vcl::TMethod ownEnter = edit->OnEnter.Method();
  const vcl::TMethod ownExit = edit->OnExit.Method();

  w->RegisterDateFields("edDate");
  // After registering, both events point at the window's handlers, which forward to the saved
  // ones, as the counts that follow show.
  EXPECT_EQ(edit->OnEnter.Method(), w->OnDateFieldEnter().Method());
  EXPECT_EQ(edit->OnExit.Method(), w->OnDateFieldExit().Method());
  edit->OnEnter(edit);
  edit->OnExit(edit);
  EXPECT_EQ(handlers_.enters, 1);
  EXPECT_EQ(handlers_.exits, 1);
  // The forwarded exit leaves InputError false.
  EXPECT_FALSE(w->InputError);

  // Registering again (another list) unhooks and hooks anew: the first
  // saved handler stays the one called, once per event.
  w->Add<vcl::TMaskEdit>("meStartDate", w->tsOption1);
  w->RegisterDateFields("meStartDate");
  // meStartDate goes in front, and edDate keeps its place.
  EXPECT_EQ(w->DateFields, "meStartDate,edDate,edPrintDate");
  EXPECT_EQ(edit->OnExit.Method(), w->OnDateFieldExit().Method());
  edit->OnExit(edit);
  // One more exit and one more call, so the second hook did not chain the handler twice.
  EXPECT_EQ(handlers_.exits, 2);
  EXPECT_EQ(w->SavedDateHandlers.Count("edDate.OnExit"), 2);  // saved at each hook; the first entry is the one used

  // A list with edPrintDate replaces the old one: edDate gets its own
  // handlers back.
  w->RegisterDateFields("edPrintDate");
  // Unhooking puts back the methods captured before the first hook.
  EXPECT_EQ(edit->OnEnter.Method(), ownEnter);
  EXPECT_EQ(edit->OnExit.Method(), ownExit);
}

TEST_F(FieldsTest, FieldsWithoutHandlersGetNoneBack) {
  TTestWindow* w = InitializedWindow();
  // edPrintDate is hooked during initialisation, but nothing is saved for it because it had no
  // handler.
  EXPECT_EQ(w->edPrintDate->OnExit.Method(), w->OnDateFieldExit().Method());
  EXPECT_EQ(w->SavedDateHandlers.Count("edPrintDate.OnExit"), 0);
  auto* edit = w->Add<vcl::TMaskEdit>("edDate", w->tsOption1);
  w->RegisterDateFields("edDate");
  EXPECT_TRUE(edit->OnExit.Assigned());
  w->RegisterDateFields("edPrintDate");
  // With no saved entry, unhooking leaves both events unassigned.
  EXPECT_FALSE(edit->OnExit.Assigned());
  EXPECT_FALSE(edit->OnEnter.Assigned());
  // Unknown names are kept in the list and skipped.
  w->RegisterDateFields("noSuchField");
  // The unknown name stays first in the list even though no component answers to it.
  EXPECT_EQ(w->DateFields, "noSuchField,edPrintDate");
}

TEST_F(FieldsTest, APanelRegisteredAsDateFieldTakesTheCompanyFormat) {
  // The format the panel takes is expected to come from these two host settings.
  host_.Settings = {{"Sys001", "4"}, {"Sys002", "-"}};
  TTestWindow* w = InitializedWindow();
  auto* panel = w->Add<TSelectPanel>("sp03", w->tsOption1);
  w->RegisterDateFields("sp03");
  EXPECT_EQ(panel->ValueType(), SelectPnl::vt_Date);
  EXPECT_EQ(panel->DateSign(), "-");
  EXPECT_EQ(panel->DateType(), SelectPnl::dt_YYMMDD);
  EXPECT_EQ(panel->OnExit.Method(), w->OnDateFieldExit().Method());
}

TEST_F(FieldsTest, LeavingADateFieldForCancelRunsNoCheckAndNoHandler) {
  TTestWindow* w = InitializedWindow();
  auto* edit = w->Add<vcl::TMaskEdit>("edDate", w->tsOption1);
  edit->OnExit = vcl::MakeEvent<&Handlers::Exit>(&handlers_);
  w->RegisterDateFields("edDate");
  ShowWindow(w);
  edit->SetFocus();
  w->InputError = true;
  // Moving focus to the Cancel button fires the date field's exit.
  w->btnCancel->SetFocus();  // runs edDate's exit with the Cancel button focused
#if VK_COMPAT_BUILD
  EXPECT_EQ(handlers_.exits, 1);  // no exemption in the earlier generation
  EXPECT_FALSE(w->InputError);
#else
  // Here an exit toward Cancel neither calls the saved handler nor clears the InputError set just
  // above.
  EXPECT_EQ(handlers_.exits, 0);
  EXPECT_TRUE(w->InputError);  // nothing was even reset
#endif
  // Leaving for another control runs the handler.
  auto* other = w->Add<vcl::TEdit>("edOther", w->tsOption1);
  edit->SetFocus();
  other->SetFocus();
#if VK_COMPAT_BUILD
  EXPECT_EQ(handlers_.exits, 2);
#else
  // An exit toward an ordinary control reaches the saved handler once.
  EXPECT_EQ(handlers_.exits, 1);
#endif
}

// ---------------------------------------------------------------------------
// Required fields.

TEST_F(FieldsTest, RequiredItemsAreColouredByPanelPart) {
  // An item is name;flag;part. Parts 0 to 3 select all three, begin only, final only or list only;
  // the flag does not affect colour. For example, sp01;N;2 colours only edFinal.
  struct Case {
    const char* item;
    bool begin, final, list;
  } cases[] = {
      {"sp01", true, true, true},       {"sp01;Y;0", true, true, true},
      {"sp01;Y;1", true, false, false}, {"sp01;N;2", false, true, false},
      {"sp01;1;3", false, false, true}, {"sp01;Y;7", true, true, true},  // outside 0..3: 0
      {"sp01;Y;x", true, true, true},
  };
  for (const Case& c : cases) {
    // A fresh window per case, so colours set by one case cannot carry into the next.
    TTestWindow* win = NewWindow();
    auto* panel = win->Add<TSelectPanel>("sp01", win->tsOption1);
    ASSERT_TRUE(win->Initialize(HostParams()));
    const vcl::TColor plain = panel->edBegin()->Color();
    win->SetRequired(c.item);
    EXPECT_EQ(panel->edBegin()->Color() == BaseGene::kRequiredColour, c.begin) << c.item;
    EXPECT_EQ(panel->edFinal()->Color() == BaseGene::kRequiredColour, c.final) << c.item;
    EXPECT_EQ(panel->ListBox()->Color() == BaseGene::kRequiredColour, c.list) << c.item;
    // Guards the case table: if the plain colour were the required colour, every check would pass.
    EXPECT_NE(plain, BaseGene::kRequiredColour);
  }
}

TEST_F(FieldsTest, ColourSnapshotWalksPanelsContainersAndControls) {
  TTestWindow* w = NewWindow();
  w->Add<TSelectPanel>("sp01", w->tsOption1);
  auto* group = w->Add<vcl::TGroupBox>("grpInner", w->tsOption1);
  auto* inner = w->Add<vcl::TEdit>("edInner", group);
  inner->SetColor(0x123456);
  w->Add<VkSpin::TVkSpinEdit>("seDays", w->tsOption1);
  ASSERT_TRUE(w->Initialize(HostParams()));
  // Inner controls of a select panel are recorded as panel.part, other controls under their own
  // names, each with its colour as decimal text.
  const vcl::TStringList& snapshot = *w->ColourSnapshot;
  for (const char* name : {"sp01.edBegin", "sp01.edFinal", "sp01.ListBox", "edInner", "seDays",
                           "edPrintDate", "lstCondition"})
    EXPECT_GE(snapshot.IndexOfName(name), 0) << name;
  EXPECT_EQ(snapshot.Values("edInner"), std::to_string(0x123456));
  // Containers are walked into, not recorded.
  for (const char* name : {"grpInner", "pgOption", "tsOption1", "Panel1", "sp01"})
    EXPECT_EQ(snapshot.IndexOfName(name), -1) << name;
}

// The colours are set before Initialize so that the snapshot records them.
TEST_F(FieldsTest, SettingRequiredTwiceRestoresColoursAndKeepsOneHandlerPerClick) {
  TTestWindow* w = NewWindow();
  auto* first = w->Add<vcl::TEdit>("ed01", w->tsOption1);
  auto* second = w->Add<vcl::TEdit>("ed02", w->tsOption1);
  first->SetColor(0x010101);
  second->SetColor(0x020202);
  ASSERT_TRUE(w->Initialize(HostParams()));

  w->SetRequired("ed01");
  EXPECT_EQ(first->Color(), BaseGene::kRequiredColour);
  EXPECT_EQ(second->Color(), 0x020202);
  // Setting a required field also takes over the OK button's click.
  EXPECT_EQ(w->btnOk->OnClick.Method(), w->OnRequiredExit().Method());

  // Spaces after the comma are accepted, and the N flag still colours its field.
  w->SetRequired("ed02;Y, ed01;N");
  EXPECT_EQ(second->Color(), BaseGene::kRequiredColour);
  EXPECT_EQ(first->Color(), BaseGene::kRequiredColour);
  w->SetRequired("ed02");
  // ed01 is no longer listed, so its colour comes back from the snapshot.
  EXPECT_EQ(first->Color(), 0x010101);  // restored from the snapshot
  EXPECT_EQ(second->Color(), BaseGene::kRequiredColour);
  EXPECT_EQ(w->RequiredFields, "ed02");

  // Both filled: OK runs the window's own handler exactly once per click.
  first->SetText("x");
  second->SetText("y");
  // OkClicks counts runs of the window's own OK handler; one per click shows it is not chained
  // twice.
  w->btnOk->Click();
  EXPECT_EQ(w->OkClicks, 1);
  w->btnOk->Click();
  EXPECT_EQ(w->OkClicks, 2);

  // An empty list undoes the hooks.
  w->SetRequired("");
  EXPECT_EQ(second->Color(), 0x020202);
  // After the undo, MethodName gives an empty text for the OK handler's code, yet the next click
  // still reaches the window's own handler.
  EXPECT_EQ(w->MethodName(w->btnOk->OnClick.Method().Code), "");
  w->btnOk->Click();
  EXPECT_EQ(w->OkClicks, 3);
}

TEST_F(FieldsTest, ItemsNamingNoComponentHookNothing) {
  TTestWindow* w = NewWindow();
  auto* edit = w->Add<vcl::TEdit>("ed05", w->tsOption1);
  auto* query = w->Add<vcl::TButton>("btnQuery", w->Panel1);
  query->OnClick = vcl::MakeEvent<&Handlers::Click>(&handlers_);
  ASSERT_TRUE(w->Initialize(HostParams()));
  // The list is stored as given, but with nothing found the OK button is not hooked.
  w->SetRequired("noSuch;Y;0");
  EXPECT_EQ(w->RequiredFields, "noSuch;Y;0");
  EXPECT_NE(w->btnOk->OnClick.Method(), w->OnRequiredExit().Method());
  // The next list undoes only what was hooked: the buttons keep their own
  // handlers rather than losing them.
  w->SetRequired("noOther;Y");
  // Neither list hooked anything, so both buttons still reach their own handlers.
  w->btnOk->Click();
  query->Click();
  EXPECT_EQ(w->OkClicks, 1);
  EXPECT_EQ(handlers_.clicks, 1);
  // Hooked at last, each still runs its own handler once per click.
  edit->SetText("x");
  // Now a real field is named, so the OK button is hooked. The field is filled first so that the
  // clicks pass.
  w->SetRequired("ed05;Y");
  EXPECT_EQ(w->btnOk->OnClick.Method(), w->OnRequiredExit().Method());
  w->btnOk->Click();
  query->Click();
  EXPECT_EQ(w->OkClicks, 2);
  EXPECT_EQ(handlers_.clicks, 2);
}

TEST_F(FieldsTest, CheckRequiredSkipsNumberAndNFlagsAndFindsTheFirstMissing) {
  host_.Messages["E;000037"] = "必须输入的字段不可空白！%s";
  TTestWindow* w = NewWindow();
  auto* panel = w->Add<TSelectPanel>("sp01", w->tsOption1);
  auto* edit = w->Add<vcl::TEdit>("ed05", w->tsOption1);
  auto* label = w->Add<vcl::TLabel>("lbl06", w->tsOption1);
  ASSERT_TRUE(w->Initialize(HostParams()));
  (void)label;
  // N and numeric flags are skipped; no flag means checked; a control with no Text, or a name that
  // is not found, never counts as missing.
  struct Case {
    const char* list;
    bool missing;
  } cases[] = {
      {"sp01;N;0", false},  // coloured, never checked
      {"sp01;1;0", false},  // a number as flag: not checked
      {"sp01;-2", false},      {"ed05;N", false},
      {"lbl06;Y", false},  // no Text property: never empty
      {"noSuch;Y", false},     {"ed05;Y", true},
      {"ed05", true},      // no flag: checked
      {"sp01;Y;0", true},  // range mode with empty begin and end
      {"ed05;N,sp01;Y", true},
  };
  for (const Case& c : cases) {
    // Cleared per case so that the dialog count belongs to that case alone.
    vcl::ClearShownDialogs();
    EXPECT_EQ(w->CheckRequired(c.list), c.missing) << c.list;
    EXPECT_EQ(DialogTexts().size(), c.missing ? 1u : 0u) << c.list;
  }
  // Text made of spaces around a character counts as filled. A range panel needs both begin and
  // end.
  edit->SetText("  x ");
  panel->edBegin()->SetText("A");
  panel->edFinal()->SetText("B");
  EXPECT_FALSE(w->CheckRequired("ed05;Y,sp01;Y"));
}

TEST_F(FieldsTest, OkWithARangePanelMissingItsEndShowsItsPageAndFocusesItsBegin) {
  host_.Messages["E;000037"] = "必须输入的字段不可空白！%s";
  TTestWindow* w = NewWindow();
  // A page added at runtime; SetPageControl attaches it to the page control.
  auto* page = new vcl::TTabSheet(w);
  page->SetName("tsOption3");
  page->SetPageControl(w->pgOption);
  auto* panel = w->Add<TSelectPanel>("sp01", page);
  ASSERT_TRUE(w->Initialize(HostParams()));
  ShowWindow(w);
  panel->edBegin()->SetText("A001");
  // Only the begin is filled, so the range still counts as missing.
  w->SetRequired("sp01;Y;0");
  w->pgOption->SetActivePage(w->tsOption1);

  w->btnOk->Click();
  // The E;000037 key is shown as E000037:, with the %s left empty.
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000037:必须输入的字段不可空白！"});
  EXPECT_TRUE(w->InputError);
  EXPECT_EQ(w->OkClicks, 0);
  EXPECT_EQ(w->pgOption->ActivePage(), page);
  // The begin part is focused even though only the end is empty.
  EXPECT_EQ(w->ActiveControl(), panel->edBegin());

  // In list mode an empty list is what is missing, and the list is focused.
  panel->SetStyle(SelectPnl::sp_Discrete);
  w->pgOption->SetActivePage(w->tsOption1);
  w->btnOk->Click();
  // In list mode the list box is what is missing, so it is focused.
  EXPECT_EQ(w->ActiveControl(), panel->ListBox());
  panel->ListBox()->AddRow({"A001"});
  w->btnOk->Click();
  EXPECT_FALSE(w->InputError);
  // One row in the list satisfies the check, and the window's own OK handler runs.
  EXPECT_EQ(w->OkClicks, 1);
}

TEST_F(FieldsTest, AMissingDisabledFieldIsNotFocused) {
  TTestWindow* w = NewWindow();
  auto* edit = w->Add<vcl::TEdit>("ed05", w->tsOption2);
  ASSERT_TRUE(w->Initialize(HostParams()));
  ShowWindow(w);
  edit->SetEnabled(false);
  vcl::TWinControl* before = w->ActiveControl();
  // The check still fails and shows the field's page, but it does not move focus to the disabled
  // field.
  EXPECT_TRUE(w->CheckRequired("ed05;Y"));
  EXPECT_EQ(w->pgOption->ActivePage(), w->tsOption2);
  EXPECT_EQ(w->ActiveControl(), before);
}

// Masks that keep their literals blank as spaces or underscores and still count as empty; partial
// digits such as 2024 count as filled.
TEST_F(FieldsTest, BlankTextOfEditMasks) {
  TTestWindow* w = NewWindow();
  auto* date = w->Add<vcl::TMaskEdit>("meDate", w->tsOption1);
  ASSERT_TRUE(w->Initialize(HostParams()));
  struct Case {
    const char* mask;
    const char* text;
    bool missing;
  } cases[] = {
      {"9999/99/99;1; ", "", true},  // shows "    /  /  ": still empty
      {"9999/99/99;1;_", "", true},
      {"9999/99/99;1; ", "2024/03/05", false},
      {"9999/99/99;1; ", "2024", false},
      {"9999/99/99;0; ", "", true},  // literals not kept: blank is ""
      {"!aaaa-aaaaaaaaaaa;0; ", "", true},
      {"!aaaa-aaaaaaaaaaa;0; ", "AB", false},
      {"", "", true},
      {"", " ", true},
  };
  for (const Case& c : cases) {
    // The mask is set before the text so that the text is formatted by the new mask.
    date->SetEditMask(c.mask);
    date->SetText(c.text);
    EXPECT_EQ(w->CheckRequired("meDate;Y"), c.missing) << c.mask << " [" << c.text << "]";
  }
}

// btnPeriod is a speed button in group 2 that can be released, and tsPeriodOption is the last
// page.
TEST_F(FieldsTest, ActionButtonsAndThePeriodicSwitch) {
  TTestWindow* w = NewWindow();
  auto* edit = w->Add<vcl::TEdit>("ed05", w->tsOption1);
  auto* query = w->Add<vcl::TButton>("btnQuery", w->Panel1);
  auto* other = w->Add<vcl::TButton>("btnOther", w->Panel1);
  auto* period = w->Add<vcl::TSpeedButton>("btnPeriod", w->Panel1);
  period->SetGroupIndex(2);
  period->SetAllowAllUp(true);
  auto* periodic = new vcl::TTabSheet(w);
  periodic->SetName("tsPeriodOption");
  periodic->SetPageControl(w->pgOption);
  query->OnClick = vcl::MakeEvent<&Handlers::Click>(&handlers_);
  period->OnClick = vcl::MakeEvent<&Handlers::ClickOther>(&handlers_);
  ASSERT_TRUE(w->Initialize(HostParams()));
  ShowWindow(w);
  w->SetRequired("ed05;Y");
  EXPECT_EQ(query->OnClick.Method(), w->OnRequiredExit().Method());
  EXPECT_EQ(period->OnClick.Method(), w->OnRequiredExit().Method());
  // btnQuery and btnPeriod are expected to be hooked; btnOther is not.
  EXPECT_FALSE(other->OnClick.Assigned());

  // btnQuery checks the fields; with the field empty its handler is skipped
  // and, as the active page is not the last, the periodic switch goes up
  // and the last page's tab is hidden.
  period->SetDown(true);
  // The check fails, the query handler is skipped, the switch is released and the last page's tab
  // is hidden.
  query->Click();
  EXPECT_TRUE(w->InputError);
  EXPECT_EQ(handlers_.clicks, 0);
  EXPECT_FALSE(period->Down());
  EXPECT_FALSE(periodic->TabVisible());

  // The periodic switch itself, while up, does not check: the current
  // InputError decides.
  w->InputError = false;
  // The switch is up, so no check runs, and InputError, just set to false, lets its own handler
  // run.
  period->Click();
  EXPECT_EQ(handlers_.otherClicks, 1);
  // While down it checks (here: the field is missing).
  periodic->SetTabVisible(true);
  period->SetDown(true);
  // With the switch down the check runs, fails, and the handler count stays at 1.
  period->Click();
  EXPECT_EQ(handlers_.otherClicks, 1);
  EXPECT_TRUE(w->InputError);

  // Filled: every button calls its own handler.
  edit->SetText("CNY");
  // With the field filled, the check passes and each button reaches its own handler.
  query->Click();
  EXPECT_EQ(handlers_.clicks, 1);
  w->btnOk->Click();
  EXPECT_EQ(w->OkClicks, 1);

  // A missing field on the last page shows that page: the switch and the
  // tab stay as they are.
  w->Add<vcl::TEdit>("edTimes", periodic);
  // Only edTimes, on the last page, is missing once ed05 is filled.
  w->SetRequired("ed05;Y,edTimes;Y");
  periodic->SetTabVisible(true);
  period->SetDown(true);
  w->btnOk->Click();
  EXPECT_TRUE(w->InputError);
  EXPECT_EQ(w->pgOption->ActivePage(), periodic);
  EXPECT_TRUE(period->Down());
  // Because the missing field is on the last page, the switch and that page's tab are left as they
  // were.
  EXPECT_TRUE(periodic->TabVisible());
  EXPECT_EQ(w->OkClicks, 1);
}

// ---------------------------------------------------------------------------
// Host requests.

platform::Variant Preset(const std::vector<const char*>& names) {
  // Both arrays run from 0 to size - 1: the items hold [caption, component] pairs, and each value
  // is "v".
  platform::Variant items = platform::VarArrayCreate({{0, static_cast<int32_t>(names.size()) - 1}});
  platform::Variant values =
      platform::VarArrayCreate({{0, static_cast<int32_t>(names.size()) - 1}});
  for (size_t i = 0; i < names.size(); ++i) {
    items[static_cast<int32_t>(i)] =
        platform::VarArrayOf({platform::Variant("caption"), platform::Variant(names[i])});
    values[static_cast<int32_t>(i)] = platform::Variant("v");
  }
  // The preset is [items, values].
  return platform::VarArrayOf({items, values});
}

// The request shape is [true, [mode, [checked, preset]]].
platform::Variant HostRequest(int mode, bool checked, const platform::Variant& preset) {
  return platform::VarArrayOf(
      {platform::Variant(true),
       platform::VarArrayOf({platform::Variant(int32_t{mode}),
                             platform::VarArrayOf({platform::Variant(checked), preset})})});
}

TEST_F(FieldsTest, HostRequestModes) {
  host_.Messages["W;000014"] = "预设条件无法套用。%s";
  // Each case gives the mode, the checked flag, the components named, the descendant's preset
  // answer and the effects expected: OK clicks, host-mode runs, the Interactive flag, whether the
  // preset was applied, and the dialog count.
  struct Case {
    int mode;
    bool checked;
    std::vector<const char*> components;
    bool presetAnswer;
    int okClicks;
    bool runs;
    bool interactive;
    bool applied;
    size_t messages;
  } cases[] = {
      {0,
       true,
       {"ed05", "cbo07", "chk09", "sp01", "rg02", "me01"},
       false,
       0,
       false,
       true,
       false,
       0},
      {1, true, {"ed05"}, false, 1, false, true, true, 0},
      {2, true, {"ed05"}, false, 1, false, false, true, 0},
      {3, true, {"ed05"}, false, 0, true, false, true, 0},
      {1, true, {"noSuch"}, false, 0, false, true, false, 1},  // W;000014, no OK
      {1, true, {"lbl08"}, false, 0, false, true, false, 1},   // a label takes no value
      {3, true, {"noSuch"}, false, 0, false, false, false, 1},
      {1, false, {"noSuch"}, true, 1, false, true, true, 0},  // applied by the descendant
      {1, false, {"ed05"}, false, 0, false, true, false, 0},  // the descendant refused
  };
  // A new window per case, so that flags and dialogs do not carry over between cases.
  for (const Case& c : cases) {
    vcl::ClearShownDialogs();
    TTestWindow* w = NewWindow();
    w->Add<vcl::TEdit>("ed05", w->tsOption1);
    w->Add<vcl::TComboBox>("cbo07", w->tsOption1);
    w->Add<vcl::TCheckBox>("chk09", w->tsOption1);
    w->Add<SelectPnl::TSelectPanel>("sp01", w->tsOption1);
    w->Add<vcl::TRadioGroup>("rg02", w->tsOption1);
    w->Add<vcl::TMemo>("me01", w->tsOption1);
    w->Add<vcl::TLabel>("lbl08", w->tsOption1);
    ASSERT_TRUE(w->Initialize(HostParams()));
    // What the descendant answers when the preset is not checked, as the last two cases show.
    w->PresetAnswer = c.presetAnswer;
    w->Calls.clear();
    w->ApplyHostRequest(HostRequest(c.mode, c.checked, Preset(c.components)));
    EXPECT_EQ(w->OkClicks, c.okClicks) << c.mode << " " << c.components[0];
    EXPECT_EQ(
        std::count(w->Calls.begin(), w->Calls.end(), "RunHostMode(" + std::to_string(c.mode) + ")"),
        c.runs ? 1 : 0)
        << c.mode;
    EXPECT_EQ(w->Interactive, c.interactive) << c.mode;
    // Mode 0 is never expected to count as applied, whatever the case says.
    EXPECT_EQ(w->PresetApplied, c.applied && c.mode != 0) << c.mode << " " << c.components[0];
    EXPECT_EQ(w->PresetChecked, c.checked);
    // ApplyPreset is expected only when the checked flag is false.
    EXPECT_EQ(std::count(w->Calls.begin(), w->Calls.end(), "ApplyPreset"), c.checked ? 0 : 1);
    EXPECT_EQ(DialogTexts().size(), c.messages) << c.mode << " " << c.components[0];
    EXPECT_TRUE(w->Converted);
  }
}

TEST_F(FieldsTest, HostRequestsWithoutPresetOrArray) {
  TTestWindow* w = InitializedWindow();
  // A false first element with plain text: the text is kept as the request, and nothing is
  // converted.
  w->ApplyHostRequest(platform::VarArrayOf({platform::Variant(false), platform::Variant("text")}));
  EXPECT_EQ(w->HostRequest, platform::Variant("text"));
  EXPECT_FALSE(w->Converted);  // nothing more happened
  // An array with only a mode: conversion happens, but nothing is applied and OK is not clicked.
  w->ApplyHostRequest(platform::VarArrayOf(
      {platform::Variant(false), platform::VarArrayOf({platform::Variant(int32_t{2})})}));
  EXPECT_FALSE(w->Interactive);
  EXPECT_FALSE(w->PresetApplied);
  EXPECT_EQ(w->OkClicks, 0);
  EXPECT_TRUE(w->Converted);
  // The preset part not an array, or its list not an array: nothing applied.
  w->ApplyHostRequest(HostRequest(1, true, platform::Variant("no list")));
  EXPECT_TRUE(w->Interactive);
  EXPECT_EQ(w->OkClicks, 0);
}

// ---------------------------------------------------------------------------
// Page changes.

TEST_F(FieldsTest, PageChangeIsRefusedWhileTheFieldLeftHasAnError) {
  TTestWindow* w = InitializedWindow();
  auto* edit = w->Add<vcl::TEdit>("ed05", w->tsOption1);
  // The checker records whether messages were quiet during the exit, and sets InputError as the
  // case needs.
  struct Checker {
    TTestWindow* window;
    bool fail;
    bool quiet;
    void Exit(vcl::TObject*) {
      quiet = window->QuietMessages;
      window->InputError = fail;
    }
  } checker{w, true, false};
  edit->OnExit = vcl::MakeEvent<&Checker::Exit>(&checker);
  ShowWindow(w);
  edit->SetFocus();

  // The focused field's exit runs with messages quiet. InputError set by that exit refuses the
  // change, and the quiet flag is turned off again afterwards.
  EXPECT_FALSE(w->pgOption->UserSelect(w->tsOption2));
  EXPECT_EQ(w->pgOption->ActivePage(), w->tsOption1);
  EXPECT_TRUE(checker.quiet);  // the check ran with only errors shown
  EXPECT_FALSE(w->QuietMessages);

  checker.fail = false;
  edit->SetFocus();
  // The same exit without an error lets the page change.
  EXPECT_TRUE(w->pgOption->UserSelect(w->tsOption2));
  EXPECT_EQ(w->pgOption->ActivePage(), w->tsOption2);
}

TEST_F(FieldsTest, PageChangingAsksThePanelOfThePartLeft) {
  TTestWindow* w = InitializedWindow();
  auto* panel = w->Add<TSelectPanel>("sp01", w->tsOption1);
  struct Checker {
    TTestWindow* window;
    vcl::TObject* sender = nullptr;
    void Exit(vcl::TObject* s) {
      sender = s;
      window->InputError = true;
    }
  } checker{w};
  panel->OnExit = vcl::MakeEvent<&Checker::Exit>(&checker);
  ShowWindow(w);
  // Focus is inside the panel, on its final edit.
  panel->edFinal()->SetFocus();
  bool allow = true;
  w->pgOptionChanging(w->pgOption, allow);
  EXPECT_FALSE(allow);
  // The exit is sent to the panel's handler with the panel, not its inner edit, as sender, and the
  // error refuses the change.
  EXPECT_EQ(checker.sender, panel);
}

}  // namespace
}  // namespace framework_test
