// The job window: registration and start-up, the system page's layout, the
// environment fields of the job request, periodic requests, submission to
// the report module, Cancel, notification, the OK menu, required fields,
// the scheme property list and F2 on the date fields.

#include "jobs/BaseOpt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/F2Button.h"
#include "controls/VkRadioGroup.h"
#include "controls/VkSpin.h"
#include "framework/GeneConditionCF.h"
#include "jobs/test/JobsSupport.h"
#if !VK_COMPAT_BUILD
#include "notify/VkNotify.h"
#endif
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/remote/SocketConnection.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

namespace jobs_test {
namespace {

using platform::VarArrayOf;

// Renders a date-time the way Show renders the Variant the window puts in a request, so expected
// texts match field for field.
std::string Moment(int y, int mo, int d, int h, int mi, int s) {
  return Show(Variant(platform::ComposeDateTime(platform::EncodeDate(y, mo, d),
                                                platform::EncodeTime(h, mi, s, 0))));
}
// The moment the fixture's clock returns in SetUp; request fields that take the current time hold
// exactly this.
const std::string kNow = Moment(2024, 3, 5, 14, 7, 9);

// Reinterprets the char8_t bytes unchanged, so the result compares equal to UTF-8 text read back
// from the database.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Environment field 12 of a job without notification.
const std::string kNoNotice = VK_COMPAT_BUILD ? "1" : "''";

// ---------------------------------------------------------------------------
// Registration and start-up.

TEST_F(JobsTest, StartUpRegistersTheJobFieldsAndAsksTheServer) {
  TJobWindow* w = Window();
  // sp01 comes from TJobWindow::RegisterFields; the other four are the base window's own date
  // edits.
  EXPECT_EQ(w->DateFields, "sp01,edDate,meStartDate,meEndDate,edPrintDate");
  // Matches the 1..12 environment array checked in the request tests.
  EXPECT_EQ(w->EnvCount, 12);
  EXPECT_EQ(w->ConditionCount, 4);
  EXPECT_EQ(w->ServiceFlags, 4);
  EXPECT_FALSE(w->LookupService.IsEmpty());  // the date picker's service
  EXPECT_EQ(w->MainMidas->ServerName(), "ReportCounterS.dmReportCounter");
  EXPECT_EQ(w->DatabaseKind, 5);  // the report module's SQLType
  EXPECT_EQ(w->MessageCodes, "");
  // The rights answer was applied: AfterRights composed the scheme list.
  EXPECT_EQ(w->SchemeProperties, "sp01.style;ed05.text;chk09.checked;");
  EXPECT_TRUE(w->pnlCondition->Visible());
  // The period page starts hidden and is moved to the last position of pgOption; btnPeriod shows
  // it later.
  EXPECT_FALSE(w->tsPeriodOption->TabVisible());
  EXPECT_EQ(w->pgOption->Pages(w->pgOption->PageCount() - 1), w->tsPeriodOption);
  EXPECT_TRUE(w->PeriodPageFresh);
  EXPECT_TRUE(w->rdoQueue->Checked());
  EXPECT_FALSE(w->pnlTime->Enabled());
  EXPECT_TRUE(w->ExitAfterSubmit);
}

TEST_F(JobsTest, InitialisingEmptiesTheRecipientListEvenWhenItFails) {
  TJobWindow* w = Window();
  w->NotifyXml = "<Root/>";
  // Initialize fails on a second call, but the recipient list is emptied before that happens.
  EXPECT_FALSE(w->Initialize(HostParams()));  // the second time
  EXPECT_EQ(w->NotifyXml, "");
}

TEST_F(JobsTest, AWindowWithoutSchemeControlsHidesTheSchemePanel) {
  // The prepare callback runs before Initialize, so the scheme list is composed with the three
  // controls already on the system page, where they are not listed.
  TJobWindow* w = Window([](TJobWindow* win) {
    for (vcl::TControl* c :
         {static_cast<vcl::TControl*>(win->sp01), static_cast<vcl::TControl*>(win->ed05),
          static_cast<vcl::TControl*>(win->chk09)})
      c->SetParent(win->tsOption2);
  });
  EXPECT_EQ(w->SchemeProperties, "");
  EXPECT_FALSE(w->pnlCondition->Visible());
}

// ---------------------------------------------------------------------------
// The system page.

TEST_F(JobsTest, TheSystemPageIsLaidOutForTheBuild) {
  // Each pass writes a client registry with that UICodePage (see Window), so layout is checked
  // once per code page.
  for (const char* ui : {"936", "437"}) {
    SCOPED_TRACE(std::string("interface ") + ui);
    TJobWindow* w = Window({}, ui);
    ShowWindow(w);
    w->pgOption->SetActivePage(w->tsOption2);
    vcl::Application->ProcessMessages();
    EXPECT_GE(w->Width(), 340);
    EXPECT_GE(w->Height(), 275);
    // Expected left, top and tab order for each windowed control; the build-specific rows come
    // first because the two builds place the generation-time group differently.
    const struct {
      vcl::TWinControl* control;
      int left, top, tabOrder;
    } windowed[] = {
#if !VK_COMPAT_BUILD
      {w->grpGenTime, 8, 41, 1},
      {w->chkNotify, 10, 162, 2},
#else
      {w->grpGenTime, 8, 35, 1},
      {w->grpAlarm, 8, 155, 2},
      {w->chkAlarm, 8, 14, 0},
      {w->chkVkPager, 8, 30, 1},
#endif
      {w->edPrintDate, 60, 8, 0},
      {w->rdoRealTime, 5, 12, 0},
      {w->rdoQueue, 5, 28, 1},
      {w->rdoExceptTime, 5, 43, 2},
      {w->pnlTime, 15, 60, 3},
      {w->edDate, 1, 1, 0},
      {w->edHour, 1, 27, 1},
      {w->edMin, 64, 27, 2},
      {w->edSec, 130, 27, 3},
    };
    for (const auto& c : windowed) {
      SCOPED_TRACE(c.control->Name());
      EXPECT_EQ(c.control->Left(), c.left);
      EXPECT_EQ(c.control->Top(), c.top);
      EXPECT_EQ(c.control->TabOrder(), c.tabOrder);
    }
    EXPECT_EQ(w->grpGenTime->Width(), 220);
    EXPECT_EQ(w->grpGenTime->Height(), 115);
    EXPECT_EQ(w->pnlTime->Width(), 200);
    EXPECT_EQ(w->pnlTime->Height(), 50);
#if !VK_COMPAT_BUILD
    const int labels[][2] = {{36, 32}, {100, 32}, {165, 32}};
    // Only the recipient button's left edge depends on the interface code page.
    EXPECT_EQ(w->btnNotify->Left(), std::string(ui) == "437" ? 160 : 108);
    EXPECT_EQ(w->btnNotify->Top(), 156);
    EXPECT_FALSE(w->grpAlarm->Visible());
#else
    const int labels[][2] = {{45, 32}, {110, 32}, {175, 32}};
    EXPECT_EQ(w->grpAlarm->Width(), 140);
    EXPECT_EQ(w->grpAlarm->Height(), 50);
    EXPECT_TRUE(w->grpAlarm->Visible());
    // The compat build has neither notification check box nor second OK button.
    EXPECT_EQ(w->FindComponent("chkNotify"), nullptr);
    EXPECT_EQ(w->FindComponent("btnOK02"), nullptr);
#endif
    const vcl::TControl* labelControls[] = {w->lalHour, w->lblMin, w->lblSec};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(labelControls[i]->Left(), labels[i][0]) << labelControls[i]->Name();
      EXPECT_EQ(labelControls[i]->Top(), labels[i][1]) << labelControls[i]->Name();
    }
  }
}

TEST_F(JobsTest, TheMenuArrowSitsAtTheRightOfOk) {
  TJobWindow* shown = Window();
  ShowWindow(shown);
  EXPECT_TRUE(shown->btnSpd->Visible());
  EXPECT_EQ(shown->btnSpd->Left(), shown->btnOk->Left() + shown->btnOk->Width());
  EXPECT_EQ(shown->btnSpd->Top(), shown->btnOk->Top());
  EXPECT_EQ(shown->btnSpd->Height(), shown->btnOk->Height());

  TJobWindow* hidden = Window();
  // Set before showing, because the arrow is placed and made visible when the window is shown.
  hidden->ShowSubmitMenu = false;
  ShowWindow(hidden);
  EXPECT_FALSE(hidden->btnSpd->Visible());
}

// ---------------------------------------------------------------------------
// The environment of a job request.

TEST_F(JobsTest, TheEnvironmentCarriesTheGenerationModeAndTime) {
  host_.Settings = {{"Sys001", "2"}, {"Sys002", "-"}};
  // Each case picks a generation mode through a member pointer and fills the date and time edits.
  // Queue and real time send kNow whatever the edits hold. Only "at a time" composes the entered
  // date and time; an empty or unreadable date leaves only the time of day on 1899-12-30.
  const struct {
    const char* name;
    vcl::TRadioButton* TJobWindow::*choice;
    std::string date, hour, minute, second;
    int mode;
    std::string time;
  } cases[] = {
      {"queue", &TJobWindow::rdoQueue, "", "0", "0", "0", 0, kNow},
      {"real time", &TJobWindow::rdoRealTime, "03-20-2024", "8", "30", "15", 1, kNow},
      {"at a time", &TJobWindow::rdoExceptTime, "03-20-2024", "8", "30", "15", 2,
       Moment(2024, 3, 20, 8, 30, 15)},
      {"at a time, no date", &TJobWindow::rdoExceptTime, "", "23", "59", "0", 2,
       Moment(1899, 12, 30, 23, 59, 0)},
      {"at a time, unreadable date", &TJobWindow::rdoExceptTime, "13-45-2024", "1", "2", "3", 2,
       Moment(1899, 12, 30, 1, 2, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TJobWindow* w = Window();
    (w->*c.choice)->SetChecked(true);
    w->edDate->SetText(c.date);
    w->edHour->SetText(c.hour);
    w->edMin->SetText(c.minute);
    w->edSec->SetText(c.second);
    ASSERT_TRUE(w->BuildRequest());
    // Request[0] is the environment, a 1-based array of 12 fields.
    const Variant& env = w->Request[0];
    EXPECT_EQ(env.LowBound(), 1);
    ASSERT_EQ(env.HighBound(), 12);
    EXPECT_EQ(Show(env), "['PVQR82',12,4,'VRK','U001','VRKDEMO'," + kNow +
                             ",'PVQR82S.Class1','R'," + std::to_string(c.mode) + "," + c.time +
                             "," + kNoNotice + "]");
    // Field 10 is the generation mode, sent as an Integer variant, not as text.
    EXPECT_EQ(env[10].Type(), platform::VarType::Integer);
    // Building a request leaves the global short date format at YYYY/MM/DD, whatever the host
    // settings above say.
    EXPECT_EQ(platform::GlobalFormatSettings().ShortDateFormat, "YYYY/MM/DD");
  }
}

TEST_F(JobsTest, AnUnreadableScheduledTimeStopsTheRequest) {
  host_.Messages = {{"E;000005", "%s"}, {"I;000009", "日期时间"}, {"I;000010", "错误"}};
  const struct {
    const char *hour, *minute, *second;
  } cases[] = {{"", "0", "0"}, {"1", "", "0"}, {"1", "2", ""}, {"24", "0", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hour) + ":" + c.minute + ":" + c.second);
    TJobWindow* w = Window();
    w->rdoExceptTime->SetChecked(true);
    w->edDate->SetText("2024/03/20");
    w->edHour->SetText(c.hour);
    w->edMin->SetText(c.minute);
    w->edSec->SetText(c.second);
    // Cleared so that only this iteration's dialog is counted.
    vcl::ClearShownDialogs();
    Variant env = platform::VarArrayCreate({{1, 12}});
    EXPECT_FALSE(w->FillEnvironment(env, 12));
    // Field 10 reads 0 here, not the mode 2 the radio button stands for.
    EXPECT_EQ(Show(env[10]), "0");
    EXPECT_EQ(w->MessageCodes, "E;000005;I000009:日期时间I000010:错误; ");
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000005:I000009:日期时间I000010:错误"});
    // Reset first, so the empty Request below shows that a failed build leaves nothing behind.
    w->Request = Variant();
    EXPECT_FALSE(w->BuildRequest());
    EXPECT_TRUE(w->Request.IsEmpty());
  }
}

#if !VK_COMPAT_BUILD
TEST_F(JobsTest, FieldTwelveIsTheRecipientListOnlyWhileNotifyIsChecked) {
  TJobWindow* w = Window();
  w->NotifyXml = "<Root><R1 ID=\"U002\"/></Root>";
  ASSERT_TRUE(w->BuildRequest());
  // Even with a list present, field 12 stays an empty text while the box is unchecked.
  EXPECT_EQ(Show(w->Request[0][12]), "''");
  w->chkNotify->SetChecked(true);
  ASSERT_TRUE(w->BuildRequest());
  EXPECT_EQ(Show(w->Request[0][12]), "'<Root><R1 ID=\"U002\"/></Root>'");
}
#else
TEST_F(JobsTest, FieldTwelveIsTheNotificationMethodAsANumber) {
  const struct {
    bool alarm, pager;
    int field;
  } cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 3}, {true, true, 4}};
  // One window for all cases, so each case sets both boxes explicitly.
  TJobWindow* w = Window();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.field));
    w->chkAlarm->SetChecked(c.alarm);
    w->chkVkPager->SetChecked(c.pager);
    ASSERT_TRUE(w->BuildRequest());
    EXPECT_EQ(w->Request[0][12].Type(), platform::VarType::Integer);
    EXPECT_EQ(w->Request[0][12].AsInteger(), c.field);
  }
}
#endif

