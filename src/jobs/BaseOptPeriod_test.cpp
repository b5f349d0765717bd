// The periodic page of the job window: periodic mode on and off, the cycle
// styles and range with their required fields and schedules, the entry
// rules, and the first run shown in the generation time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/VkSpin.h"
#include "jobs/BaseOpt.h"
#include "jobs/test/JobsSupport.h"
#include "platform/core/test/CoreTestSupport.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "runtime/PeriodSeries.h"

namespace jobs_test {
namespace {

// The entries of a required-field list, in order.
std::vector<std::string> Entries(const std::string& list) {
  // Splits on commas and drops empty pieces, so "meDay,,edDate," gives {"meDay","edDate"} and an
  // empty list gives no entries. The loop also runs when from equals the size, so a trailing comma
  // yields one empty piece that is dropped before the npos break.
  std::vector<std::string> entries;
  size_t from = 0;
  while (from <= list.size()) {
    const size_t comma = list.find(',', from);
    const std::string entry =
        list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (!entry.empty()) entries.push_back(entry);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return entries;
}

// True when an entry is the name itself, or is the name followed by a semicolon and more text. So
// an entry "meDay2" does not count for meDay. RequiredFields is split again on each call, so each
// check sees the window's present list.
bool Requires(TJobWindow* w, const std::string& name) {
  for (const std::string& entry : Entries(w->RequiredFields))
    if (entry == name || entry.rfind(name + ";", 0) == 0) return true;
  return false;
}

// The down state is set before Click fires the button's handler, so the handler runs with the
// state given here; on and off go through the same click.
void SwitchPeriodic(TJobWindow* w, bool on) {
  w->btnPeriod->SetDown(on);
  w->btnPeriod->Click();
}

class PeriodTest : public JobsTest {
 protected:
  // Shows the window first and then switches periodic mode on, so each test starts from the
  // prepared periodic page.
  TJobWindow* PeriodicWindow() {
    TJobWindow* w = Window();
    ShowWindow(w);
    SwitchPeriodic(w, true);
    return w;
  }
};

TEST_F(PeriodTest, SwitchingOnPreparesThePageAndOffKeepsItsValues) {
  TJobWindow* w = Window();
  ShowWindow(w);
  w->ed05->SetText("");
  SwitchPeriodic(w, true);
  EXPECT_TRUE(w->tsPeriodOption->TabVisible());
  EXPECT_EQ(w->pgOption->ActivePage(), w->tsPeriodOption);
  EXPECT_FALSE(w->grpGenTime->Enabled());
  EXPECT_TRUE(w->rdoExceptTime->Checked());
  // The fixture's clock reads 2024/03/05, so switching on puts today in both the start date and
  // the first run's date.
  EXPECT_EQ(w->meStartDate->Text(), "2024/03/05");  // today
  EXPECT_EQ(w->edDate->Text(), "2024/03/05");
  EXPECT_TRUE(w->rdoEveryday->Checked());
  EXPECT_TRUE(w->pnDay->Visible());
  EXPECT_FALSE(w->pnWeek->Visible());
  EXPECT_FALSE(w->pnMonth->Visible());
  EXPECT_EQ(w->pnDay->Left(), 110);
  EXPECT_EQ(w->pnDay->Top(), 13);
  // Every count spin of the day, week and month panels starts at 1.
  for (VkSpin::TVkSpinEdit* count :
       {w->meDay, w->meWeek, w->meMonth_M1, w->meMonth_D, w->meMonth_M2})
    EXPECT_EQ(count->Text(), "1") << count->Name();
  EXPECT_EQ(w->cboDayofWeek->Text(), "星期日");
  EXPECT_EQ(w->cbo1Month_M2->Text(), "第 1 个");
  EXPECT_TRUE(Requires(w, "meDay"));
  EXPECT_TRUE(Requires(w, "meStartDate"));
  EXPECT_TRUE(Requires(w, "edDate"));  // the first run's date
  // These are lower bounds only: the window may be larger than 538 by 424.
  EXPECT_GE(w->Width(), 538);
  EXPECT_GE(w->Height(), 424);

  // The user chooses a weekly cycle with a number of runs and a start.
  vcl::SimulateClick(w->rdoEveryWeek);
  w->meWeek->SetText("2");
  w->cboDayofWeek->SetItemIndex(5);
  // No click on rbCycleRang_2 is made, because typing a count selects that range by itself.
  // meCycleRang_2 then joins the required fields, while meDay leaves them with the daily style.
  w->meCycleRang_2->SetText("3");  // chooses the range of runs
  EXPECT_TRUE(w->rbCycleRang_2->Checked());
  w->meStartDate->SetText("2024/04/01");
  EXPECT_TRUE(Requires(w, "meWeek"));
  EXPECT_TRUE(Requires(w, "meCycleRang_2"));
  EXPECT_FALSE(Requires(w, "meDay"));

  // Switching off hides the tab and returns to the first page. It gives the generation time back
  // with the queue choice and removes every periodic field from the required list.
  SwitchPeriodic(w, false);
  EXPECT_FALSE(w->tsPeriodOption->TabVisible());
  EXPECT_EQ(w->pgOption->ActivePageIndex(), 0);
  EXPECT_TRUE(w->grpGenTime->Enabled());
  EXPECT_TRUE(w->rdoQueue->Checked());
  EXPECT_FALSE(w->pnlTime->Enabled());
  for (const char* name : {"meWeek", "meStartDate", "meCycleRang_2", "edDate"})
    EXPECT_FALSE(Requires(w, name)) << name;

  // On again: the choices are kept, the start date is today again.
  SwitchPeriodic(w, true);
  // The typed 2024/04/01 is not kept, because switching on resets the start to today. The style,
  // week count, weekday and range count do survive.
  EXPECT_EQ(w->meStartDate->Text(), "2024/03/05");
  EXPECT_TRUE(w->rdoEveryWeek->Checked());
  EXPECT_TRUE(w->pnWeek->Visible());
  EXPECT_FALSE(w->pnDay->Visible());
  EXPECT_EQ(w->meWeek->Text(), "2");
  EXPECT_EQ(w->cboDayofWeek->ItemIndex(), 5);
  EXPECT_TRUE(w->rbCycleRang_2->Checked());
  EXPECT_EQ(w->meCycleRang_2->Text(), "3");
  EXPECT_TRUE(Requires(w, "meWeek"));
  EXPECT_TRUE(Requires(w, "meCycleRang_2"));
}

// Every panel's fields are filled before the loop, so each case's schedule shows only the values
// of its own style.
TEST_F(PeriodTest, EachCycleStyleShowsItsPanelRequiresItsFieldsAndGivesItsSchedule) {
  TJobWindow* w = PeriodicWindow();
  w->SetRequired("ed05");  // a field of the program's own page
  w->meDay->SetText("4");
  w->meWeek->SetText("2");
  w->cboDayofWeek->SetItemIndex(5);
  w->meMonth_M1->SetText("3");
  w->meMonth_D->SetText("31");
  w->meMonth_M2->SetText("6");
  w->cbo1Month_M2->SetItemIndex(4);
  w->cbo2Month_M2->SetItemIndex(1);
  // edEveryHour is null in the compatibility build, and the hourly case below is then skipped.
  if (w->edEveryHour) w->edEveryHour->SetText("1.5");

  // Each schedule starts with the style index 0 to 3. Counts appear as quoted text, combo choices
  // as item indexes and the hours as a number: [2,[1,'6',4,1]] is the second monthly form with
  // count 6 and items 4 and 1. The fifth case clicks rdomonth_1 after rdomonth_2, so the first
  // form's fields must become required again.
  const struct {
    vcl::TRadioButton* style;
    vcl::TRadioButton* monthly;  // the monthly choice clicked after the style
    vcl::TPanel* panel;
    std::vector<std::string> required;
    std::string schedule;
  } cases[] = {
      {w->rdoEveryday, nullptr, w->pnDay, {"meDay"}, "[0,'4']"},
      {w->rdoEveryWeek, nullptr, w->pnWeek, {"meWeek"}, "[1,['2',5]]"},
      {w->rdoEveryMonth, nullptr, w->pnMonth, {"meMonth_M1", "meMonth_D"}, "[2,[0,'3','31']]"},
      {w->rdoEveryMonth, w->rdomonth_2, w->pnMonth, {"meMonth_M2"}, "[2,[1,'6',4,1]]"},
      {w->rdoEveryMonth,
       w->rdomonth_1,
       w->pnMonth,
       {"meMonth_M1", "meMonth_D"},
       "[2,[0,'3','31']]"},
      {w->rbEveryHour, nullptr, w->pnEveryHour, {"edEveryHour"}, "[3,1.5]"},
  };
  // Each pass checks all six period fields, so a field left required by an earlier style fails
  // that case.
  const std::vector<std::string> all = {"meDay",     "meWeek",     "meMonth_M1",
                                        "meMonth_D", "meMonth_M2", "edEveryHour"};
  for (const auto& c : cases) {
    if (!c.style) continue;  // no hourly cycle in the compatibility build
    SCOPED_TRACE(c.style->Name() + (c.monthly ? " " + c.monthly->Name() : ""));
    vcl::SimulateClick(c.style);
    if (c.monthly) vcl::SimulateClick(c.monthly);
    // Only the case's own panel may be visible; pnEveryHour may be null and is then left out.
    for (vcl::TPanel* panel : {w->pnDay, w->pnWeek, w->pnMonth, w->pnEveryHour}) {
      if (panel) {
        EXPECT_EQ(panel->Visible(), panel == c.panel) << panel->Name();
      }
    }
    for (const std::string& field : all) {
      const bool wanted =
          std::find(c.required.begin(), c.required.end(), field) != c.required.end();
      EXPECT_EQ(Requires(w, field), wanted) << field;
    }
    EXPECT_TRUE(Requires(w, "meStartDate"));
    EXPECT_TRUE(Requires(w, "ed05"));  // the other pages' required fields stay
    // Schedule is read only after ComposeSchedule rebuilds it from the page.
    w->ComposeSchedule();
    EXPECT_EQ(Show(w->Schedule), c.schedule);
  }
  EXPECT_EQ(w->pnMonth->Left(), 110);
  if (w->pnEveryHour) {
    EXPECT_EQ(w->pnEveryHour->Left(), 103);
    EXPECT_EQ(w->pnEveryHour->Top(), 70);
  }
  // The hourly radio button and the hours field exist exactly when VK_COMPAT_BUILD is zero. The
  // field is checked by name through FindComponent as well as through the member.
  EXPECT_EQ(w->rbEveryHour == nullptr, VK_COMPAT_BUILD != 0);
  EXPECT_EQ(w->FindComponent("edEveryHour") == nullptr, VK_COMPAT_BUILD != 0);

  // An hours value that cannot be read leaves the parameter unassigned.
  if (w->rbEveryHour) {
    // "x" cannot be read as hours, so the style index 3 is still sent, with an empty parameter.
    w->edEveryHour->SetText("x");
    w->ComposeSchedule();
    EXPECT_EQ(Show(w->Schedule), "[3,<empty>]");
  }
}

// Range 1 is the default and needs neither field. Request[3][3], the fourth element of the
// schedule block, carries the start as yyyymmdd, the range index and that range's value, as in
// ['20240305',2,'20240630'].
TEST_F(PeriodTest, TheCycleRangeRequiresItsFieldAndIsChosenByTyping) {
  TJobWindow* w = PeriodicWindow();
  EXPECT_TRUE(w->rbCycleRang_1->Checked());
  EXPECT_FALSE(Requires(w, "meCycleRang_2"));
  EXPECT_FALSE(Requires(w, "meEndDate"));

  // Typing an end date selects range 3 by itself and swaps the required field from meCycleRang_2
  // to meEndDate.
  w->meEndDate->SetText("2024/06/30");
  EXPECT_TRUE(w->rbCycleRang_3->Checked());
  EXPECT_TRUE(Requires(w, "meEndDate"));
  EXPECT_FALSE(Requires(w, "meCycleRang_2"));
  w->ComposeSchedule();
  ASSERT_TRUE(w->BuildRequest());
  EXPECT_EQ(Show(w->Request[3][3]), "['20240305',2,'20240630']");

  // Typing a count moves the choice to range 2, and the end date stops being required and stops
  // being sent.
  w->meCycleRang_2->SetText("12");
  EXPECT_TRUE(w->rbCycleRang_2->Checked());
  EXPECT_TRUE(Requires(w, "meCycleRang_2"));
  EXPECT_FALSE(Requires(w, "meEndDate"));
  ASSERT_TRUE(w->BuildRequest());
  EXPECT_EQ(Show(w->Request[3][3]), "['20240305',1,'12']");

  // Clicking range 1 drops both values, leaving only the start and index 0.
  vcl::SimulateClick(w->rbCycleRang_1);
  EXPECT_FALSE(Requires(w, "meCycleRang_2"));
  ASSERT_TRUE(w->BuildRequest());
  EXPECT_EQ(Show(w->Request[3][3]), "['20240305',0]");
}

// Fields are corrected when they are left, not while typing. Counts below 1 or unreadable become
// 1, and the day of the month is capped at 31. An empty or unreadable hour or minute becomes 0,
// while valid values such as 7 stay.
TEST_F(PeriodTest, LeavingAFieldCorrectsWhatCannotBeRun) {
  TJobWindow* w = PeriodicWindow();
  const struct {
    vcl::TRadioButton* style;  // the style whose panel holds the field
    VkSpin::TVkSpinEdit* field;
    const char* typed;
    const char* left;
  } cases[] = {
      {w->rdoEveryday, w->meDay, "0", "1"},         {w->rdoEveryday, w->meDay, "", "1"},
      {w->rdoEveryday, w->meDay, "x", "1"},         {w->rdoEveryday, w->meDay, "7", "7"},
      {w->rdoEveryWeek, w->meWeek, "0", "1"},       {w->rdoEveryMonth, w->meMonth_M1, "", "1"},
      {w->rdoEveryMonth, w->meMonth_M2, "0", "1"},  {w->rdoEveryMonth, w->meMonth_D, "0", "1"},
      {w->rdoEveryMonth, w->meMonth_D, "45", "31"}, {w->rdoEveryMonth, w->meMonth_D, "32", "31"},
      {w->rdoEveryMonth, w->meMonth_D, "31", "31"}, {nullptr, w->meCycleRang_2, "0", "1"},
      {nullptr, w->sePeriodHour, "", "0"},          {nullptr, w->sePeriodMin, "x", "0"},
      {nullptr, w->sePeriodHour, "7", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field->Name() + " '" + c.typed + "'");
    // The style is clicked first so the field's panel is shown before the field takes focus. A
    // null style marks a field that is outside the cycle panels.
    if (c.style) vcl::SimulateClick(c.style);
    c.field->SetFocus();
    c.field->SetText(c.typed);
    vcl::SimulateKey(c.field, vcl::VK_TAB);
    // Unlike a bad end date, a corrected value lets the Tab move focus on.
    EXPECT_NE(w->ActiveControl(), c.field);
    EXPECT_EQ(c.field->Text(), c.left);
  }
}

// Typing keeps digits and one point. A leading point is dropped (".5" gives "5"), a second point
// is dropped ("2.5.1" gives "2.51"), and letters are dropped ("1a2" gives "12").
TEST_F(PeriodTest, TheHoursOfAnHourlyCycleTakeDigitsAndOnePoint) {
  TJobWindow* w = PeriodicWindow();
  if (!w->rbEveryHour) GTEST_SKIP() << "no hourly cycle in the compatibility build";
  vcl::SimulateClick(w->rbEveryHour);
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {{"1.5", "1.5"}, {".5", "5"}, {"2.5.1", "2.51"}, {"1a2", "12"}, {"12", "12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The field is emptied first, so each case starts from an empty field.
    w->edEveryHour->SetText("");
    w->edEveryHour->SetFocus();
    vcl::SimulateText(w->edEveryHour, c.typed);
    EXPECT_EQ(w->edEveryHour->Text(), c.kept);
  }
  // On leaving, an empty field or a zero value, whether "0" or "0.0", becomes 1.
  for (const char* zero : {"0", "0.0", ""}) {
    w->edEveryHour->SetText(zero);
    w->edEveryHour->SetFocus();
    vcl::SimulateKey(w->edEveryHour, vcl::VK_TAB);
    EXPECT_EQ(w->edEveryHour->Text(), "1") << zero;
  }
}

// An end before the start sets InputError with message 100082, which names the two date fields.
// Focus stays on the end date until it is mended.
TEST_F(PeriodTest, AnEndDateBeforeTheStartIsRefusedUntilItIsMended) {
  TJobWindow* w = PeriodicWindow();
  w->meStartDate->SetText("2024/05/10");
  w->meEndDate->SetFocus();
  w->meEndDate->SetText("2024/05/09");
  vcl::SimulateKey(w->meEndDate, vcl::VK_TAB);
  EXPECT_TRUE(w->InputError);
  EXPECT_EQ(w->MessageCodes, "E;100082;退出日期;开始日期; ");
  EXPECT_EQ(w->ActiveControl(), w->meEndDate);

  // An end equal to the start clears InputError and lets focus move on.
  w->meEndDate->SetText("2024/05/10");  // the same day is a valid end
  vcl::SimulateKey(w->meEndDate, vcl::VK_TAB);
  EXPECT_FALSE(w->InputError);
  EXPECT_NE(w->ActiveControl(), w->meEndDate);

  // Another range: the order does not matter.
  vcl::SimulateClick(w->rbCycleRang_1);
  // OnExit is called directly, without a key. With range 1 chosen, the check leaves the choice at
  // range 1 and raises no error.
  w->meEndDate->OnExit(w->meEndDate);
  EXPECT_TRUE(w->rbCycleRang_1->Checked());
  EXPECT_FALSE(w->InputError);
}

TEST_F(PeriodTest, DatesShownDayFirstAreComparedAsDates) {
  // Sys001 "3" and Sys002 "/" make the host show dates day first with a slash, so today appears as
  // 05/03/2024.
  host_.Settings = {{"Sys001", "3"}, {"Sys002", "/"}};  // day, month, year
  TJobWindow* w = PeriodicWindow();
  ASSERT_EQ(w->meStartDate->Text(), "05/03/2024");
  // 2 June comes after 15 May, though "02/06" sorts before "15/05".
  w->meStartDate->SetText("15/05/2024");
  w->meEndDate->SetText("02/06/2024");
  // As text, "02/06/2024" sorts before "15/05/2024". The check treats them as dates instead, so 2
  // June passes here and 14 May fails below.
  w->meEndDate->OnExit(w->meEndDate);
  EXPECT_FALSE(w->InputError);
  w->meEndDate->SetText("14/05/2024");
  w->meEndDate->OnExit(w->meEndDate);
  EXPECT_TRUE(w->InputError);
}

TEST_F(PeriodTest, TheGenerationTimeShowsTheFirstRun) {
  TJobWindow* w = PeriodicWindow();
  w->sePeriodHour->SetValue(8);
  w->sePeriodMin->SetValue(5);
  // The weekly case moves to the chosen weekday, the daily case keeps the start itself, and the
  // hourly case ignores the start and shows today at the present time.
  const struct {
    vcl::TRadioButton* style;
    std::string start, date, hour, minute;
  } cases[] = {
      // Wednesday 15 May 2024, on Fridays: that week's Friday.
      {w->rdoEveryWeek, "2024/05/15", "2024/05/17", "8", "5"},
      {w->rdoEveryday, "2024/05/15", "2024/05/15", "8", "5"},
      // Hourly: today at the present hour and minute (14:07).
      {w->rbEveryHour, "2024/05/15", "2024/03/05", "14", "07"},
  };
  // Item 5 is Friday, so from Wednesday 2024/05/15 the weekly first run is Friday 05/17.
  w->cboDayofWeek->SetItemIndex(5);
  for (const auto& c : cases) {
    if (!c.style) continue;
    SCOPED_TRACE(c.style->Name());
    vcl::SimulateClick(c.style);
    // The page is made active again on each pass, since the Ctrl+Tab of the pass before left it.
    w->pgOption->SetActivePage(w->tsPeriodOption);
    w->meStartDate->SetText(c.start);
    w->meStartDate->SetFocus();
    // Ctrl+Tab on the start date moves to the next page. The generation time is read only after
    // that page change.
    vcl::SimulateKey(w->meStartDate, vcl::VK_TAB, vcl::ssCtrl);  // the next page
    ASSERT_NE(w->pgOption->ActivePage(), w->tsPeriodOption);
    // The hourly minute shows as two digits ("07"), while the hour in the other cases is unpadded
    // ("8").
    EXPECT_EQ(w->edDate->Text(), c.date);
    EXPECT_EQ(w->edHour->Text(), c.hour);
    EXPECT_EQ(w->edMin->Text(), c.minute);
  }
  // Periodic mode off: the generation time is the user's again.
  SwitchPeriodic(w, false);
  // With periodic mode off, changing pages no longer overwrites a date the user typed.
  w->edDate->SetText("2024/07/01");
  w->pgOption->SetActivePage(w->tsOption2);
  EXPECT_EQ(w->edDate->Text(), "2024/07/01");
}

// ---------------------------------------------------------------------------
// The runs to come.

// The rows of the preview: "number|time|moved conditions".
std::vector<std::string> PreviewRows(TJobWindow* w) {
  // Each row joins the item's caption and its sub-items with "|", so an empty last sub-item leaves
  // a trailing "|", as in "1|2024/03/31 08:05|".
  std::vector<std::string> rows;
  vcl::TListItems* items = w->lvPreview->Items();
  for (int i = 0; i < items->Count(); ++i) {
    vcl::TListItem* item = items->Item(i);
    std::string row = item->Caption();
    for (int j = 0; j < item->SubItems()->Count(); ++j) row += "|" + item->SubItems()->Get(j);
    rows.push_back(row);
  }
  return rows;
}

/* The process's time zone (TZ) while the object lives. */
class ScopedZone {
 public:
  // Calling tzset after TZ is set makes the C library's local-time conversions use the new zone.
  explicit ScopedZone(const char* zone) {
    zone_.emplace("TZ", zone);
    ::tzset();
  }
  // The ScopedEnv is released before tzset, so the library reloads the zone from the environment
  // as ScopedEnv leaves it.
  ~ScopedZone() {
    zone_.reset();
    ::tzset();
  }

 private:
  std::optional<platform::test::ScopedEnv> zone_;
};

// The range sp01 moves with the run: from 7 days before it to the day
// before, as the user sets it on the page.
void SevenDaysBefore(TJobWindow* w) {
  // Needs exactly one condition in cbocondition. The begin and end change buttons are clicked and
  // the offsets -7 and -1 are set. A run on 2024/03/07 then covers 2024/02/29 to 2024/03/06,
  // across the leap day.
  ASSERT_EQ(w->cbocondition->Items()->Count(), 1);
  w->spChangeDate_B->Click();
  w->seDay_B1Enter(w->seDay_B2);
  w->seDay_B2->SetText("-7");
  w->spChangeDate_E->Click();
  w->seDay_B2->SetText("-7");
  w->seDay_E2->SetText("-1");
}

// Each case gets a new window in its own zone, and the preview shows five rows by default. The end
// label gives one of these: the count and last run, no end date, why nothing will run, or a bound
// of 10000 runs.
TEST_F(PeriodTest, ThePreviewShowsTheRunsToComeAndTheSeriesEnd) {
  struct Case {
    const char* what;
    const char* zone;
    std::function<void(TJobWindow*)> set;  // the page's settings
    std::vector<std::string> rows;
    const char* end;
  } cases[] = {
      // Today is Tuesday 2024-03-05 14:07:09.
      {"weekly on Thursday over the week before",
       "UTC",
       [](TJobWindow* w) {
         // Item 4 is Thursday. From Tuesday 03-05 the first run is Thursday 03-07, and the runs
         // follow every seven days.
         vcl::SimulateClick(w->rdoEveryWeek);
         w->cboDayofWeek->SetItemIndex(4);
         // OnChange is called directly after the index is set, as the later tests also do.
         w->cboDayofWeek->OnChange(w->cboDayofWeek);
         SevenDaysBefore(w);
       },
       {"1|2024/03/07 08:05|进货日期 2024/02/29～2024/03/06",
        "2|2024/03/14 08:05|进货日期 2024/03/07～2024/03/13",
        "3|2024/03/21 08:05|进货日期 2024/03/14～2024/03/20",
        "4|2024/03/28 08:05|进货日期 2024/03/21～2024/03/27",
        "5|2024/04/04 08:05|进货日期 2024/03/28～2024/04/03"},
       "没有退出日期"},
      {"the 31st in short months, three runs",
       "UTC",
       [](TJobWindow* w) {
         // The 31st falls back to the month's last day in April, giving 04/30 between 03/31 and
         // 05/31.
         vcl::SimulateClick(w->rdoEveryMonth);
         w->meMonth_D->SetText("31");
         w->meCycleRang_2->SetText("3");
       },
       {"1|2024/03/31 08:05|", "2|2024/04/30 08:05|", "3|2024/05/31 08:05|"},
       "共 3 次，最后一次 2024/05/31 08:05"},
      {"the 29th through a short February, until a date",
       "UTC",
       [](TJobWindow* w) {
         // February 2025 has 28 days, so the 29th becomes 02/28. The 04/15 end stops the series
         // before 04/29, leaving three runs.
         vcl::SimulateClick(w->rdoEveryMonth);
         w->meMonth_D->SetText("29");
         w->meStartDate->SetText("2025/01/01");
         w->meEndDate->SetText("2025/04/15");
       },
       {"1|2025/01/29 08:05|", "2|2025/02/28 08:05|", "3|2025/03/29 08:05|"},
       "共 3 次，最后一次 2025/03/29 08:05"},
      {"an end date before the start",
       "UTC",
       [](TJobWindow* w) {
         // An end before the start gives no rows and a label naming both dates as yyyymmdd.
         w->meStartDate->SetText("2024/03/10");
         w->meEndDate->SetText("2024/03/09");
       },
       {},
       "按此设置不会运行：周期作业的退出日期 20240309 早于开始日期 20240310"},
      {"the first run past the end date",
       "UTC",
       [](TJobWindow* w) {
         // The first run, Friday 03-08, already falls after the 03-07 end, so no run is listed.
         vcl::SimulateClick(w->rdoEveryWeek);
         w->cboDayofWeek->SetItemIndex(5);  // Friday 03-08
         w->meEndDate->SetText("2024/03/07");
       },
       {},
       "按此设置不会运行：第一次运行日 2024/03/08 已过退出日期 2024/03/07"},
      {"the spring gap",
       "Europe/Berlin",
       [](TJobWindow* w) {
         // In Berlin the clocks jump from 02:00 to 03:00 on 2024/03/31, so that run is shown at
         // 03:00 with a note.
         w->sePeriodHour->SetValue(2);
         w->sePeriodMin->SetValue(30);
         w->meStartDate->SetText("2024/03/30");
         w->meCycleRang_2->SetText("3");
       },
       {"1|2024/03/30 02:30|", "2|2024/03/31 03:00（时钟拨快，无 02:30）|", "3|2024/04/01 02:30|"},
       "共 3 次，最后一次 2024/04/01 02:30"},
      {"the autumn repeat",
       "Europe/Berlin",
       [](TJobWindow* w) {
         // 02:30 happens twice in Berlin on 2024/10/27. Both the row and the end label note that
         // the run is made only at the first.
         w->sePeriodHour->SetValue(2);
         w->sePeriodMin->SetValue(30);
         w->meStartDate->SetText("2024/10/26");
         w->meCycleRang_2->SetText("2");
       },
       {"1|2024/10/26 02:30|", "2|2024/10/27 02:30（时钟拨回，只在第一次运行）|"},
       "共 2 次，最后一次 2024/10/27 02:30（时钟拨回，只在第一次运行）"},
      {"a moving range whose other end is no date",
       "UTC",
       [](TJobWindow* w) {
         // With sp01's final date empty, the moved range shows only its start, the run date,
         // followed by an open "～".
         w->meStartDate->SetText("2024/03/06");
         w->sp01->edFinal()->SetText("");
         w->spChangeDate_B->Click();
         w->meCycleRang_2->SetText("2");
       },
       {"1|2024/03/06 08:05|进货日期 2024/03/06～", "2|2024/03/07 08:05|进货日期 2024/03/07～"},
       "共 2 次，最后一次 2024/03/07 08:05"},
      {"an end too far to count",
       "UTC",
       [](TJobWindow* w) {
         // An end in 2400 gives more than 10000 runs, so the label shows that bound instead of a
         // count, while the list keeps its one row.
         w->meStartDate->SetText("2024/03/06");
         w->meEndDate->SetText("2400/01/01");
         w->sePreviewCount->SetValue(1);
       },
       {"1|2024/03/06 08:05|"},
       "超过 10000 次"},
      {"a start in the past: the first runs at once, then the last missed",
       "UTC",
       [](TJobWindow* w) {
         // The start is 03/01 and now is 03/05 14:07. The default choice runs the first missed run
         // and the last one (03/05 08:05) at once and leaves out 03/02 to 03/04.
         w->meStartDate->SetText("2024/03/01");
         w->sePreviewCount->SetValue(3);
       },
       {"1|2024/03/01 08:05（已过，提交后即运行）|", "2|2024/03/05 08:05（已过，提交后即运行）|",
        "3|2024/03/06 08:05|"},
       "没有退出日期"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The zone is set before the window is made and lasts past w->Close at the end of the pass, so
    // every preview date is computed in it.
    const ScopedZone zone(c.zone);
    TJobWindow* w = PeriodicWindow();
    // These defaults come before c.set, so a case can override the period time or sp01's dates.
    w->sp01->edBegin()->SetText("2024/01/01");
    w->sp01->edFinal()->SetText("2024/01/31");
    w->sePeriodHour->SetValue(8);
    w->sePeriodMin->SetValue(5);
    c.set(w);
    EXPECT_EQ(PreviewRows(w), c.rows);
    EXPECT_EQ(w->lblPreviewEnd->Caption(), c.end);
    w->Close();
  }
}

// The preview is the runner's own stepping: each next run made when the
// run before ends, a minute after it was due, with the dates moved as the
// runner moves them.
TEST_F(PeriodTest, ThePreviewIsWhatTheRunnerMakesRunByRun) {
  // Item 1 is Monday. No period time is set here, so the runs fall at 00:00.
  TJobWindow* w = PeriodicWindow();
  w->sp01->edBegin()->SetText("2024/01/01");
  w->sp01->edFinal()->SetText("2024/01/31");
  vcl::SimulateClick(w->rdoEveryWeek);
  w->cboDayofWeek->SetItemIndex(1);
  w->cboDayofWeek->OnChange(w->cboDayofWeek);
  SevenDaysBefore(w);
  // Twenty rows are asked for, more than the 16 runs before the 06/30 end, so the end date and not
  // the count stops both lists.
  w->sePreviewCount->SetValue(20);
  w->meEndDate->SetText("2024/06/30");
  ASSERT_TRUE(w->BuildRequest());
  const Variant request = w->Request;
  // The series is read from the same Variant request the window builds, so the stepping below
  // starts from what would be sent.
  const std::optional<PeriodSeries::TSeries> series = PeriodSeries::ReadSeries(request);
  ASSERT_TRUE(series);
  std::optional<PeriodSeries::TNextRun> run = PeriodSeries::FirstRun(*series, w->FirstRunDate, 0);
  ASSERT_TRUE(run);
  std::vector<std::string> made;
  for (int no = 1; run && no <= 20; ++no) {
    // RunValues gives the parameters moved for the run date. values[1][1] and [1][2] are the moved
    // sp01 dates as yyyymmdd, cut into year, month and day for the row.
    const Variant values = PeriodSeries::RunValues(*series, request[2], run->RunDate);
    const std::string from = platform::VarToStr(values[1][1]),
                      to = platform::VarToStr(values[1][2]);
    // The due instant is turned into wall-clock time in the process's zone for the row's time.
    const WallClock::TLocalTime at = WallClock::InstantToLocal(run->DueAt);
    char text[96];
    std::snprintf(text, sizeof text, "%d|%04d/%02d/%02d %02d:%02d|进货日期 %s/%s/%s～%s/%s/%s", no,
                  at.Year, at.Month, at.Day, at.Hour, at.Minute, from.substr(0, 4).c_str(),
                  from.substr(4, 2).c_str(), from.substr(6).c_str(), to.substr(0, 4).c_str(),
                  to.substr(4, 2).c_str(), to.substr(6).c_str());
    made.push_back(text);
    // NextRun is given the run's number, its due time and run date, and a finish 60 seconds after
    // it was due. The loop ends after 20 runs or when NextRun returns none.
    run = PeriodSeries::NextRun(*series, no, run->DueAt, run->RunDate, run->DueAt + 60);
  }
  // 03-11 to 06-24 spans 15 weeks, which gives 16 Mondays.
  ASSERT_EQ(made.size(), 16u);  // Mondays from 03-11 to 06-24
  EXPECT_EQ(PreviewRows(w), made);
  EXPECT_EQ(w->lblPreviewEnd->Caption(), "共 16 次，最后一次 2024/06/24 00:00");
}

TEST_F(PeriodTest, ThePreviewIsReachedByTheKeyboardBelowTheGroupsItLeavesInPlace) {
  TJobWindow* w = PeriodicWindow();
  // The groups keep their places; the page grew to hold the preview.
  EXPECT_EQ(w->gbDynamicFields->Top(), 232);
  EXPECT_EQ(w->gbDynamicFields->Height(), 120);
  EXPECT_EQ(w->gbCycleRang->Top(), 138);
  // The list starts below the bottom of gbDynamicFields, and the end label ends inside the page's
  // client area.
  EXPECT_GE(w->lvPreview->Top(), w->gbDynamicFields->Top() + w->gbDynamicFields->Height());
  EXPECT_LE(w->lblPreviewEnd->Top() + w->lblPreviewEnd->Height(),
            w->tsPeriodOption->ClientHeight());
  // These label focus controls carry the Alt accelerators used below: Alt+V for the list and Alt+N
  // for the count.
  EXPECT_EQ(w->lblPreview->FocusControl(), w->lvPreview);
  EXPECT_EQ(w->lblPreviewCount->FocusControl(), w->sePreviewCount);
  EXPECT_EQ(w->lvPreview->Items()->Count(), 5);  // five runs at first
  // Alt+N: the count; typed 3, three runs.
  vcl::SimulateKey(w->meStartDate, 'N', vcl::ssAlt);
  ASSERT_EQ(w->ActiveControl(), w->sePreviewCount);
  // SelectAll makes the typed 3 replace the count. The list follows the typed text without the
  // field being left.
  w->sePreviewCount->SelectAll();
  vcl::SimulateText(w->sePreviewCount, "3");
  EXPECT_EQ(w->lvPreview->Items()->Count(), 3);
  // Tab goes on to the list; Alt+V reaches it from anywhere on the page.
  vcl::SimulateKey(w->sePreviewCount, vcl::VK_TAB);
  EXPECT_EQ(w->ActiveControl(), w->lvPreview);
  vcl::SimulateKey(w->meStartDate, 'V', vcl::ssAlt);
  EXPECT_EQ(w->ActiveControl(), w->lvPreview);
  // Never more than 20.
  w->sePreviewCount->SetText("50");
  vcl::SimulateKey(w->sePreviewCount, vcl::VK_TAB);
  EXPECT_EQ(w->lvPreview->Items()->Count(), 20);
}

// The catch-up item decides which missed runs are made on submit. Item 0 makes the first and the
// latest missed runs, item 1 makes each missed run in turn, and item 2 makes only the first before
// the schedule goes on.
TEST_F(PeriodTest, TheChoiceForMissedRunsGoesWithTheScheduleAndShowsInThePreview) {
  struct Case {
    int item;
    // Item 0 sends the block without a fifth element; items 1 and 2 append their index.
    const char* block;  // the schedule block sent
    std::vector<std::string> rows;
  } cases[] = {
      // Daily at 08:05 from 03-01; now is 03-05 14:07: 03-01 runs at once.
      {0,
       "['Y','08:05',[0,'1'],['20240301',0]]",
       {"1|2024/03/01 08:05（已过，提交后即运行）|", "2|2024/03/05 08:05（已过，提交后即运行）|",
        "3|2024/03/06 08:05|"}},
      {1,
       "['Y','08:05',[0,'1'],['20240301',0],1]",
       {"1|2024/03/01 08:05（已过，提交后即运行）|", "2|2024/03/02 08:05（已过，提交后即运行）|",
        "3|2024/03/03 08:05（已过，提交后即运行）|"}},
      {2,
       "['Y','08:05',[0,'1'],['20240301',0],2]",
       {"1|2024/03/01 08:05（已过，提交后即运行）|", "2|2024/03/06 08:05|", "3|2024/03/07 08:05|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TJobWindow* w = PeriodicWindow();
    w->sePeriodHour->SetValue(8);
    w->sePeriodMin->SetValue(5);
    w->meStartDate->SetText("2024/03/01");
    w->sePreviewCount->SetValue(3);
    // Alt+M reaches the list of choices.
    vcl::SimulateKey(w->meStartDate, 'M', vcl::ssAlt);
    ASSERT_EQ(w->ActiveControl(), w->cboCatchUp);
    w->cboCatchUp->SetItemIndex(c.item);
    // OnChange is fired directly after the index is set, and the preview rows are checked right
    // after it.
    w->cboCatchUp->OnChange(w->cboCatchUp);
    EXPECT_EQ(PreviewRows(w), c.rows);
    ASSERT_TRUE(w->BuildRequest());
    EXPECT_EQ(Show(w->Request[3]), c.block);
    w->Close();
  }
}

}  // namespace
}  // namespace jobs_test
