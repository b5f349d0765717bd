// The job window's periodic page: periodic mode on and off, the cycle style
// and range with their entry rules, the schedule and first run they give,
// and the dynamic date fields.

#include <algorithm>
#include <cstdio>
#include <optional>

#include "controls/BtChkBox.h"
#include "controls/VkSpin.h"
#include "jobs/BaseOpt.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/NumText.h"
#include "platform/core/SysUtils.h"
#include "runtime/JobRequest.h"
#include "runtime/LibStrs.h"
#include "runtime/PeriodSeries.h"
#include "runtime/WallClock.h"

namespace BaseOpt {

using platform::Variant;

namespace {

// A text read as a whole number; 0 when it is not one.
int NumberOr0(const std::string& text) {
  // Trims first, so " 12 " reads as 12; an empty, fractional or non-numeric text gives 0, which
  // the exit handlers below treat the same as a typed 0.
  return platform::TryStrToInt(platform::Trim(text)).value_or(0);
}

// "%.2d" pads with zeros to at least two digits, so 7 gives "07" while 123 stays "123"; 16 bytes
// hold any int.
std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d", n);
  return text;
}

// A message of the series' rules (UTF-8) in the window's texts (GB).
std::string FromRules(const std::string& utf8) {
  // The preview's texts are in code page 936, so a series message is widened from UTF-8 first and
  // then narrowed to that code page.
  return platform::WideToBytes(platform::Utf8ToWide(utf8), 936);
}

// Reads one field of a date-shift record as split by LibStrs::kFieldSeparator; the record layout
// is read with this in PreviewRequest and RefreshPreview.
std::string Field(const std::string& record, int index) {
  return LibStrs::GetField(record, LibStrs::kFieldSeparator, index);
}

}  // namespace

// ---------------------------------------------------------------------------
// Periodic mode.

void TfrmBaseOpt::btnPeriodClick(vcl::TObject*) {
  // Any exception is recorded instead of leaving the click handler; steps done before the throw
  // stay done.
  try {
    pnEdit->SetVisible(false);
    // SetFocus raises on a control that cannot take the focus, hence the CanFocus check.
    if (Panel1->CanFocus()) Panel1->SetFocus();
    tsPeriodOption->SetTabVisible(btnPeriod->Down());
    if (btnPeriod->Down()) {
      // PeriodPageFresh is true only until the first PreparePeriodPage, so SavedRequired keeps the
      // required list from before periodic mode was first switched on, and later switch-ons do not
      // overwrite it.
      if (PeriodPageFresh) {
        SavedRequired = RequiredFields;
        for (vcl::TPanel* panel : {pnDay, pnWeek, pnMonth}) {
          panel->SetLeft(110);
          panel->SetTop(13);
        }
      }
      // Must come before RefreshPreview, because it clears PeriodPageFresh, and before
      // ComposeRequired, because it sets CycleStyleRequired.
      PreparePeriodPage();
      pgOption->SetActivePage(tsPeriodOption);
      grpGenTime->SetEnabled(false);
      rdoExceptTime->SetChecked(true);  // its click runs when it was not checked
      edDate->SetEditMask(DateMask());
      edDate->SetText(meStartDate->Text());
      // ComposeRequired drops empty parts: with the daily cycle and no end date this is
      // "meDay,meStartDate" followed by GenTimeRequired.
      ComposeRequired({CycleStyleRequired, CycleRangeRequired, GenTimeRequired});
      // Last, so the preview sees the prepared page and the checked generation time.
      RefreshPreview();
    } else {
      pgOption->SetActivePageIndex(0);
      grpGenTime->SetEnabled(true);
      // Checking a radio button that is already checked fires no click, so the handler is called
      // directly to switch pnlTime off and drop the generation-time field.
      if (rdoQueue->Checked()) {
        rdoQueueClick(rdoQueue);
      } else {
        rdoQueue->SetChecked(true);
      }
      ComposeRequired({GenTimeRequired});
    }
  } catch (const std::exception& e) {
    RecordError(e.what());
  }
}