// ---------------------------------------------------------------------------
// Periodic requests.

TEST_F(JobsTest, APeriodicRequestCarriesTheScheduleAndTheDynamicFieldBlocks) {
  TJobWindow* w = Window();
  // ETX separates the fields of a dynamic-field rule record and the positions appended to it.
  const std::string etx = "\x03";
  // Setting Down and then clicking switches periodic mode on; the click shows the period page and
  // activates it.
  w->btnPeriod->SetDown(true);
  w->btnPeriod->Click();
  EXPECT_TRUE(w->tsPeriodOption->TabVisible());
  EXPECT_EQ(w->pgOption->ActivePage(), w->tsPeriodOption);
  w->sePeriodHour->SetValue(8);
  w->sePeriodMin->SetValue(5);
  // The range sp01 starts on the first day of the month before the run.
  ASSERT_EQ(w->cbocondition->Items()->Count(), 1);
  w->spChangeDate_B->Click();
  // The Enter handler is called by hand before the text is set, as focus entering the spin edit
  // would call it.
  w->seDay_B1Enter(w->seDay_B1);
  w->seDay_B1->SetText("-1");
  w->cboDay_B1->SetItemIndex(1);
  w->cboDay_B1->OnChange(w->cboDay_B1);
  w->cboDay_B2->SetItemIndex(1);
  w->cboDay_B2->OnChange(w->cboDay_B2);
  // The rule the steps above produce for sp01, before any submission appends to it.
  const std::string record = "0" + etx + "sp01" + etx + "Y" + etx + "-1" + etx + "1" + etx + "1" +
                             etx + "0" + etx + "N" + etx + "0" + etx + "0" + etx + "0" + etx + "0" +
                             etx + "D";
  EXPECT_EQ(w->DynamicFieldRules->Get(0), record);

  ASSERT_TRUE(w->BuildRequest());
  const Variant& r = w->Request;
  // A periodic request has parts 0..4; a one-off request has 0..2 (see below).
  ASSERT_EQ(r.HighBound(), 4);
  // Field 9 is the program kind: lower case for a periodic job, capitals for a one-off job.
  EXPECT_EQ(Show(r[0][9]), "'r'");
  // Daily from today (2024-03-05), no end.
  EXPECT_EQ(Show(r[3]), "['Y','08:05',[0,'1'],['20240305',0]]");
  // Part 4 pairs the rule count, as an Integer, with the rules; each rule gets ETX and the
  // condition's position appended.
  EXPECT_EQ(Show(r[4]), "[1,'" + record + etx + "1']");
  EXPECT_EQ(r[4][0].Type(), platform::VarType::Integer);
  EXPECT_EQ(r[2].HighBound(), 4);  // the values of the first run
  // With the run on 2024-03-05, the -1 month rule gives sp01 a first-run begin of 2024-02-01.
  EXPECT_EQ(Show(r[2][1][1]), "'20240201'");

  // Each submission appends the condition's position once more.
  ASSERT_TRUE(w->BuildRequest());
  // The rule list is changed in place, so a second build appends "ETX 1" again and the record
  // keeps growing.
  EXPECT_EQ(w->DynamicFieldRules->Get(0), record + etx + "1" + etx + "1");

  // Scheduled at a time, the run time goes into the generation-time fields.
  w->rdoExceptTime->SetChecked(true);
  ASSERT_TRUE(w->BuildRequest());
  // The period spinners (8 and 5) are copied into the generation-time edits, with the seconds
  // written as "00".
  EXPECT_EQ(w->edHour->Text(), "8");
  EXPECT_EQ(w->edMin->Text(), "5");
  EXPECT_EQ(w->edSec->Text(), "00");
  EXPECT_EQ(Show(w->Request[0][10]), "2");

  // Switched off again: a one-off request with the program kind in capitals.
  w->btnPeriod->SetDown(false);
  w->btnPeriod->Click();
  EXPECT_FALSE(w->tsPeriodOption->TabVisible());
  ASSERT_TRUE(w->BuildRequest());
  EXPECT_EQ(w->Request.HighBound(), 2);
  EXPECT_EQ(Show(w->Request[0][9]), "'R'");
}

