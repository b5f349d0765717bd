// The job window's periodic page: periodic mode on and off, the cycle style
// and range with their entry rules, the schedule and first run they give,
// and the dynamic date fields.

#include <algorithm>
#include <cstdio>
#include <optional>

#include "controls/BtChkBox.h"
#include "controls/VkSpin.h"
#include "jobs/BaseOpt.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/NumText.h"
#include "platform/core/SysUtils.h"
#include "runtime/LibStrs.h"

namespace BaseOpt {

using platform::Variant;

namespace {

// A text read as a whole number; 0 when it is not one.
int NumberOr0(const std::string& text) {
  return platform::TryStrToInt(platform::Trim(text)).value_or(0);
}

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d", n);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Periodic mode.

void TfrmBaseOpt::btnPeriodClick(vcl::TObject*) {
  try {
    pnEdit->SetVisible(false);
    if (Panel1->CanFocus()) Panel1->SetFocus();
    tsPeriodOption->SetTabVisible(btnPeriod->Down());
    if (btnPeriod->Down()) {
      if (PeriodPageFresh) {
        SavedRequired = RequiredFields;
        for (vcl::TPanel* panel : {pnDay, pnWeek, pnMonth}) {
          panel->SetLeft(110);
          panel->SetTop(13);
        }
      }
      PreparePeriodPage();
      pgOption->SetActivePage(tsPeriodOption);
      grpGenTime->SetEnabled(false);
      rdoExceptTime->SetChecked(true);  // its click runs when it was not checked
      edDate->SetEditMask(DateMask());
      edDate->SetText(meStartDate->Text());
      ComposeRequired({CycleStyleRequired, CycleRangeRequired, GenTimeRequired});
    } else {
      pgOption->SetActivePageIndex(0);
      grpGenTime->SetEnabled(true);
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
    for (vcl::TComboBox* list : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2}) list->SetItemIndex(0);
    for (VkSpin::TVkSpinEdit* count : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2})
      count->SetText("1");
    rules_->Build(
        *this, DateFields, 4,
        [this] {
          Variant captions = platform::VarArrayCreate({{1, std::max(ConditionCount, 1)}});
          FillConditionCaptions(captions, ConditionCount - ReservedConditions);
          return captions;
        },
        gbDynamicFields);
  }
  meStartDate->SetEditMask(DateMask());
  meStartDate->SetText(LibStrs::DateToDisplay(DateFormatKind(), DateSeparator(), platform::Date()));
  CycleStyleRequired = "meDay,meStartDate";
  if (!PeriodPageFresh) {
    rules_->Show();
    if (rdoEveryWeek->Checked()) {
      rdoEveryWeekClick(rdoEveryWeek);
    } else if (rdoEveryMonth->Checked()) {
      rdoEveryMonthClick(rdoEveryMonth);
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
  PeriodPageFresh = false;
}

void TfrmBaseOpt::tsPeriodOptionShow(vcl::TObject*) {
  if (Width() < 538) SetWidth(538);
  if (Height() < 424) SetHeight(424);
  HoldPage(tsPeriodOption);
}

bool TfrmBaseOpt::HourlyCycle() const {
  return btnPeriod->Down() && rbEveryHour && rbEveryHour->Checked();
}

std::string TfrmBaseOpt::FirstRunBase() {
  if (!HourlyCycle()) return FirstRunDate;
  // No first run date is computed for hours: the first run is on the start
  // date, or today when the start has passed.
  const std::string today = LibStrs::DateAdd(Variant(platform::Date()), "D", 0);
  const std::string start = ToStorageDate(meStartDate->Text());
  return LibStrs::YmdToDate(start).Value != 0 && start > today ? start : today;
}

// ---------------------------------------------------------------------------
// The schedule.

void TfrmBaseOpt::ComposeSchedule() {
  Schedule = platform::VarArrayCreate({{0, 1}});
  try {
    if (rdoEveryWeek->Checked()) {
      Schedule[0] = Variant(int32_t{1});
      Schedule[1] = platform::VarArrayOf(
          {Variant(meWeek->Text()), Variant(static_cast<int32_t>(cboDayofWeek->ItemIndex()))});
    } else if (rdoEveryMonth->Checked()) {
      Schedule[0] = Variant(int32_t{2});
      if (rdomonth_1->Checked()) {
        Schedule[1] = platform::VarArrayOf(
            {Variant(int32_t{0}), Variant(meMonth_M1->Text()), Variant(meMonth_D->Text())});
      } else {
        Schedule[1] = platform::VarArrayOf(
            {Variant(int32_t{1}), Variant(meMonth_M2->Text()),
             Variant(static_cast<int32_t>(cbo1Month_M2->ItemIndex())),
             Variant(static_cast<int32_t>(cbo2Month_M2->ItemIndex()))});
      }
    } else if (rbEveryHour && rbEveryHour->Checked()) {
      Schedule[0] = Variant(int32_t{3});
      const std::optional<double> hours =
          platform::TryStrToFloat(platform::Trim(edEveryHour->Text()));
      if (!hours) throw platform::EConvertError("'" + edEveryHour->Text() + "' is not a number");
      Schedule[1] = Variant(*hours);
    } else {
      Schedule[0] = Variant(int32_t{0});
      Schedule[1] = Variant(meDay->Text());
    }
  } catch (const std::exception& e) {
    // What is filled stays; the rest is unassigned.
    RecordError(e.what());
  }
}

Variant TfrmBaseOpt::CycleRangeValue() {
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
  if (!btnPeriod->Down()) return;
  // The generation time shows the first run.
  ComposeSchedule();
  const std::string first = NextPeriodDate(ToStorageDate(meStartDate->Text()), Schedule);
  edDate->SetEditMask(DateMask());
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
  ComposeRequired({SavedRequired, CycleStyleRequired, CycleRangeRequired, GenTimeRequired});
}

void TfrmBaseOpt::ShowCyclePanel(vcl::TPanel* shown) {
  for (vcl::TPanel* panel : {pnDay, pnWeek, pnMonth, pnEveryHour})
    if (panel) panel->SetVisible(panel == shown);
}

void TfrmBaseOpt::rdoEverydayClick(vcl::TObject*) {
  ShowCyclePanel(pnDay);
  pnDay->SetLeft(110);
  pnDay->SetTop(13);
  CycleStyleRequired = "meDay,meStartDate";
  ComposePeriodRequired();
}

void TfrmBaseOpt::rdoEveryWeekClick(vcl::TObject*) {
  ShowCyclePanel(pnWeek);
  pnWeek->SetLeft(110);
  pnWeek->SetTop(13);
  CycleStyleRequired = "meWeek,meStartDate";
  ComposePeriodRequired();
}

void TfrmBaseOpt::rdoEveryMonthClick(vcl::TObject*) {
  ShowCyclePanel(pnMonth);
  pnMonth->SetLeft(110);
  pnMonth->SetTop(13);
  CycleStyleRequired = "meMonth_M1,meMonth_D,meStartDate";
  ComposePeriodRequired();
}

void TfrmBaseOpt::rdomonth_1Click(vcl::TObject*) {
  CycleStyleRequired = "meMonth_M1,meMonth_D,meStartDate";
  ComposePeriodRequired();
}

void TfrmBaseOpt::rdomonth_2Click(vcl::TObject*) {
  CycleStyleRequired = "meMonth_M2,meStartDate";
  ComposePeriodRequired();
}

void TfrmBaseOpt::rbEveryHourClick(vcl::TObject*) {
  if (!pnEveryHour) return;
  ShowCyclePanel(pnEveryHour);
  pnEveryHour->SetLeft(103);
  pnEveryHour->SetTop(70);
  CycleStyleRequired = "edEveryHour,meStartDate";
  ComposePeriodRequired();
}

void TfrmBaseOpt::rbCycleRang_1Click(vcl::TObject*) {
  CycleRangeRequired.clear();
  ComposePeriodRequired();
}

void TfrmBaseOpt::rbCycleRang_2Click(vcl::TObject*) {
  CycleRangeRequired = "meCycleRang_2";
  ComposePeriodRequired();
}

void TfrmBaseOpt::rbCycleRang_3Click(vcl::TObject*) {
  CycleRangeRequired = "meEndDate";
  ComposePeriodRequired();
}

void TfrmBaseOpt::meCycleRang_2Change(vcl::TObject*) {
  if (rbCycleRang_2->Checked()) return;
  rbCycleRang_2->SetChecked(true);  // runs its click
}

void TfrmBaseOpt::meEndDateChange(vcl::TObject*) {
  if (rbCycleRang_3->Checked()) return;
  rbCycleRang_3->SetChecked(true);  // runs its click
}

bool TfrmBaseOpt::EndBeforeStart() {
  // Dates are compared as dates: a day-first or month-first display does
  // not sort. Texts that are no dates are compared as they stand.
  const std::string start = ToStorageDate(meStartDate->Text());
  const std::string end = ToStorageDate(meEndDate->Text());
  if (LibStrs::YmdToDate(start).Value != 0 && LibStrs::YmdToDate(end).Value != 0)
    return end < start;
  return meEndDate->Text() < meStartDate->Text();
}

void TfrmBaseOpt::meEndDateExit(vcl::TObject*) {
  if (rbCycleRang_3->Checked() && EndBeforeStart()) {
    ShowMessageCode("E;100082;" + rbCycleRang_3->Caption() + ";" + lblPeriod11->Caption());
    if (meEndDate->CanFocus()) meEndDate->SetFocus();
    // Set after the focus is back: entering a date field clears the flag.
    InputError = true;
    return;
  }
  InputError = false;
}

// ---------------------------------------------------------------------------
// Entry rules.

void TfrmBaseOpt::meDayExit(vcl::TObject* sender) {
  if (auto* count = dynamic_cast<VkSpin::TVkSpinEdit*>(sender); count && NumberOr0(count->Text()) == 0)
    count->SetText("1");
}

void TfrmBaseOpt::meMonth_DExit(vcl::TObject*) {
  const int day = NumberOr0(meMonth_D->Text());
  if (day == 0) meMonth_D->SetText("1");
  if (day >= 32) meMonth_D->SetText("31");
}

void TfrmBaseOpt::sePeriodHourExit(vcl::TObject* sender) {
  if (auto* time = dynamic_cast<VkSpin::TVkSpinEdit*>(sender); time && NumberOr0(time->Text()) == 0)
    time->SetText("0");
}

void TfrmBaseOpt::edEveryHourKeyPress(vcl::TObject*, char& key) {
  const std::string text = edEveryHour->Text();
  if ((key >= '0' && key <= '9') || key == '\b') return;
  if (key == '.' && !text.empty() && text.find('.') == std::string::npos) return;
  key = 0;
}

void TfrmBaseOpt::edEveryHourExit(vcl::TObject*) {
  const std::optional<double> hours = platform::TryStrToFloat(platform::Trim(edEveryHour->Text()));
  if (!hours || *hours == 0) edEveryHour->SetText("1");
}

// ---------------------------------------------------------------------------
// The dynamic date fields.

void TfrmBaseOpt::StoreDynamicRule() { rules_->Store(); }

void TfrmBaseOpt::cboconditionChange(vcl::TObject*) { rules_->Show(); }

void TfrmBaseOpt::edChangeDateClick(vcl::TObject* sender) {
  rules_->SideClicked(*rules_->SideOf(edChangeDate), sender == edChangeDate);
}

void TfrmBaseOpt::spChangeDate_BClick(vcl::TObject* sender) {
  rules_->SideClicked(*rules_->SideOf(spChangeDate_B), sender == spChangeDate_B);
}

void TfrmBaseOpt::spChangeDate_EClick(vcl::TObject* sender) {
  rules_->SideClicked(*rules_->SideOf(spChangeDate_E), sender == spChangeDate_E);
}

void TfrmBaseOpt::cboDay2Change(vcl::TObject*) { rules_->RuleChanged(*rules_->SideOf(cboDay2)); }
void TfrmBaseOpt::cboDay_B2Change(vcl::TObject*) {
  rules_->RuleChanged(*rules_->SideOf(cboDay_B2));
}
void TfrmBaseOpt::cboDay_E2Change(vcl::TObject*) {
  rules_->RuleChanged(*rules_->SideOf(cboDay_E2));
}

void TfrmBaseOpt::seDay1Change(vcl::TObject*) { rules_->Changed(); }
void TfrmBaseOpt::seDay_B1Change(vcl::TObject*) { rules_->Changed(); }
void TfrmBaseOpt::seDay1Enter(vcl::TObject*) { rules_->Entered(); }
void TfrmBaseOpt::seDay_B1Enter(vcl::TObject*) { rules_->Entered(); }

void TfrmBaseOpt::seDay_B1Exit(vcl::TObject* sender) {
  if (auto* field = dynamic_cast<VkSpin::TVkSpinEdit*>(sender))
    DateRules::TRuleEditor::Left(field);
}

}  // namespace BaseOpt