void TfrmBaseOpt::PreparePeriodPage() {
  if (PeriodPageFresh) {
    // First preparation only: list choices go to their first item and every cycle count starts at
    // "1".
    for (vcl::TComboBox* list : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2}) list->SetItemIndex(0);
    for (VkSpin::TVkSpinEdit* count : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
      count->SetText("1");
    rules_->Build(
        *this, DateFields, 4,
        [this] {
          // At least one element even when the window has no conditions; only the conditions that
          // are not reserved get captions.
          Variant captions = platform::VarArrayCreate({{1, std::max(ConditionCount, 1)}});
          FillConditionCaptions(captions, ConditionCount - ReservedConditions);
          return captions;
        },
        gbDynamicFields);
  }
  meStartDate->SetEditMask(DateMask());
  // Every switch-on resets the start date to today, in the display date format.
  meStartDate->SetText(LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(), platform::Date()));
  // On the first switch-on no style handler runs below, so this daily default is what gets
  // required.
  CycleStyleRequired = "meDay,meStartDate";
  // On later switch-ons the checked style's handler runs again to restore its panel, its required
  // fields and the rule controls.
  if (!PeriodPageFresh) {
    rules_->Show();
    if (rdoEveryWeek->Checked()) {
      rdoEveryWeekClick(rdoEveryWeek);
    } else if (rdoEveryMonth->Checked()) {
      rdoEveryMonthClick(rdoEveryMonth);
      // rdoEveryMonthClick always requires the first monthly variant's fields, so the checked
      // variant's handler runs after it to correct them.
      if (rdomonth_2->Checked()) {
        rdomonth_2Click(rdomonth_2);
      } else {
        rdomonth_1Click(rdomonth_1);
      }
    } else if (rbEveryHour && rbEveryHour->Checked()) {
      rbEveryHourClick(rbEveryHour);
    } else {
      rdoEverydayClick(rdoEveryday);
    }
  }
  // Cleared last so that every branch above still sees whether this is the first preparation.
  PeriodPageFresh = false;
}

void TfrmBaseOpt::tsPeriodOptionShow(vcl::TObject*) {
  // The window only grows here; a larger size chosen by the user is kept.
  if (Width() < 538) SetWidth(538);
  if (Height() < 424) SetHeight(424);
  HoldPage(tsPeriodOption);
}

bool TfrmBaseOpt::HourlyCycle() const {
  // rbEveryHour is null in the compatibility build, so this is false there.
  return btnPeriod->Down() && rbEveryHour && rbEveryHour->Checked();
}

std::string TfrmBaseOpt::FirstRunBase() {
  if (!HourlyCycle()) return FirstRunDate;
  // No first run date is computed for hours: the first run is on the start
  // date, or today when the start has passed.
  const std::string today = LibStrs::DateAdd(Variant(platform::Date()), "D", 0);
  const std::string start = ToStorageDate(meStartDate->Text());
  // A start that is no date (YmdToDate gives 0) or that is not after today falls back to today.
  return LibStrs::YmdToDate(start).Value != 0 && start > today ? start : today;
}

// ---------------------------------------------------------------------------
// The schedule.