// ---------------------------------------------------------------------------
// Submission to the report module.

TEST_F(JobsTest, AnAcceptedJobIsShownStoredAndClosesTheWindow) {
  // The %s is replaced by the new job's id when the acceptance message is shown.
  host_.Messages["I;000004"] = "作业 %s 已排入";
  TJobWindow* w = Window();
  ShowWindow(w);
  // Begin and final are entered in reverse; the stored values below come out ascending, 20240301
  // then 20240331.
  w->sp01->edBegin()->SetText("2024/03/31");
  w->sp01->edFinal()->SetText("2024/03/01");
  w->ed05->SetText("P01");
  w->chk09->SetChecked(true);
  w->edPrintDate->SetText("2024/03/05");
  const int before = JobCount();

  w->btnOk->Click();
  // ResultCode 1 marks an accepted job, and ResultValue holds its id.
  ASSERT_EQ(w->ResultCode, 1);
  const std::string id = platform::VarToStr(w->ResultValue);
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"I000004:作业 " + id + " 已排入"});
  EXPECT_EQ(w->MessageCodes, "I;000004;" + id + "; ");
  EXPECT_EQ(JobCount(), before + 1);

  const StoredJob job = ReadJob(id);
  ASSERT_TRUE(job.Found) << id;
  EXPECT_EQ(job.GenerationMode, 0);
  EXPECT_EQ(job.ProgramKind, "R");
  EXPECT_EQ(job.UserID, "U001");
  // A queued job runs at the fixture clock's moment.
  EXPECT_EQ(job.RunAt, "2024-03-05 14:07:09");
  // Every text arrives as a wide text; the values in their request order.
  EXPECT_EQ(job.Part("$.bounds"), "[[0,2]]");
  EXPECT_EQ(job.Part("$.v[0].bounds"), "[[1,12]]");
  EXPECT_EQ(job.Part("$.v[0].v[0].t"), "OleStr");
  EXPECT_EQ(job.Part("$.v[0].v[0].v"), "PVQR82");
  EXPECT_EQ(job.Part("$.v[0].v[11].v"), VK_COMPAT_BUILD ? "1" : "");
  EXPECT_EQ(job.Part("$.v[1].v[0].v[0].v"), Utf8(u8"进货日期"));
  // The fourth caption is the base window's edPrintDate, added after the three from TJobWindow.
  EXPECT_EQ(job.Part("$.v[1].v[3].v[1].v"), "edPrintDate");
  EXPECT_EQ(job.Part("$.v[2].v[0].v[1].v"), "20240301");
  EXPECT_EQ(job.Part("$.v[2].v[0].v[2].v"), "20240331");
  EXPECT_EQ(job.Part("$.v[2].v[1].v"), "P01");
  EXPECT_EQ(job.Part("$.v[2].v[2].v"), "Y");
  EXPECT_EQ(job.Part("$.v[2].v[3].v"), "20240305");

  // The window closes after submitting; processing messages lets the deferred free happen.
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(Alive(w));
}

TEST_F(JobsTest, AJobSubmittedWithoutTheUserIsRecordedOnly) {
  TJobWindow* w = Window();
  w->Interactive = false;
  w->rdoRealTime->SetChecked(true);
  w->btnOk->Click();
  ASSERT_EQ(w->ResultCode, 1);
  const std::string id = platform::VarToStr(w->ResultValue);
  // A job submitted without the user records its message with a minus sign on the code and shows
  // no dialog.
  EXPECT_EQ(w->MessageCodes, "I;-000004;" + id + "; ");
  EXPECT_TRUE(vcl::ShownDialogs().empty());
  EXPECT_EQ(ReadJob(id).GenerationMode, 1);
}

TEST_F(JobsTest, StayingAfterSubmitLetsTheUserSubmitAgain) {
  TJobWindow* w = Window();
  ShowWindow(w);
  const int before = JobCount();
  // The stay variant submits and clears ExitAfterSubmit; the plain OK click that follows reuses
  // that choice.
  w->miOKNoExit->Click();
  const std::string first = platform::VarToStr(w->ResultValue);
  w->btnOk->Click();  // a plain click keeps the choice
  const std::string second = platform::VarToStr(w->ResultValue);
  vcl::Application->ProcessMessages();
  ASSERT_TRUE(Alive(w));
  EXPECT_FALSE(w->ExitAfterSubmit);
  EXPECT_NE(first, second);
  EXPECT_EQ(JobCount(), before + 2);
  EXPECT_TRUE(ReadJob(first).Found);
  EXPECT_TRUE(ReadJob(second).Found);

  // The exit variant submits a third job and sets the window to close again.
  w->miOKExit->Click();
  EXPECT_TRUE(w->ExitAfterSubmit);
  EXPECT_EQ(JobCount(), before + 3);
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(Alive(w));
}