void TfrmBaseOpt::ComposeSchedule() {
  // Recreated on each call so nothing of an earlier style lingers; style codes written below are 0
  // daily, 1 weekly, 2 monthly, 3 hourly.
  Schedule = platform::VarArrayCreate({{0, 1}});
  try {
    if (rdoEveryWeek->Checked()) {
      Schedule[0] = Variant(int32_t{1});
      // Weekly parameters: the interval text as typed and the weekday list's index.
      Schedule[1] = platform::VarArrayOf(
          {Variant(meWeek->Text()), Variant(static_cast<int32_t>(cboDayofWeek->ItemIndex()))});
    } else if (rdoEveryMonth->Checked()) {
      Schedule[0] = Variant(int32_t{2});
      if (rdomonth_1->Checked()) {
        // Monthly variant 0: [0, months, day]; variant 1: [1, months, and the indexes of the two
        // lists].
        Schedule[1] = platform::VarArrayOf(
            {Variant(int32_t{0}), Variant(meMonth_M1->Text()), Variant(meMonth_D->Text())});
      } else {
        Schedule[1] =
            platform::VarArrayOf({Variant(int32_t{1}), Variant(meMonth_M2->Text()),
                                  Variant(static_cast<int32_t>(cbo1Month_M2->ItemIndex())),
                                  Variant(static_cast<int32_t>(cbo2Month_M2->ItemIndex()))});
      }
    } else if (rbEveryHour && rbEveryHour->Checked()) {
      Schedule[0] = Variant(int32_t{3});
      const std::optional<double> hours =
          platform::TryStrToFloat(platform::Trim(edEveryHour->Text()));
      // An unreadable hour count throws, leaving Schedule[0] at 3 and Schedule[1] unassigned;
      // "1.5" gives 1.5 hours.
      if (!hours) throw platform::EConvertError("'" + edEveryHour->Text() + "' is not a number");
      Schedule[1] = Variant(*hours);
    } else {
      Schedule[0] = Variant(int32_t{0});
      // The default when no other style is checked: daily with the interval text.
      Schedule[1] = Variant(meDay->Text());
    }
  } catch (const std::exception& e) {
    // What is filled stays; the rest is unassigned.
    RecordError(e.what());
  }
}

Variant TfrmBaseOpt::CycleRangeValue() {
  // Counts stay as typed text; only the dates are turned into storage form.
  const Variant start(ToStorageDate(meStartDate->Text()));
  if (rbCycleRang_2->Checked())
    return platform::VarArrayOf({start, Variant(int32_t{1}), Variant(meCycleRang_2->Text())});
  if (rbCycleRang_3->Checked())
    return platform::VarArrayOf(
        {start, Variant(int32_t{2}), Variant(ToStorageDate(meEndDate->Text()))});
  return platform::VarArrayOf({start, Variant(int32_t{0})});
}

void TfrmBaseOpt::pgOptionChange(vcl::TObject* sender) {
  TfrmBaseGene::pgOptionChange(sender);
  // The base page-change handling always runs; the rest only in periodic mode.
  if (!btnPeriod->Down()) return;
  // The generation time shows the first run.
  ComposeSchedule();
  const std::string first = NextPeriodDate(ToStorageDate(meStartDate->Text()), Schedule);
  edDate->SetEditMask(DateMask());
  // Hourly cycles have no computed first run date: the generation time shows today and the present
  // hour and minute; seconds are left as they are.
  if (HourlyCycle()) {
    const platform::DateTime now = platform::Now();
    int hour, minute, second, msec;
    platform::DecodeTime(now, hour, minute, second, msec);
    edDate->SetText(LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(), platform::Date()));
    edHour->SetText(TwoDigits(hour));
    edMin->SetText(TwoDigits(minute));
  } else {
    edDate->SetText(
        LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(), LibStrs::YmdToDate(first)));
    edHour->SetText(sePeriodHour->Text());
    edMin->SetText(sePeriodMin->Text());
  }
}

// ---------------------------------------------------------------------------
// Cycle style and range.

void TfrmBaseOpt::ComposePeriodRequired() {
  // Unlike the switch-on in btnPeriodClick, the list from before periodic mode is kept in front.
  ComposeRequired({SavedRequired, CycleStyleRequired, CycleRangeRequired, GenTimeRequired});
}

void TfrmBaseOpt::ShowCyclePanel(vcl::TPanel* shown) {
  // Null panels (pnEveryHour in the compatibility build) are skipped.
  for (vcl::TPanel* panel : {pnDay, pnWeek, pnMonth, pnEveryHour})
    if (panel) panel->SetVisible(panel == shown);
}