/* A report module that refuses every job (or fails on the call), and says
   why in ErrorDescript (or says nothing, or fails there too). */
class RefusingServer : public platform::AutoObject {
 public:
  enum class Reason { Given, Empty, Raised };
  RefusingServer(bool raise, Reason reason) : AutoObject("Test.Refusing") {
    // Counts calls and keeps the single argument before refusing, so the test can inspect what was
    // sent.
    AddMethod("Request", 1, 1, [this, raise](std::vector<Variant>& args) {
      ++requests;
      received = args[0];
      if (raise) throw platform::Exception("connection lost");
      return Variant("error");
    });
    // Gives the server's reason, an empty text or an exception, depending on the case.
    AddMethod("ErrorDescript", 0, 0, [reason](std::vector<Variant>&) {
      if (reason == Reason::Raised) throw platform::Exception("no reason kept");
      return Variant(reason == Reason::Given ? "磁盘已满" : "");
    });
  }
  int requests = 0;
  Variant received;
};

TEST_F(JobsTest, ARefusedJobShowsTheServersReasonAndTheWindowStays) {
  host_.Messages["E;000013"] = "失败: %s";
  using Reason = RefusingServer::Reason;
  struct Case {
    const char* name;
    bool raise;
    Reason reason;
    const char* shown;
    std::vector<const char*> trail;  // texts the message trail keeps besides the message
  } cases[] = {
      {"the server answers ERROR", false, Reason::Given, "E000013:失败: 磁盘已满", {}},
      {"the call fails", true, Reason::Given, "E000013:失败: 磁盘已满", {"connection lost"}},
      // Without the server's reason, the call's own is shown.
      {"the call fails, no reason", true, Reason::Empty, "E000013:失败: connection lost",
       {"connection lost"}},
      {"the call fails, the reason fails", true, Reason::Raised,
       "E000013:失败: connection lost", {"connection lost", "no reason kept"}},
      {"ERROR without a reason", false, Reason::Empty, "E000013:失败: ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TJobWindow* w = Window();
    ShowWindow(w);
    auto server = std::make_shared<RefusingServer>(c.raise, c.reason);
    // Replaces the real report module for this window only.
    w->AppServer = Variant(platform::DispatchPtr(server));
    vcl::ClearShownDialogs();
    w->btnOk->Click();
    // A refusal or a failed call is not retried.
    EXPECT_EQ(server->requests, 1);
    EXPECT_EQ(DialogTexts(), std::vector<std::string>{c.shown});
    for (const char* text : c.trail)
      EXPECT_NE(w->MessageTexts.find(text), std::string::npos) << w->MessageTexts;
    // A refused job leaves the result code at 0, the result value empty and the window open.
    EXPECT_EQ(w->ResultCode, 0);
    EXPECT_TRUE(w->ResultValue.IsEmpty());
    // What went to the server: every text wide, whatever its depth.
    EXPECT_EQ(server->received[0][1].Type(), platform::VarType::OleStr);
    EXPECT_EQ(server->received[1][1][0].Type(), platform::VarType::OleStr);
    EXPECT_EQ(server->received[0][2].Type(), platform::VarType::Integer);
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(Alive(w));
  }
}

TEST_F(JobsTest, AHostFindsItsSettingsAsTheyWereOnceTheWindowsAreGone) {
  platform::SetSystemCodePage(950);  // the window sets the date separator too
  platform::FormatSettings& format = platform::GlobalFormatSettings();
  format.DateSeparator = '-';
  format.ShortDateFormat = "dd-mm-yyyy";
  vcl::Application->SetHintHidePause(2500);
  TJobWindow* first = Window();
  TJobWindow* second = Window();
  ShowWindow(first);
  first->btnOk->Click();  // a submission sets the date format it needs
  EXPECT_EQ(format.ShortDateFormat, "YYYY/MM/DD");
  EXPECT_EQ(format.DateSeparator, '/');
  // While any job window is alive, the hint pause is held at this value.
  EXPECT_EQ(vcl::Application->HintHidePause(), 500000);
  // One window of two goes: the other still works with the settings it made.
  first->Free();
  EXPECT_EQ(format.ShortDateFormat, "YYYY/MM/DD");
  second->Free();
  EXPECT_EQ(format.DateSeparator, '-');
  EXPECT_EQ(format.ShortDateFormat, "dd-mm-yyyy");
  EXPECT_EQ(vcl::Application->HintHidePause(), 2500);
}

// Cancel sets ResultCode 2 and closes the window without submitting.
TEST_F(JobsTest, CancelLeavesWithResultCodeTwo) {
  TJobWindow* w = Window();
  ShowWindow(w);
  w->btnCancel->Click();
  EXPECT_EQ(w->ResultCode, 2);
  vcl::Application->ProcessMessages();
  EXPECT_FALSE(Alive(w));
}

// ---------------------------------------------------------------------------
// Required fields.

TEST_F(JobsTest, TheGenerationTimeRequiresADateBeforeOkSendsAnything) {
  host_.Messages["E;000037"] = "请输入";
  TJobWindow* w = Window();
  ShowWindow(w);
  // Scheduling at a time enables the time panel and makes edDate required, marking it with the
  // required colour.
  w->rdoExceptTime->SetChecked(true);
  EXPECT_TRUE(w->pnlTime->Enabled());
  EXPECT_EQ(w->RequiredFields, "edDate");
  EXPECT_EQ(w->edDate->Color(), BaseGene::kRequiredColour);
  const int before = JobCount();

  // With edDate empty, OK shows the message, switches to the system page, focuses edDate and
  // stores nothing.
  w->btnOk->Click();
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{"E000037:请输入"});
  EXPECT_EQ(w->pgOption->ActivePage(), w->tsOption2);
  EXPECT_EQ(w->ActiveControl(), w->edDate);
  EXPECT_EQ(w->ResultCode, 0);
  EXPECT_EQ(JobCount(), before);

  // Going back to the queue removes the requirement and the colour, so OK submits again.
  w->rdoQueue->SetChecked(true);
  EXPECT_FALSE(w->pnlTime->Enabled());
  EXPECT_EQ(w->RequiredFields, "");
  EXPECT_NE(w->edDate->Color(), BaseGene::kRequiredColour);
  w->btnOk->Click();
  EXPECT_EQ(w->ResultCode, 1);
  EXPECT_EQ(JobCount(), before + 1);
}

TEST_F(JobsTest, TheWindowsOwnRequiredFieldsAndOtherPartsKeepEachOther) {
  TJobWindow* w = Window();
  // A label has no window, so it is one of the names dropped in the last step.
  auto* label = w->Add<vcl::TLabel>("lblNote", w->tsOption1);
  (void)label;
  const struct {
    const char* step;
    std::function<void()> act;
    std::string expected;
  } steps[] = {
      {"another part sets its fields", [w] { w->SetRequired("sp01;N;0,ed05"); }, "sp01;N;0,ed05"},
      {"the generation time at a given time", [w] { w->rdoExceptTime->SetChecked(true); },
       "edDate,sp01;N;0,ed05"},
      // Another part's list keeps only the system and periodic pages' entries.
      {"another part again", [w] { w->SetRequired("chk09"); }, "chk09,edDate"},
      {"back to the job queue", [w] { w->rdoQueue->SetChecked(true); }, ",chk09"},
      // Duplicates, unknown names and controls without a window are dropped.
      {"a list with leftovers",
       [w] {
         // Of this list only edDate and meStartDate survive, once each; the unknown name and the
         // two labels are dropped.
         w->SetRequired("edDate,meStartDate,edDate,nosuch,lblNote,lblMin");
         // Setting another part's list again keeps the entries from the system and periodic pages
         // after it.
         w->SetRequired("ed05");
       },
       "ed05,edDate,meStartDate"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.act();
    EXPECT_EQ(w->RequiredFields, s.expected);
    // The flag that guards composition is back to false after every step.
    EXPECT_FALSE(w->ComposingRequired);
  }
}

// ---------------------------------------------------------------------------
// Notification.

#if !VK_COMPAT_BUILD
TEST_F(JobsTest, NotifyingStartsWithTheCurrentUserAndKeepsTheListWhenUnchecked) {
  TJobWindow* w = Window();
  // The recipient button is enabled only while notification is checked.
  EXPECT_FALSE(w->btnNotify->Enabled());
  // The first check fills the list with the current user U001, because the list is empty.
  w->chkNotify->Click();
  EXPECT_TRUE(w->chkNotify->Checked());
  EXPECT_TRUE(w->btnNotify->Enabled());
  EXPECT_EQ(w->NotifyXml,
            "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"U001\" Name=\"\" "
            "Type=\"5\" Msg=\"YNN\"/></Root>");
  EXPECT_EQ(w->NotifyXml, BaseOpt::DefaultRecipientXml("U001"));

  w->NotifyXml = "N";
  w->chkNotify->Click();
  EXPECT_FALSE(w->btnNotify->Enabled());
  EXPECT_EQ(w->NotifyXml, "N");
  w->chkNotify->Click();
  // Checking again keeps a non-empty list instead of resetting it to the default.
  EXPECT_EQ(w->NotifyXml, "N");  // a list the user made stays
}

TEST_F(JobsTest, TheRecipientButtonReadsThePortalSettingsFirst) {
  TJobWindow* w = Window();
  // One answer serves both settings queries below, so both portal fields read "Y".
  host_.CounterAnswer = VarArrayOf({VarArrayOf({Variant("Y")})});
  w->NotifyXml = "<Root/>";
  w->btnNotifyClick(w->btnNotify);
  EXPECT_EQ(w->PortalStarted, "Y");
  EXPECT_EQ(w->PortalAddress, "Y");
  EXPECT_EQ(host_.CallsOf("GetCounter"),
            (std::vector<std::string>{
                "GetCounter('SIMPLESQL',['SELECT MA003 FROM VRKINTMA WHERE "
                "MA001='StartupPortal' ','MA003'],['VRK','VRKDEMO'])",
                "GetCounter('SIMPLESQL',['SELECT MA003 FROM VRKINTMA WHERE MA001='Portal WS' "
                "','MA003'],['VRK','VRKDEMO'])"}));

  // The recipients dialog gets the settings and the list; cancelled, the
  // list stays.
  EXPECT_EQ(w->NotifyXml, "<Root/>");
  std::vector<std::string> seen;
  // Confirms the recipients dialog after editing the name when the first recipient is U001; any
  // other list is cancelled.
  vcl::Application->SetModalHook([&](vcl::TCustomForm& form) {
    auto& d = dynamic_cast<VkNotify::TfrmNotify&>(form);
    seen = {d.PortalStarted, d.PortalAddress, d.TypeLine(), d.grReceive->Cells(0, 1)};
    if (seen[3] == "U001") {
      d.grReceive->SetCells(1, 1, "张伟");
      d.BitBtn1->Click();
    } else {
      d.BitBtn2->Click();
    }
  });
  w->NotifyXml = BaseOpt::DefaultRecipientXml("DS");
  w->btnNotifyClick(w->btnNotify);
  EXPECT_EQ(seen, (std::vector<std::string>{"Y", "Y", VkNotify::kPortalUserType, "DS"}));
  EXPECT_EQ(w->NotifyXml, BaseOpt::DefaultRecipientXml("DS"));
  // Confirmed, the edited list is the window's.
  w->NotifyXml = BaseOpt::DefaultRecipientXml("U001");
  w->btnNotifyClick(w->btnNotify);
  EXPECT_EQ(w->NotifyXml,
            "<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"U001\" Name=\"张伟\" "
            "Type=\"5\" Msg=\"YNN\"/></Root>");
  EXPECT_TRUE(DialogTexts().empty());

  // An empty answer, a non-array or an empty array leaves the portal setting as it was.
  for (const Variant& answer : {Variant(), Variant("x"), platform::VarArrayCreate({{0, -1}})}) {
    host_.CounterAnswer = answer;
    w->btnNotifyClick(w->btnNotify);
    EXPECT_EQ(w->PortalStarted, "Y") << Show(answer);
  }
}
#endif

// ---------------------------------------------------------------------------
// The OK button's image and its menu.

TEST_F(JobsTest, OkShowsTheImageOfTheChosenVariant) {
  TJobWindow* w = Window();
  ASSERT_FALSE(w->btnOk->Glyph()->Empty());
#if !VK_COMPAT_BUILD
  // In the standard build the OK glyph is copied from btnOK02, compared here by width and one
  // pixel.
  EXPECT_EQ(w->btnOk->Glyph()->Width(), w->btnOK02->Glyph()->Width());
  EXPECT_EQ(w->btnOk->Glyph()->Canvas()->Pixel(8, 8), w->btnOK02->Glyph()->Canvas()->Pixel(8, 8));
  EXPECT_EQ(w->pmOKExit->Images(), nullptr);
#else
  EXPECT_EQ(w->pmOKExit->Images(), w->ImageList1);
  EXPECT_EQ(w->miOKExit->ImageIndex(), 5);
  EXPECT_EQ(w->miOKNoExit->ImageIndex(), 6);
  vcl::TBitmap exitImage, stayImage;
  ASSERT_TRUE(w->ImageList1->GetBitmap(5, &exitImage));
  ASSERT_TRUE(w->ImageList1->GetBitmap(6, &stayImage));
  // Compares pixels over a's area, then the sizes, so a larger b with the same top-left area still
  // fails.
  auto sameImage = [](vcl::TBitmap* a, vcl::TBitmap* b) {
    for (int y = 0; y < a->Height(); ++y)
      for (int x = 0; x < a->Width(); ++x)
        if (a->Canvas()->Pixel(x, y) != b->Canvas()->Pixel(x, y)) return false;
    return a->Width() == b->Width() && a->Height() == b->Height();
  };
  EXPECT_TRUE(sameImage(w->btnOk->Glyph(), &exitImage));
  // Set so that the submission made by the menu item shows no dialog.
  w->Interactive = false;
  w->miOKNoExit->Click();
  EXPECT_TRUE(sameImage(w->btnOk->Glyph(), &stayImage));
  EXPECT_FALSE(sameImage(w->btnOk->Glyph(), &exitImage));
#endif
}

// ---------------------------------------------------------------------------
// The scheme property list.

TEST_F(JobsTest, TheSchemeListNamesThePagesControlsInTabOrder) {
  TJobWindow* w = Window([](TJobWindow* win) {
    // A third page, inserted before the system page, whose controls follow the first page's in the
    // list.
    auto* page = new vcl::TTabSheet(win);
    page->SetName("tsOption3");
    page->SetPageControl(win->pgOption);
    page->SetPageIndex(1);  // before the system page
    auto* memo = win->Add<vcl::TMemo>("me01", page);
    auto* group = win->Add<VkRadioGroup::TVkRadioGroup>("rg02", page);
    group->Items()->Add("A");
    group->Items()->Add("B");
    auto* combo = win->Add<vcl::TComboBox>("cbo03", page);
    auto* radio = win->Add<vcl::TRadioButton>("rdo04", page);
    auto* spin = win->Add<VkSpin::TVkSpinEdit>("se05", page);
    auto* button = win->Add<vcl::TButton>("btn06", page);
    auto* mask = win->Add<vcl::TMaskEdit>("me07", page);
    auto* panel = win->Add<vcl::TPanel>("pn08", page);
    auto* inner = win->Add<vcl::TCheckBox>("chk10", panel);
    (void)memo, (void)button, (void)inner;
    // Tab orders are given out of creation order; the expected list follows them. The memo and the
    // plain button produce no entry.
    combo->SetTabOrder(0);
    mask->SetTabOrder(1);
    group->SetTabOrder(2);
    radio->SetTabOrder(3);
    spin->SetTabOrder(4);
    // The panel adds no entry of its own, but chk10 inside it is listed after the page's other
    // controls.
    panel->SetTabOrder(5);
    // The first page's controls in another tab order.
    win->chk09->SetTabOrder(0);
  });
  // Each kind of control contributes its own property: text for edits, masks and spins, itemindex
  // for combos and groups, checked for check boxes and radio buttons, style for the select panel.
  EXPECT_EQ(w->SchemeProperties,
            "chk09.checked;sp01.style;ed05.text;"
            "cbo03.itemindex;me07.text;rg02.itemindex;rdo04.checked;se05.text;chk10.checked;");
}

TEST_F(JobsTest, SavingASchemeStoresItUnderTheDialogsNameAndReplacesWhenConfirmed) {
  // The scheme dialog answered as a user would: a name typed, then OK
  // (Cancel when the name is empty); a question answered with its first
  // button (OK: replace).
  std::string typed;
  int dialogs = 0;
  // The scheme dialog gets the typed name and OK, or Cancel when the name is empty; any other
  // modal form is answered with its first button.
  vcl::Application->SetModalHook([&](vcl::TCustomForm& form) {
    if (auto* dialog = dynamic_cast<GeneConditionCF::TfrmGeneCondition*>(&form)) {
      ++dialogs;
      dialog->edConName->SetText(typed);
      (typed.empty() ? dialog->btnCancel : dialog->btnOk)->Click();
      return;
    }
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* button = dynamic_cast<vcl::TButton*>(form.Components(i))) {
        form.SetModalResult(button->ModalResult());
        return;
      }
  });
  TJobWindow* w = Window();
  ShowWindow(w);
  const int before = w->lstCondition->Items()->Count();
  auto listed = [w](const std::string& name) {
    for (int i = 0; i < w->lstCondition->Items()->Count(); ++i)
      if (w->lstCondition->Items()->Item(i)->Caption() == name) return true;
    return false;
  };

  // Leading and trailing spaces and %s are kept verbatim in the scheme's name.
  typed = " 月底 %s ";
  w->ed05->SetText("P01");
  w->btnInsert->Click();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(listed(" 月底 %s "));
  EXPECT_EQ(w->lstCondition->Items()->Count(), before + 1);

  // The same name again: the validation service finds it, the dialog
  // asks, OK replaces the stored values.
  host_.Rows["GENES"] = {true, Variant()};
  w->ed05->SetText("P02");
  w->btnInsert->Click();
  EXPECT_EQ(host_.CallsOf("CheckValue").back(),
            "CheckValue('GENES','01','VRKDEMO',[' 月底 %s ','U001','PVQR82'],<empty>)");
  EXPECT_EQ(DialogTexts(),
            std::vector<std::string>{"此方案名已存在！是否将原来的方案替换为此方案?      "});
  // Replacing does not add a list entry.
  EXPECT_EQ(w->lstCondition->Items()->Count(), before + 1);
  w->ed05->SetText("");
  for (int i = 0; i < w->lstCondition->Items()->Count(); ++i)
    if (w->lstCondition->Items()->Item(i)->Caption() == " 月底 %s ")
      w->lstCondition->SetSelected(w->lstCondition->Items()->Item(i));
  // Opening the scheme after clearing ed05 restores P02, which shows that the stored values were
  // replaced.
  w->btnOpenClick(w->btnOpen);
  EXPECT_EQ(w->ed05->Text(), "P02");

  // Cancelled: nothing is stored.
  typed.clear();
  w->btnInsert->Click();
  // Three dialogs: the two saves above and this cancelled one.
  EXPECT_EQ(dialogs, 3);
  EXPECT_EQ(w->lstCondition->Items()->Count(), before + 1);
}