void TfrmBaseOpt::rdoEverydayClick(vcl::TObject*) {
  ShowCyclePanel(pnDay);
  pnDay->SetLeft(110);
  pnDay->SetTop(13);
  CycleStyleRequired = "meDay,meStartDate";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rdoEveryWeekClick(vcl::TObject*) {
  ShowCyclePanel(pnWeek);
  pnWeek->SetLeft(110);
  pnWeek->SetTop(13);
  CycleStyleRequired = "meWeek,meStartDate";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rdoEveryMonthClick(vcl::TObject*) {
  ShowCyclePanel(pnMonth);
  pnMonth->SetLeft(110);
  pnMonth->SetTop(13);
  CycleStyleRequired = "meMonth_M1,meMonth_D,meStartDate";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rdomonth_1Click(vcl::TObject*) {
  CycleStyleRequired = "meMonth_M1,meMonth_D,meStartDate";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rdomonth_2Click(vcl::TObject*) {
  CycleStyleRequired = "meMonth_M2,meStartDate";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rbEveryHourClick(vcl::TObject*) {
  // Does nothing in the compatibility build, which has no hourly panel.
  if (!pnEveryHour) return;
  ShowCyclePanel(pnEveryHour);
  pnEveryHour->SetLeft(103);
  pnEveryHour->SetTop(70);
  CycleStyleRequired = "edEveryHour,meStartDate";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rbCycleRang_1Click(vcl::TObject*) {
  // Without an end date no range field is required.
  CycleRangeRequired.clear();
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rbCycleRang_2Click(vcl::TObject*) {
  CycleRangeRequired = "meCycleRang_2";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::rbCycleRang_3Click(vcl::TObject*) {
  CycleRangeRequired = "meEndDate";
  ComposePeriodRequired();
  RefreshPreview();
}

void TfrmBaseOpt::meCycleRang_2Change(vcl::TObject*) {
  // Already the checked range: SetChecked would fire no click, so only the preview is refreshed.
  if (rbCycleRang_2->Checked()) {
    RefreshPreview();
    return;
  }
  // Otherwise the click handler sets the required field and refreshes the preview.
  rbCycleRang_2->SetChecked(true);  // runs its click
}

void TfrmBaseOpt::meEndDateChange(vcl::TObject*) {
  if (rbCycleRang_3->Checked()) {
    RefreshPreview();
    return;
  }
  rbCycleRang_3->SetChecked(true);  // runs its click
}

bool TfrmBaseOpt::EndBeforeStart() {
  // Dates are compared as dates: a day-first or month-first display does
  // not sort. Texts that are no dates are compared as they stand.
  const std::string start = ToStorageDate(meStartDate->Text());
  const std::string end = ToStorageDate(meEndDate->Text());
  // Both texts must convert to real dates to be compared in storage form; otherwise the raw
  // display texts are compared.
  if (LibStrs::YmdToDate(start).Value != 0 && LibStrs::YmdToDate(end).Value != 0)
    return end < start;
  return meEndDate->Text() < meStartDate->Text();
}

void TfrmBaseOpt::meEndDateExit(vcl::TObject*) {
  if (rbCycleRang_3->Checked() && EndBeforeStart()) {
    // The message carries the end-date option's caption and the start-date label's caption.
    ShowMessageCode("E;100082;" + rbCycleRang_3->Caption() + ";" + lblPeriod11->Caption());
    if (meEndDate->CanFocus()) meEndDate->SetFocus();
    // Set after the focus is back: entering a date field clears the flag.
    InputError = true;
    return;
  }
  // A valid exit clears a flag an earlier failed exit set.
  InputError = false;
}

// ---------------------------------------------------------------------------
// Entry rules.

void TfrmBaseOpt::meDayExit(vcl::TObject* sender) {
  // Shared by several count fields; a sender that is not a spin edit is ignored. "0", "" and "abc"
  // all become "1".
  if (auto* count = dynamic_cast<VkSpin::TVkSpinEdit*>(sender);
      count && NumberOr0(count->Text()) == 0)
    count->SetText("1");
}

void TfrmBaseOpt::meMonth_DExit(vcl::TObject*) {
  const int day = NumberOr0(meMonth_D->Text());
  if (day == 0) meMonth_D->SetText("1");
  // Days 1 to 31 pass unchanged; 45 becomes "31".
  if (day >= 32) meMonth_D->SetText("31");
}

void TfrmBaseOpt::sePeriodHourExit(vcl::TObject* sender) {
  // Only an empty, unreadable or zero text is rewritten, so "0" stays and "x" becomes "0".
  if (auto* time = dynamic_cast<VkSpin::TVkSpinEdit*>(sender); time && NumberOr0(time->Text()) == 0)
    time->SetText("0");
}

void TfrmBaseOpt::edEveryHourKeyPress(vcl::TObject*, char& key) {
  const std::string text = edEveryHour->Text();
  if ((key >= '0' && key <= '9') || key == '\b') return;
  // A point is accepted only after some text and when none is present yet; the whole text is
  // checked, not the caret position.
  if (key == '.' && !text.empty() && text.find('.') == std::string::npos) return;
  // A key of 0 drops the keystroke.
  key = 0;
}

void TfrmBaseOpt::edEveryHourExit(vcl::TObject*) {
  const std::optional<double> hours = platform::TryStrToFloat(platform::Trim(edEveryHour->Text()));
  // "0", "0.0", empty and unreadable texts all become "1".
  if (!hours || *hours == 0) edEveryHour->SetText("1");
}

// ---------------------------------------------------------------------------
// The dynamic date fields.

// Each change of a rule shows the runs to come afresh.

void TfrmBaseOpt::StoreDynamicRule() {
  // The record is stored before the preview is built, because PreviewRequest reads
  // DynamicFieldRules.
  rules_->Store();
  RefreshPreview();
}

// Only shows the selected condition's record; no rule changes, so the preview is not refreshed.
void TfrmBaseOpt::cboconditionChange(vcl::TObject*) { rules_->Show(); }

void TfrmBaseOpt::edChangeDateClick(vcl::TObject* sender) {
  // The second argument tells the editor whether the box itself sent the click.
  rules_->SideClicked(*rules_->SideOf(edChangeDate), sender == edChangeDate);
  RefreshPreview();
}

void TfrmBaseOpt::spChangeDate_BClick(vcl::TObject* sender) {
  rules_->SideClicked(*rules_->SideOf(spChangeDate_B), sender == spChangeDate_B);
  RefreshPreview();
}

void TfrmBaseOpt::spChangeDate_EClick(vcl::TObject* sender) {
  rules_->SideClicked(*rules_->SideOf(spChangeDate_E), sender == spChangeDate_E);
  RefreshPreview();
}

void TfrmBaseOpt::cboDay2Change(vcl::TObject*) {
  rules_->RuleChanged(*rules_->SideOf(cboDay2));
  RefreshPreview();
}
void TfrmBaseOpt::cboDay_B2Change(vcl::TObject*) {
  rules_->RuleChanged(*rules_->SideOf(cboDay_B2));
  RefreshPreview();
}
void TfrmBaseOpt::cboDay_E2Change(vcl::TObject*) {
  rules_->RuleChanged(*rules_->SideOf(cboDay_E2));
  RefreshPreview();
}

void TfrmBaseOpt::seDay1Change(vcl::TObject*) {
  // The rule editor records the change before the preview reads the records.
  rules_->Changed();
  RefreshPreview();
}
void TfrmBaseOpt::seDay_B1Change(vcl::TObject*) {
  rules_->Changed();
  RefreshPreview();
}
void TfrmBaseOpt::seDay1Enter(vcl::TObject*) { rules_->Entered(); }
void TfrmBaseOpt::seDay_B1Enter(vcl::TObject*) { rules_->Entered(); }

void TfrmBaseOpt::seDay_B1Exit(vcl::TObject* sender) {
  // The static rule-editor operation normalises the field that was left.
  if (auto* field = dynamic_cast<VkSpin::TVkSpinEdit*>(sender)) DateRules::TRuleEditor::Left(field);
}

// ---------------------------------------------------------------------------
// The runs to come.

void TfrmBaseOpt::PeriodSettingChange(vcl::TObject*) { RefreshPreview(); }

Variant TfrmBaseOpt::ScheduleBlock() {
  char runTime[16];
  // With hour 9 and minute 5 the run time is "09:05".
  std::snprintf(runTime, sizeof runTime, "%.2d:%.2d", sePeriodHour->Value(), sePeriodMin->Value());
  Variant block =
      platform::VarArrayOf({Variant("Y"), Variant(runTime), Schedule, CycleRangeValue()});
  // A job without the choice makes up the last run missed: the first item
  // is left unsaid, as earlier requests are.
  if (cboCatchUp->ItemIndex() > 0) {
    // Item 0 is sent as a four-element block; items 1 and 2 extend it to index 4.
    block.Redim(4);
    block[4] = Variant(static_cast<int32_t>(cboCatchUp->ItemIndex()));
  }
  return block;
}

Variant TfrmBaseOpt::PreviewRequest() {
  // A negative ConditionCount is treated as 0; the reserved conditions are not filled.
  const int count = std::max(ConditionCount, 0), own = ConditionCount - ReservedConditions;
  Variant captions = platform::VarArrayCreate({{1, count}});
  Variant values = platform::VarArrayCreate({{1, count}});
  if (!FillConditionCaptions(captions, own) || !FillConditionValues(values, own))
    throw platform::EConvertError("the conditions cannot be read");
  ComposeSchedule();
  // The records with the index of the value each rewrites, as a submission
  // appends it (only the first index of a record is read).
  const int32_t rules = DynamicFieldRules->Count();
  Variant dynamic = platform::VarArrayCreate({{0, rules}});
  dynamic[0] = Variant(rules);
  for (int32_t i = 1; i <= rules; ++i) {
    std::string record = DynamicFieldRules->Get(i - 1);
    for (int32_t j = 1; j <= count; ++j)
      if (captions[j].IsArray() && platform::VarToStr(captions[j][1]) == Field(record, 2))
        record += LibStrs::kFieldSeparator + std::to_string(j);
    dynamic[i] = Variant(record);
  }
  // Element 0 is empty, then captions, values, the schedule block and the dynamic-field block.
  return platform::VarArrayOf({Variant(""), captions, values, ScheduleBlock(), dynamic});
}

void TfrmBaseOpt::RefreshPreview() {
  // Any of these may still be missing, so the preview keeps its old content.
  if (!lvPreview || !lblPreviewEnd || !btnPeriod || !DynamicFieldRules) return;
  vcl::TListItems* items = lvPreview->Items();
  items->BeginUpdate();
  items->Clear();
  std::string end;
  // Before the page is first prepared its controls are not yet set.
  if (btnPeriod->Down() && !PeriodPageFresh) {
    // Now, as the instant the wall clock shows.
    int year, month, day, hour, minute, second, msec;
    const platform::DateTime now = platform::Now();
    platform::DecodeDate(now, year, month, day);
    platform::DecodeTime(now, hour, minute, second, msec);
    // A local time with no instant gives 0, so no run then counts as past.
    const int64_t nowInstant =
        WallClock::LocalToInstant({year, month, day, hour, minute, second}).value_or(0);
    const auto date = [this](const std::string& ymd) {
      const platform::DateTime value = LibStrs::YmdToDate(ymd);
      // A value that is no date is shown as it stands.
      return value.Value != 0 ? LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(), value)
                              : ymd;
    };
    const auto when = [&](const PeriodSeries::TPlannedRun& run) {
      // Runs carry instants; they are shown in local wall-clock time.
      const WallClock::TLocalTime at = WallClock::InstantToLocal(run.DueAt);
      char time[16], asked[16];
      std::snprintf(time, sizeof time, "%.2d:%.2d", at.Hour, at.Minute);
      std::snprintf(asked, sizeof asked, "%.2d:%.2d", run.Asked.Hour, run.Asked.Minute);
      std::string text = date(WallClock::DateText(at)) + " " + time;
      // Notes for a time the clock skipped and one it repeats.
      if (run.Kind == WallClock::TWallKind::kSkipped)
        text += std::string("（时钟拨快，无 ") + asked + "）";
      if (run.Kind == WallClock::TWallKind::kRepeated) text += "（时钟拨回，只在第一次运行）";
      // A run due before now runs as soon as the job is submitted.
      if (run.DueAt < nowInstant) text += "（已过，提交后即运行）";
      return text;
    };
    try {
      const Variant request = PreviewRequest();
      const std::optional<PeriodSeries::TSeries> series = PeriodSeries::ReadSeries(request);
      // A request the series rules cannot read is shown as a reason the job never runs.
      if (!series) throw platform::EConvertError("no schedule");
      // The first run as a submission sets it: the first run date, or for
      // hours the time of submission.
      const std::string firstDate = NextPeriodDate(series->StartDate, series->Schedule);
      const std::optional<PeriodSeries::TNextRun> first =
          PeriodSeries::FirstRun(*series, firstDate, nowInstant);
      if (!first) {
        end = "按此设置不会运行";
        // A first run date after the end date is spelled out only for the end-date range.
        if (!firstDate.empty() && series->RangeKind == 2)
          end += "：第一次运行日 " + date(firstDate) + " 已过退出日期 " + date(series->EndDate);
      } else {
        const Variant& values = request[JobRequest::kValues];
        const Variant& captions = request[JobRequest::kCaptions];
        const Variant& dynamic = request[JobRequest::kDynamicFields];
        const PeriodSeries::TUpcoming upcoming = PeriodSeries::Upcoming(
            *series, *first, values, std::clamp(sePreviewCount->Value(), 1, 20), nowInstant);
        for (const PeriodSeries::TPlannedRun& run : upcoming.Runs) {
          // Every condition that moves, with the value this run gives it.
          std::string moved;
          for (int32_t i = 1; i <= dynamic[0].AsInteger(); ++i) {
            const std::string record = platform::VarToStr(dynamic[i]);
            // Field 1 other than "1" marks a range record, whose moving flag is field 3 or 8 and
            // whose value index is field 14; a single date uses field 3 and index field 9.
            const bool range = Field(record, 1) != "1";
            if (Field(record, 3) != "Y" && (!range || Field(record, 8) != "Y")) continue;
            const std::optional<int> k = platform::TryStrToInt(Field(record, range ? 14 : 9));
            // A missing or out-of-range index skips the record instead of failing the row.
            if (!k || *k < 1 || *k > run.Values.HighBound()) continue;
            const Variant& value = run.Values[*k];
            std::string shown = platform::VarToStr(captions[*k][0]) + " ";
            // A range value shows as from～to; a single value as one date.
            if (value.IsArray())
              shown +=
                  date(platform::VarToStr(value[1])) + "～" + date(platform::VarToStr(value[2]));
            else
              shown += date(platform::VarToStr(value));
            moved += (moved.empty() ? "" : "；") + shown;
          }
          vcl::TListItem* item = items->Add();
          item->SetCaption(std::to_string(run.No));
          item->SubItems()->Add(when(run));
          item->SubItems()->Add(moved);
        }
        // A known total comes with its last run; otherwise the reason the series stopped, the
        // count limit for a bounded range, or no end at all.
        if (upcoming.Total) {
          end = "共 " + std::to_string(*upcoming.Total) + " 次，最后一次 " + when(*upcoming.Last);
        } else if (!upcoming.Stopped.empty()) {
          end = "之后的运行无法计算：" + FromRules(upcoming.Stopped);
        } else if (series->RangeKind != 0) {
          end = "超过 " + std::to_string(PeriodSeries::kCountLimit) + " 次";
        } else {
          end = "没有退出日期";
        }
      }
    } catch (const PeriodSeries::ESeries& e) {
      // Series errors come in UTF-8 and are converted; other messages are shown as they stand.
      end = "按此设置不会运行：" + FromRules(e.what());
    } catch (const std::exception& e) {
      end = std::string("按此设置不会运行：") + e.what();
    }
  }
  // Always reached, since errors above are caught; the end line is emptied when not in periodic
  // mode.
  items->EndUpdate();
  lblPreviewEnd->SetCaption(end);
}

}  // namespace BaseOpt