// ---------------------------------------------------------------------------
// F2 on the job's date fields.

TEST_F(JobsTest, F2OnAJobDateFieldAsksTheDatePicker) {
  // With "." as the date separator, dates are typed and shown with dots.
  host_.Settings = {{"Sys001", "3"}, {"Sys002", "."}};
  // The date picker's answer, in yyyymmdd, is written back in the displayed format.
  host_.PickedDate = "20240320";
  TJobWindow* w = Window();
  ShowWindow(w);
  // Periodic mode and a scheduled time make all three date edits usable.
  w->btnPeriod->SetDown(true);
  w->btnPeriod->Click();
  w->rdoExceptTime->SetChecked(true);
  for (vcl::TMaskEdit* edit : {w->edDate, w->meStartDate, w->meEndDate}) {
    SCOPED_TRACE(edit->Name());
    // The mask is cleared so the dotted text can be set as given.
    edit->SetEditMask("");
    edit->SetText("01.03.2024");
    w->LookupKey(vcl::VK_F2, edit);
    EXPECT_EQ(edit->Text(), "20.03.2024");
  }
  const size_t asked = host_.CallsOf("ShowInputDay").size();
  EXPECT_EQ(asked, 3u);
  w->ed05->SetText("01.03.2024");
  // ed05 is not a registered date field, so F2 leaves it unchanged and the date picker is not
  // asked.
  w->LookupKey(vcl::VK_F2, w->ed05);
  EXPECT_EQ(w->ed05->Text(), "01.03.2024");
  EXPECT_EQ(host_.CallsOf("ShowInputDay").size(), asked);
}

}  // namespace
}  // namespace jobs_test
