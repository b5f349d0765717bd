// The user's own windows of the desktop host, in this process on the
// default installation: 我的报表 and 我的消息 opened from the main window's
// menu over rows put into the installation's job_run and user_message, the
// words they show, reading again (F5 and the timer), opening outputs, the
// read marks and the unread count, and a server that cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/ReportViewer.h"
#include "platform/core/CodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/TypInfo.h"
#include "suite/db/Database.h"
#include "suite/db/RunOutputs.h"
#include "suite/db/TaggedJson.h"
#include "suite/desktop/DesktopHost/Desktop.h"
#include "suite/desktop/DesktopHost/MainWindow.h"
#include "suite/desktop/DesktopHost/MyMessages.h"
#include "suite/desktop/DesktopHost/MyReports.h"
#include "suite/desktop/DesktopHost/ReportLink.h"
#include "suite/desktop/DesktopHost/test/Installation.h"
#include "suite/desktop/PilgarWorkCenter/WorkCenter.h"

namespace {

using DesktopHost::TfrmDesktop;
using DesktopHost::TfrmMyMessages;
using DesktopHost::TfrmMyReports;
using DesktopHost::TListWindow;
using DesktopHostTest::Utf8;
using platform::Variant;

// Appended to an eight-character number to form a job id. AddMessage uses it with the number
// "00000000".
constexpr char kStamp[] = "20240305120000";

// The rows of a grid below its header, cells joined by "|", in UTF-8.
std::vector<std::string> Rows(const vcl::TStringGrid* grid) {
  std::vector<std::string> rows;
  for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
    std::string line;
    for (int c = 0; c < grid->ColCount(); ++c) line += (c ? "|" : "") + grid->Cells(c, r);
    rows.push_back(DesktopHost::ToUtf8(line));
  }
  return rows;
}

std::string Caption(const vcl::TControl* control) {
  return DesktopHost::ToUtf8(control->Caption());
}

// A run as the runner leaves it; texts UTF-8.
struct RunRow {
  int No;
  const char* Status;
  const char* Ended;
  const char8_t* Message;
  std::string Outputs;  // one a line
};

// The main window of a desktop logged in as a user of the test's own, with
// the report opener and the message dialogs recorded.
class MyWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GB as the system code page, so grid cells and captions hold GB bytes that ToUtf8 converts.
    platform::SetSystemCodePage(936);
    vcl::ClearShownDialogs();
    // Each message dialog is answered with its default button at once, so a modal dialog never
    // blocks the test; ShownDialogs still records its text.
    vcl::Application->SetModalHook([](vcl::TCustomForm& form) {
      if (auto* dialog = dynamic_cast<vcl::TMessageForm*>(&form))
        if (vcl::TButton* button = dialog->DefaultButton())
          form.SetModalResult(button->ModalResult());
    });
    // Records each path and reports success, so opening a report starts no viewer.
    Outside::SetReportOpener([this](const std::string& path) {
      opened_.push_back(path);
      return true;
    });
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A user per test, derived from the test's name, keeps each test's rows apart in the shared
    // database. The name has "W" and up to five digits and stays the same within one build.
    user_ = "W" + std::to_string(std::hash<std::string>{}(test) % 100000);
    outputs_ = DesktopHostTest::Home() + "Reports/" + user_ + "/";
    std::filesystem::create_directories(outputs_);
    // Created before desktop_. Members are destroyed in reverse order, so the desktop goes before
    // caller_, the user it acts for.
    caller_ = DesktopHostTest::ActFor(user_);
    desktop_ = std::make_unique<DesktopHost::TDesktop>(
        pilgarwc::NewHostObject(), DesktopHost::TLogin{user_, "VRK", "VRKDEMO"}, VK_BIN_DIR);
    desktop_->SetEcho(false);
  }
  // window_ may already be gone, for example after a window closes itself, hence the liveness
  // check.
  void TearDown() override {
    if (vcl::IsLiveComponent(window_)) window_->Free();
    vcl::Application->ProcessMessages();
    // Restores the interval that ReadingAgainKeepsTheCurrentRunAndShowsChanges lowers to 20, so
    // later tests do not re-read constantly.
    TListWindow::SetRefreshInterval(5000);
    Outside::SetReportOpener({});
    vcl::Application->SetModalHook({});
    platform::SetSystemCodePage(std::nullopt);
  }

  // The main window is created on first use, so a test can put rows in the database before any
  // window reads them.
  TfrmDesktop& Window() {
    if (!window_) {
      window_ = vcl::Create<TfrmDesktop>(nullptr, *desktop_);
      window_->Show();
    }
    return *window_;
  }
  TfrmMyReports& OpenReports() {
    // ProcessMessages lets the menu's handler create and show the list window before FrontWindow
    // is asked for it.
    Window().miMyReports->Click();
    vcl::Application->ProcessMessages();
    auto* form = dynamic_cast<TfrmMyReports*>(Window().FrontWindow());
    EXPECT_NE(form, nullptr);
    return *form;
  }
  TfrmMyMessages& OpenMessages() {
    Window().miMyMessages->Click();
    vcl::Application->ProcessMessages();
    auto* form = dynamic_cast<TfrmMyMessages*>(Window().FrontWindow());
    EXPECT_NE(form, nullptr);
    return *form;
  }
  static void Press(vcl::TControl* control, vcl::Word key, vcl::TShiftState shift = 0) {
    // Pumps messages after the key, so any refresh, dialog or file opening it triggers has
    // finished before the next check.
    vcl::SimulateKey(control, key, shift);
    vcl::Application->ProcessMessages();
  }

  // Opens a new connection on each call; it is closed when the returned object goes.
  suitedb::Database Db() { return suitedb::Database::Open(DesktopHostTest::DatabaseFile()); }
  // A job of the user, newer than the ones added before; Number is its first
  // eight characters.
  std::string AddJob(const std::string& number, const char* status, const char* created,
                     const std::vector<RunRow>& runs, const std::string& user = "") {
    // Example: number "00000101" gives id "00000101" followed by kStamp. The created time also
    // goes into updated_at, and user "" means the test's own user.
    const std::string id = number + kStamp;
    suitedb::Database db = Db();
    db.Execute(
        "INSERT INTO job (job_id, operation, user_id, program_code, status, created_at, "
        "updated_at, request_json) VALUES (?, 'Request', ?, 'PVQR82', ?, ?, ?, '{}')",
        {id, user.empty() ? user_ : user, std::string(status), std::string(created),
         std::string(created)});
    for (const RunRow& run : runs) SetRun(id, run);
    return id;
  }
  void SetRun(const std::string& id, const RunRow& run) {
    // ?2 supplies the run number, due_at and the day of due_local, so run N is due on day N of the
    // month at 08:30. On a second call for the same run, only status, end, message and outputs
    // change, and the due time stays.
    Db().Execute(
        "INSERT INTO job_run (job_id, run_no, due_at, due_local, status, started_at, ended_at, "
        "message, outputs) VALUES (?1, ?2, ?2, '2024-03-0' || ?2 || ' 08:30:00', ?3, '', ?4, ?5, "
        "?6) ON CONFLICT (job_id, run_no) DO UPDATE SET status = ?3, ended_at = ?4, message = "
        "?5, outputs = ?6",
        {id, int64_t{run.No}, std::string(run.Status), std::string(run.Ended),
         std::string(reinterpret_cast<const char*>(run.Message)), run.Outputs});
  }
  // The job runners seen: one last seen SecondsAgo before the server's
  // clock (Noon), or none.
  void SetRunnerBeat(std::optional<int64_t> secondsAgo) {
    suitedb::Database db = Db();
    // Removes every beat, so the runner state is only what this call writes.
    db.Execute("DELETE FROM runner_beat", {});
    if (secondsAgo)
      db.Execute(
          "INSERT INTO runner_beat (runner, beat_at) VALUES ('vkrunner:1', CAST(strftime('%s', "
          "'2024-03-05 12:00:00', 'utc') AS INTEGER) - ?)",
          {*secondsAgo});
  }
  // An output file that exists.
  std::string Output(const std::string& name) {
    const std::string path = outputs_ + name;
    // The file's content does not matter; the file only has to exist for the windows to open it.
    std::ofstream(path) << "output";
    return path;
  }
  void AddMessage(const char8_t* title, const char8_t* body, const std::string& link, bool read,
                  int runNo) {
    // created_at's minute is runNo + 10, so run 3 gives 12:13 and the newest-first order follows
    // runNo. Every message points to job "00000000" plus kStamp. read sets read_flag to "Y" or
    // "N".
    Db().Execute(
        "INSERT INTO user_message (user_id, created_at, title, body, job_id, run_no, link, "
        "read_flag) VALUES (?, '2024-03-05 12:' || ? || ':00', ?, ?, ?, ?, ?, ?)",
        {user_, int64_t{runNo} + 10, std::string(reinterpret_cast<const char*>(title)),
         std::string(reinterpret_cast<const char*>(body)), "00000000" + std::string(kStamp),
         int64_t{runNo}, link, std::string(read ? "Y" : "N")});
  }
  std::vector<std::string> DialogTexts() const {
    std::vector<std::string> texts;
    // Converted to UTF-8 so expectations can be written as u8 literals.
    for (const auto& shown : vcl::ShownDialogs()) texts.push_back(DesktopHost::ToUtf8(shown.Text));
    return texts;
  }

  std::string user_;
  std::shared_ptr<identity::test::ActAs> caller_;  // user_ signed in
  std::string outputs_;
  std::vector<std::string> opened_;
  std::unique_ptr<DesktopHost::TDesktop> desktop_;
  TfrmDesktop* window_ = nullptr;
};

// One part of a list window: its parent, caption, place (-1: as its
// alignment or its text makes it), alignment, tab order within its parent
// (-1: not asked) and the published method of the window its event calls.
struct ListPart {
  const char* Name;
  const char* Parent;   // "": the window
  const char* Caption;  // nullptr: not asked
  int Left, Top, Width, Height;
  const char* Align;
  int TabOrder;
  const char* Event;  // nullptr: none
  const char* Method;
};

// Each part must exist by name. Its parent is compared by name, with "" meaning the form.
// Non-negative bounds and Align are always compared. A tab order also requires a windowed control
// with TabStop. An event must be bound to the form's published method of that name, on that form.
void ExpectParts(vcl::TForm& form, const std::vector<ListPart>& parts) {
  for (const ListPart& p : parts) {
    SCOPED_TRACE(p.Name);
    auto* part = dynamic_cast<vcl::TControl*>(form.FindComponent(p.Name));
    ASSERT_NE(part, nullptr);
    // *p.Parent is false only for "", which stands for the form itself.
    EXPECT_EQ(part->Parent()->Name(), *p.Parent ? p.Parent : form.Name());
    if (p.Caption) {
      EXPECT_EQ(part->Caption(), p.Caption);  // both GB
    }
    const int bounds[] = {part->Left(), part->Top(), part->Width(), part->Height()};
    const int expected[] = {p.Left, p.Top, p.Width, p.Height};
    for (int i = 0; i < 4; ++i)
      if (expected[i] >= 0) {
        EXPECT_EQ(bounds[i], expected[i]) << "bound " << i;
      }
    EXPECT_EQ(vcl::GetEnumProp(part, "Align"), p.Align);
    if (p.TabOrder >= 0) {
      auto* windowed = dynamic_cast<vcl::TWinControl*>(part);
      ASSERT_NE(windowed, nullptr);
      EXPECT_EQ(windowed->TabOrder(), p.TabOrder);
      EXPECT_TRUE(windowed->TabStop());
    }
    if (p.Event) {
      EXPECT_EQ(vcl::GetMethodProp(part, p.Event),
                (vcl::TMethod{form.MethodAddress(p.Method), &form}))
          << p.Event;
    }
  }
}

// Both list windows share a layout: a bottom panel without an outer bevel holding the buttons and
// status, over a client-aligned grid. The reports panel is 60 high with the status below the
// buttons; the messages panel is 38 high with the status beside them.
TEST_F(MyWindowsTest, TheListWindowsAreMadeFromTheirTables) {
  TfrmMyReports& reports = OpenReports();
  EXPECT_EQ(vcl::GetEnumProp(reports.pnlBottom, "BevelOuter"), "bvNone");
  ExpectParts(
      reports,
      {
          {"pnlBottom", "", nullptr, -1, -1, -1, 60, "alBottom", -1, nullptr, nullptr},
          {"btnOpen", "pnlBottom", "打开报表(Enter)", 8, 7, 112, 25, "alNone", 0, "OnClick",
           "btnOpenClick"},
          {"btnWeb", "pnlBottom", "打开网页(Ctrl+Enter)", 126, 7, 136, 25, "alNone", 1, "OnClick",
           "btnWebClick"},
          {"btnExcel", "pnlBottom", "打开 Excel", 268, 7, 90, 25, "alNone", 2, "OnClick",
           "btnExcelClick"},
          {"btnRefresh", "pnlBottom", "刷新(F5)", 364, 7, 80, 25, "alNone", 3, "OnClick",
           "btnRefreshClick"},
          {"btnClose", "pnlBottom", "关闭(Esc)", 450, 7, 80, 25, "alNone", 4, "OnClick",
           "btnCloseClick"},
          {"btnResend", "pnlBottom", "重发失败", 536, 7, 80, 25, "alNone", 5, "OnClick",
           "btnResendClick"},
          {"btnPause", "pnlBottom", "暂停/继续(&P)", 622, 7, 92, 25, "alNone", 6, "OnClick",
           "btnPauseClick"},
          {"btnDeliveries", "pnlBottom", "投递(&D)", 720, 7, 56, 25, "alNone", 7, "OnClick",
           "btnDeliveriesClick"},
          {"lblStatus", "pnlBottom", nullptr, 8, 38, -1, -1, "alNone", -1, nullptr, nullptr},
          {"grRows", "", nullptr, 0, 0, -1, -1, "alClient", 0, "OnDblClick", "grRowsDblClick"},
      });
  // The reports window is closed and gone before the messages window opens, so FrontWindow returns
  // the new one.
  reports.Close();
  vcl::Application->ProcessMessages();
  TfrmMyMessages& messages = OpenMessages();
  EXPECT_EQ(vcl::GetEnumProp(messages.pnlBottom, "BevelOuter"), "bvNone");
  ExpectParts(
      messages,
      {
          {"pnlBottom", "", nullptr, -1, -1, -1, 38, "alBottom", -1, nullptr, nullptr},
          {"btnOpen", "pnlBottom", "打开(Enter)", 8, 7, 100, 25, "alNone", 0, "OnClick",
           "btnOpenClick"},
          {"btnRead", "pnlBottom", "标为已读(&R)", 114, 7, 100, 25, "alNone", 1, "OnClick",
           "btnReadClick"},
          {"btnRefresh", "pnlBottom", "刷新(F5)", 220, 7, 80, 25, "alNone", 2, "OnClick",
           "btnRefreshClick"},
          {"btnClose", "pnlBottom", "关闭(Esc)", 306, 7, 80, 25, "alNone", 3, "OnClick",
           "btnCloseClick"},
          {"lblStatus", "pnlBottom", nullptr, 398, 12, -1, -1, "alNone", -1, nullptr, nullptr},
          {"grRows", "", nullptr, 0, 0, -1, -1, "alClient", 0, "OnDblClick", "grRowsDblClick"},
      });
}

// Job 00000104 belongs to another user and must not appear. Jobs are listed newest created first,
// and runs within a job highest number first. A job without runs gets one row with empty run
// cells. The due cell comes from SetRun's due_local, so run 4 shows day 4 at 08:30.
TEST_F(MyWindowsTest, ReportsListEveryRunInWordsNewestFirst) {
  const platform::ScopedClock noon([] { return platform::DateTime{45356.5}; });
  // A recent beat keeps the status line free of the runner warning even though runs wait.
  SetRunnerBeat(30);
  AddJob("00000101", "F", "2024-03-04 09:00:00",
         {{1, "F", "2024-03-04 09:00:05", u8"找不到数据库"}});
  AddJob("00000102", "Q", "2024-03-05 10:00:00",
         {{1, "D", "2024-03-01 08:31:00", u8"完成"},
          {2, "C", "2024-03-02 07:00:00", u8""},
          {3, "R", "", u8""},
          {4, "W", "", u8""}});
  AddJob("00000103", "L", "2024-03-05 11:00:00", {});
  AddJob("00000104", "Q", "2024-03-05 11:30:00", {}, user_ + "X");  // another user's
  AddJob("00000105", "Q", "2024-03-05 12:00:00", {});

  TfrmMyReports& form = OpenReports();
  EXPECT_EQ(Caption(&form), Utf8(u8"我的报表"));
  EXPECT_EQ(Rows(form.grRows),
            (std::vector<std::string>{
                Utf8(u8"00000105|PVQR82 进货单明细表|2024-03-05 12:00|||等待||"),
                Utf8(u8"00000103|PVQR82 进货单明细表|2024-03-05 11:00|||执行中||"),
                Utf8(u8"00000102|PVQR82 进货单明细表|2024-03-05 10:00|4|2024-03-04 08:30|等待||"),
                Utf8(u8"00000102|PVQR82 进货单明细表|2024-03-05 10:00|3|2024-03-03 08:30|执行中||"),
                Utf8(u8"00000102|PVQR82 进货单明细表|2024-03-05 10:00|2|2024-03-02 08:30|取消|"
                     u8"2024-03-02 07:00|"),
                Utf8(u8"00000102|PVQR82 进货单明细表|2024-03-05 10:00|1|2024-03-01 08:30|完成|"
                     u8"2024-03-01 08:31|完成"),
                Utf8(u8"00000101|PVQR82 进货单明细表|2024-03-04 09:00|1|2024-03-01 08:30|失败|"
                     u8"2024-03-04 09:00|找不到数据库"),
            }));
  // The status counts the user's four jobs, not the seven rows.
  EXPECT_EQ(Caption(form.lblStatus), Utf8(u8"4 个作业"));
}

// A run's status says how its notices went; 重发失败 sends the failed ones
// of the current run again, and the list shows it.
TEST_F(MyWindowsTest, ARunSaysHowItsNoticesWentAndResendsTheFailed) {
  const platform::ScopedClock noon([] { return platform::DateTime{45356.5}; });
  SetRunnerBeat(30);
  const std::string told =
      AddJob("00001101", "F", "2024-03-05 09:00:00", {{1, "D", "2024-03-05 09:00:05", u8"完成"}});
  const std::string quiet =
      AddJob("00001102", "F", "2024-03-05 10:00:00", {{1, "D", "2024-03-05 10:00:05", u8"完成"}});
  // The told job's run has three notices: one sent, one pending after 2 tries and one given up
  // after 5. The quiet job has none.
  Db().Execute(
      "INSERT INTO notice_outbox (job_id, run_no, recipient, channel, address, status, attempts, "
      "last_error) VALUES (?1, 1, 'U001', 'E', 'a@x.test', 'S', 1, ''), (?1, 1, 'U002', 'E', "
      "'b@x.test', 'P', 2, 'refused'), (?1, 1, 'U003', 'E', 'c@x.test', 'F', 5, 'refused')",
      {told});
  TfrmMyReports& form = OpenReports();
  // The pending notice counts as failed in the summary, giving "1/3 delivered, 2 failed" in GB
  // words; a run without notices shows only its status.
  EXPECT_EQ(Rows(form.grRows),
            (std::vector<std::string>{
                Utf8(u8"00001102|PVQR82 进货单明细表|2024-03-05 10:00|1|2024-03-01 08:30|完成|"
                     u8"2024-03-05 10:00|完成"),
                Utf8(u8"00001101|PVQR82 进货单明细表|2024-03-05 09:00|1|2024-03-01 08:30|"
                     u8"完成，1/3 已送达，2 失败|2024-03-05 09:00|完成"),
            }));
  // 投递 lists each notice of the run: channel, recipient, how it went.
  form.grRows->SetRow(2);
  form.btnDeliveries->Click();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(
      DialogTexts(),
      (std::vector<std::string>{Utf8(u8"作业 00001101 第 1 次执行的通知：\r\n"
                                     u8"邮件  U001 <a@x.test>  已送达（1 次）\r\n"
                                     u8"邮件  U002 <b@x.test>  失败，将重试（2 次）  refused\r\n"
                                     u8"邮件  U003 <c@x.test>  失败，已放弃（5 次）  refused")}));
  vcl::ClearShownDialogs();
  form.grRows->SetRow(1);
  form.btnDeliveries->Click();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(DialogTexts(),
            (std::vector<std::string>{Utf8(u8"作业 00001102 第 1 次执行没有通知。")}));
  vcl::ClearShownDialogs();
  // A run without a failed notice has nothing to send again.
  form.grRows->SetRow(1);
  form.btnResend->Click();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(DialogTexts(),
            (std::vector<std::string>{Utf8(u8"作业 00001102 第 1 次执行没有发送失败的通知。")}));
  vcl::ClearShownDialogs();
  form.grRows->SetRow(2);
  // Both the pending and the given-up notice are sent again, and the row's summary loses its
  // failed count.
  form.btnResend->Click();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(DialogTexts(),
            (std::vector<std::string>{Utf8(u8"作业 00001101 第 1 次执行的 2 个通知将重新发送。")}));
  EXPECT_EQ(Rows(form.grRows)[1],
            Utf8(u8"00001101|PVQR82 进货单明细表|2024-03-05 09:00|1|2024-03-01 08:30|"
                 u8"完成，1/3 已送达|2024-03-05 09:00|完成"));
  // Resending puts both notices back to pending with their attempts at zero.
  EXPECT_EQ(Db().QueryText("SELECT count(*) FROM notice_outbox WHERE job_id = ? AND status = 'P' "
                           "AND attempts = 0",
                           {told}),
            "2");
  EXPECT_EQ(Db().QueryText("SELECT count(*) FROM notice_outbox WHERE job_id = ?", {quiet}), "0");
}

// The owner pauses a periodic job's series from the list and lets it go
// on; a job without a series is refused with the server's reason.
TEST_F(MyWindowsTest, TheOwnerPausesASeriesAndLetsItGoOn) {
  const platform::ScopedClock noon([] { return platform::DateTime{45356.5}; });
  // A beat at the clock's own second, so no runner warning mixes into these checks.
  SetRunnerBeat(0);
  const std::string once = AddJob("00000791", "Q", "2024-03-05 09:00:00", {});
  const std::string series =
      AddJob("00000792", "Q", "2024-03-05 10:00:00",
             {{1, "D", "2024-03-01 08:31:00", u8"完成"}, {2, "W", "", u8""}});
  // Daily at 08:30 from 2024-03-01, without end.
  const Variant request = platform::VarArrayOf(
      {platform::VarArrayOf({Variant("")}), platform::VarArrayOf({Variant("")}),
       platform::VarArrayOf({Variant("")}),
       platform::VarArrayOf({Variant("Y"), Variant("08:30"),
                             platform::VarArrayOf({Variant(int32_t{0}), Variant("1")}),
                             platform::VarArrayOf({Variant("20240301"), Variant(int32_t{0})})}),
       platform::VarArrayOf({Variant(int32_t{0})})});
  Db().Execute("UPDATE job SET request_json = ? WHERE job_id = ?",
               {suitedb::VariantToJsonText(request), series});

  TfrmMyReports& form = OpenReports();
  EXPECT_EQ(Caption(form.btnPause), Utf8(u8"暂停/继续(&P)"));
  // The series' waiting run 2 is the newest row, so the first data row shows each pause and
  // resume.
  const auto secondRun = [&] { return Rows(form.grRows).at(0); };
  ASSERT_EQ(secondRun(),
            Utf8(u8"00000792|PVQR82 进货单明细表|2024-03-05 10:00|2|2024-03-02 08:30|等待||"));
  // The current row is set again before each click so the click acts on the series.
  form.grRows->SetRow(1);
  vcl::SimulateClick(form.btnPause);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(secondRun(),
            Utf8(u8"00000792|PVQR82 进货单明细表|2024-03-05 10:00|2|2024-03-02 08:30|暂停||"));
  // Pausing sets the job's status to P; resuming sets it back to Q.
  EXPECT_EQ(*Db().QueryText("SELECT status FROM job WHERE job_id = ?", {series}), "P");
  form.grRows->SetRow(1);
  vcl::SimulateClick(form.btnPause);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(secondRun(),
            Utf8(u8"00000792|PVQR82 进货单明细表|2024-03-05 10:00|2|2024-03-02 08:30|等待||"));
  EXPECT_EQ(*Db().QueryText("SELECT status FROM job WHERE job_id = ?", {series}), "Q");
  EXPECT_TRUE(DialogTexts().empty()) << DialogTexts().front();

  // The job that runs once (the last row) has no series.
  form.grRows->SetRow(form.grRows->RowCount() - 1);
  vcl::SimulateClick(form.btnPause);
  vcl::Application->ProcessMessages();
  ASSERT_EQ(DialogTexts().size(), 1u);
  EXPECT_NE(DialogTexts()[0].find(Utf8(u8"不是进行中的周期作业")), std::string::npos)
      << DialogTexts()[0];
  // The refused pause leaves that job's status unchanged.
  EXPECT_EQ(*Db().QueryText("SELECT status FROM job WHERE job_id = ?", {once}), "Q");
}

// While something waits, the status line says that no runner works.
TEST_F(MyWindowsTest, WaitingJobsWithoutARunnerSaySo) {
  const platform::ScopedClock noon([] { return platform::DateTime{45356.5}; });
  // Run 2 waits, which makes the status line check the runner's beat.
  AddJob("00000601", "F", "2024-03-05 09:00:00",
         {{1, "D", "2024-03-05 09:00:05", u8"完成"}, {2, "W", "", u8""}});
  const struct {
    std::optional<int64_t> beat;  // seconds before the server's clock
    const char8_t* status;
  } cases[] = {
      {std::nullopt, u8"1 个作业；没有见过作业执行程序运行"},
      {25 * 60 + 10, u8"1 个作业；作业执行程序已 25 分钟没有运行"},
      {TfrmMyReports::kRunnerMissedAfter, u8"1 个作业；作业执行程序已 2 分钟没有运行"},
      {TfrmMyReports::kRunnerMissedAfter - 1, u8"1 个作业"},
      {0, u8"1 个作业"},
  };
  // One window is reused; F5 re-reads after each new beat.
  TfrmMyReports& form = OpenReports();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.beat.value_or(-1));
    SetRunnerBeat(c.beat);
    // Example: a beat 25*60+10 = 1510 seconds old is shown as 25 minutes, the partial minute
    // dropped. At kRunnerMissedAfter the warning appears; one second less shows none.
    Press(form.grRows, vcl::VK_F5);
    EXPECT_EQ(Caption(form.lblStatus), Utf8(c.status));
  }
  // Nothing waits: nothing to say.
  SetRunnerBeat(std::nullopt);
  // With run 2 ended, nothing waits, and even a missing runner is not mentioned.
  SetRun("00000601" + std::string(kStamp), {2, "D", "2024-03-05 11:00:00", u8"完成"});
  Press(form.grRows, vcl::VK_F5);
  EXPECT_EQ(Caption(form.lblStatus), Utf8(u8"1 个作业"));
}

// A direct query the client ran itself (Request1) is listed, once its end
// is told (UpdateStatus1), as ended with the outputs it wrote.
TEST_F(MyWindowsTest, ADirectQueryThatEndedIsListedWithItsOutputs) {
  const platform::ScopedClock noon([] { return platform::DateTime{45356.5}; });
  const std::string id = "00000701" + std::string(kStamp);
  // Only a job row, with status L and no job_run row, as a client's own direct query leaves it.
  Db().Execute(
      "INSERT INTO job (job_id, operation, user_id, program_code, status, created_at, "
      "updated_at, request_json) VALUES (?, 'Request1', ?, 'PVQR82', 'L', "
      "'2024-03-05 11:59:00', '2024-03-05 11:59:00', '{}')",
      {id, user_});
  const std::string base = DesktopHostTest::Home() + "Reports/PVQR82-000007010001-" + user_;
  // Outputs are made under the name the listed run's files are looked up by.
  for (const char* extension : {".pdf", ".html"}) std::ofstream(base + extension) << "output";
  const Variant server = platform::CreateOleObject("ReportCounterS.dmReportCounter");
  // UpdateStatus1 goes through the in-process server object; an empty answer means it was
  // accepted.
  EXPECT_EQ(platform::VarToStr(platform::CallMethod(server, "UpdateStatus1",
                                                    {Variant(id), Variant("done"), Variant()})),
            "");

  TfrmMyReports& form = OpenReports();
  // The listing shows run 1 due at the creation time and ended at the clock's time, with the
  // message "done" that UpdateStatus1 was given.
  EXPECT_EQ(Rows(form.grRows),
            std::vector<std::string>{
                Utf8(u8"00000701|PVQR82 进货单明细表|2024-03-05 11:59|1|2024-03-05 11:59|完成|"
                     u8"2024-03-05 12:00|done")});
  Press(form.grRows, vcl::VK_RETURN);
  Press(form.grRows, vcl::VK_RETURN, vcl::ssCtrl);
  // Enter opened the PDF and Ctrl+Enter the HTML page, in that order.
  EXPECT_EQ(opened_, (std::vector<std::string>{base + ".pdf", base + ".html"}));
  EXPECT_TRUE(DialogTexts().empty()) << DialogTexts().front();
}

TEST_F(MyWindowsTest, ReadingAgainKeepsTheCurrentRunAndShowsChanges) {
  const std::string id = AddJob("00000201", "Q", "2024-03-05 10:00:00",
                                {{1, "D", "2024-03-01 08:31:00", u8"完成"}, {2, "R", "", u8""}});
  TfrmMyReports& form = OpenReports();
  // Row 0 is run 2, so one Down lands on run 1.
  Press(form.grRows, vcl::VK_DOWN);  // onto run 1
  ASSERT_EQ(form.CurrentIndex(), 1);

  // F5: run 2 ended and run 3 came above it; run 1 stays the current row.
  SetRun(id, {2, "D", "2024-03-02 08:31:00", u8"完成"});
  SetRun(id, {3, "W", "", u8""});
  Press(form.grRows, vcl::VK_F5);
  ASSERT_EQ(Rows(form.grRows).size(), 3u);
  EXPECT_EQ(Rows(form.grRows)[1],
            Utf8(u8"00000201|PVQR82 进货单明细表|2024-03-05 10:00|2|2024-03-02 08:30|完成|"
                 u8"2024-03-02 08:31|完成"));
  // Run 3 was added above it, so the current row follows run 1 to index 2 rather than staying at
  // index 1.
  EXPECT_EQ(form.CurrentIndex(), 2) << "the current row left run 1";

  // The timer reads again without a key.
  form.Close();
  vcl::Application->ProcessMessages();
  // Set before opening the window, because the new window takes the interval when it is made.
  TListWindow::SetRefreshInterval(20);
  TfrmMyReports& timed = OpenReports();
  SetRun(id, {3, "F", "2024-03-03 08:31:00", u8"超时"});
  // Events are pumped for up to 20 seconds until the timer's read shows run 3 as failed; the check
  // after the loop reports a timeout.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Rows(timed.grRows)[0].find(Utf8(u8"失败")) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Rows(timed.grRows)[0],
            Utf8(u8"00000201|PVQR82 进货单明细表|2024-03-05 10:00|3|2024-03-03 08:30|失败|"
                 u8"2024-03-03 08:31|超时"));
}

TEST_F(MyWindowsTest, EnterOpensTheReportFileAndCtrlEnterTheWebPage) {
  const std::string pdf = Output("PVQR82-000003010001.pdf");
  const std::string html = Output("PVQR82-000003010001.html");
  const std::string onlyHtml = Output("PVQR82-000003020001.html");
  const std::string book = Output("PVQR82-000003010001.xlsx");
  AddJob("00000301", "F", "2024-03-05 10:00:00",
         {{1, "D", "2024-03-05 10:01:00", u8"完成", pdf + "\n" + html + "\n" + book}});
  AddJob("00000302", "F", "2024-03-05 10:10:00", {{1, "D", "2024-03-05 10:11:00", u8"", onlyHtml}});
  AddJob("00000303", "F", "2024-03-05 10:20:00", {{1, "F", "2024-03-05 10:21:00", u8"失败", ""}});
  AddJob("00000304", "F", "2024-03-05 10:30:00",
         {{1, "D", "2024-03-05 10:31:00", u8"", outputs_ + "gone.pdf"}});
  AddJob("00000305", "Q", "2024-03-05 10:40:00", {});

  // Rows are newest first: index 0 is 00000305 and index 4 is 00000301.
  TfrmMyReports& form = OpenReports();
  struct Case {
    int Row;                 // 0: the newest
    vcl::TShiftState Shift;  // of Enter
    std::string Opened;      // "" when nothing is opened
    const char8_t* Message;  // what the user is told instead
  } cases[] = {
      {4, 0, pdf, nullptr},
      {4, vcl::ssCtrl, html, nullptr},
      {3, vcl::ssCtrl, onlyHtml, nullptr},
      {3, 0, "", u8"作业 00000302 第 1 次执行没有报表 (PDF) 文件。"},
      {2, 0, "", u8"作业 00000303 第 1 次执行没有输出文件。"},
      {1, 0, "", u8"输出文件在执行作业的机器上，服务器没有保存："},
      {0, 0, "", u8"作业 00000305 还没有执行。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    opened_.clear();
    vcl::ClearShownDialogs();
    // At most eight presses each way, so a grid that does not move cannot loop forever; the check
    // below then fails.
    for (int i = 0; i < 8 && form.CurrentIndex() > c.Row; ++i) Press(form.grRows, vcl::VK_UP);
    for (int i = 0; i < 8 && form.CurrentIndex() < c.Row; ++i) Press(form.grRows, vcl::VK_DOWN);
    ASSERT_EQ(form.CurrentIndex(), c.Row);
    Press(form.grRows, vcl::VK_RETURN, c.Shift);
    EXPECT_EQ(opened_,
              c.Opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Opened});
    const std::vector<std::string> told = DialogTexts();
    if (c.Message) {
      ASSERT_EQ(told.size(), 1u);
      // Compared as a prefix, since the 00000304 message goes on to name the missing file.
      EXPECT_EQ(told[0].rfind(Utf8(c.Message), 0), 0u) << told[0];
    } else {
      EXPECT_TRUE(told.empty());
    }
  }
  // The buttons do what the keys do.
  opened_.clear();
  // Back to 00000301, the run with a PDF, an HTML page and a workbook.
  for (int i = 0; i < 8 && form.CurrentIndex() < 4; ++i) Press(form.grRows, vcl::VK_DOWN);
  ASSERT_EQ(form.CurrentIndex(), 4);
  vcl::SimulateClick(form.btnWeb);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(opened_, std::vector<std::string>{html});
  // The workbook has a button of its own; a run without one says so.
  opened_.clear();
  vcl::SimulateClick(form.btnExcel);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(opened_, std::vector<std::string>{book});
  // One row up is 00000302, whose run wrote only an HTML page.
  Press(form.grRows, vcl::VK_UP);
  ASSERT_EQ(form.CurrentIndex(), 3);
  opened_.clear();
  vcl::ClearShownDialogs();
  vcl::SimulateClick(form.btnExcel);
  vcl::Application->ProcessMessages();
  EXPECT_TRUE(opened_.empty());
  const std::vector<std::string> told = DialogTexts();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], Utf8(u8"作业 00000302 第 1 次执行没有 Excel 工作簿 (.xlsx)。"));
}

// A run of another machine: its recorded file is not here, and the report
// opens from the server's copy, fetched part by part into the user's own
// temporary folder (a file there before is replaced).
TEST_F(MyWindowsTest, AnOutputOfAnotherMachineOpensFromTheServersCopy) {
  // TMPDIR points into the test's own folder, so the copies land under it in "vkdesk-<uid>/".
  const std::string temp = outputs_ + "tmp";
  std::filesystem::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  // 2.5 MiB with every byte value: three parts.
  std::string bytes(5 << 19, '\0');
  // The mixed formula lets every byte value appear at varied positions, so a part put in the wrong
  // place changes the file.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
  const std::string pdf = outputs_ + "PVQR82-000008010001.pdf";
  const std::string html = outputs_ + "PVQR82-000008010001.html";
  const std::string book = outputs_ + "PVQR82-000008010001.xlsx";
  std::ofstream(pdf, std::ios::binary) << bytes;
  std::ofstream(html, std::ios::binary) << "<html>elsewhere</html>";
  std::ofstream(book, std::ios::binary) << std::string("PK\x03\x04 a workbook", 15);
  const std::string job =
      AddJob("00000801", "F", "2024-03-05 10:00:00",
             {{1, "D", "2024-03-05 10:01:00", u8"完成", pdf + "\n" + html + "\n" + book}});
  {
    suitedb::Database db = Db();
    // Each output is stored on the server under its bare file name before the local files are
    // removed, so only the server's copy remains.
    for (const std::string& file : {pdf, html, book})
      suitedb::StoreRunOutput(db, job, 1, std::filesystem::path(file).filename().string(), file);
  }
  for (const std::string& file : {pdf, html, book}) std::filesystem::remove(file);
  const std::string own = temp + "/vkdesk-" + std::to_string(::getuid()) + "/";
  std::filesystem::create_directories(own);
  // A stale file at the target must be replaced by the fetched bytes, not opened as it is.
  std::ofstream(own + "PVQR82-000008010001.pdf") << "an older copy";
  const auto contents = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  TfrmMyReports& form = OpenReports();
  const struct {
    vcl::TShiftState Shift;
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {0, "PVQR82-000008010001.pdf", bytes},
      {vcl::ssCtrl, "PVQR82-000008010001.html", "<html>elsewhere</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    opened_.clear();
    vcl::ClearShownDialogs();
    Press(form.grRows, vcl::VK_RETURN, c.Shift);
    EXPECT_TRUE(DialogTexts().empty()) << DialogTexts()[0];
    ASSERT_EQ(opened_, std::vector<std::string>{own + c.Name});
    // Compared with == rather than EXPECT_EQ so a failure prints only the size, not 2.5 MiB of
    // bytes.
    EXPECT_TRUE(contents(opened_[0]) == c.Bytes) << contents(opened_[0]).size();
    // No partial ".part" file may be left beside the finished copy.
    EXPECT_FALSE(std::filesystem::exists(opened_[0] + ".part"));
  }
  opened_.clear();
  vcl::SimulateClick(form.btnExcel);
  vcl::Application->ProcessMessages();
  ASSERT_EQ(opened_, std::vector<std::string>{own + "PVQR82-000008010001.xlsx"});
  EXPECT_EQ(contents(opened_[0]), std::string("PK\x03\x04 a workbook", 15));
  // The per-user folder must be readable and writable by its owner only.
  EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // The run's message links the same file: it opens from the same copy;
  // a run the server keeps no such output of says so.
  form.Close();
  vcl::Application->ProcessMessages();
  const char* insert =
      "INSERT INTO user_message (user_id, created_at, title, body, job_id, run_no, link) VALUES "
      "(?, ?, 'done', '', ?, ?, ?)";
  // Run 2's message is created a minute before run 1's, so run 1's message is the first row. The
  // server keeps outputs for run 1 only.
  Db().Execute(insert, {user_, std::string("2024-03-05 12:00:00"), job, int64_t{2}, pdf});
  Db().Execute(insert, {user_, std::string("2024-03-05 12:01:00"), job, int64_t{1}, pdf});
  // Removed so opening from the message must fetch the file again.
  std::filesystem::remove(own + "PVQR82-000008010001.pdf");
  TfrmMyMessages& messages = OpenMessages();
  opened_.clear();
  vcl::ClearShownDialogs();
  Press(messages.grRows, vcl::VK_RETURN);
  ASSERT_EQ(opened_, std::vector<std::string>{own + "PVQR82-000008010001.pdf"});
  EXPECT_TRUE(contents(opened_[0]) == bytes);
  Press(messages.grRows, vcl::VK_DOWN);
  Press(messages.grRows, vcl::VK_RETURN);
  // Run 2's message links the same path, but the server has no output for that run, so nothing
  // opens and a message names the path.
  EXPECT_EQ(opened_.size(), 1u);
  ASSERT_EQ(DialogTexts().size(), 1u);
  EXPECT_EQ(DialogTexts()[0].rfind(Utf8(u8"无法从服务器取得输出文件：") + pdf, 0), 0u)
      << DialogTexts()[0];
  ::unsetenv("TMPDIR");
}

// A viewer or browser that cannot start, or ends at once with an error, is
// said with its reason in both windows.
TEST_F(MyWindowsTest, AnOpenerThatFailsIsSaidWithItsReason) {
  // With no opener set, the program named by VK_REPORT_OPENER is started for real.
  Outside::SetReportOpener({});
  const std::string opener = outputs_ + "opener.sh";
  // The script writes its reason to standard error and exits with code 5; the expected text
  // carries both.
  std::ofstream(opener) << "#!/bin/sh\necho 'no display to show it on' >&2\nexit 5\n";
  // owner_all makes the script executable.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string pdf = Output("PVQR82-000005010001.pdf");
  const std::string html = Output("PVQR82-000005010001.html");
  AddJob("00000501", "F", "2024-03-05 10:00:00",
         {{1, "D", "2024-03-05 10:01:00", u8"完成", pdf + "\n" + html}});
  AddMessage(u8"进货单明细表 已完成", u8"报表已产生", pdf, false, 1);
  ::setenv("VK_OPENER_SETTLE", "60", 1);  // a stand-in ends in time however busy
  struct Case {
    std::string Opener;
    std::string Reason;
  } cases[] = {
      {opener, "opener.sh ended with exit code 5: no display to show it on"},
      {outputs_ + "missing-opener", "missing-opener: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Opener);
    ::setenv("VK_REPORT_OPENER", c.Opener.c_str(), 1);
    TfrmMyReports& reports = OpenReports();
    // Plain Enter (PDF) and Ctrl+Enter (HTML) must each report the same failure.
    for (const vcl::TShiftState shift : {vcl::TShiftState(0), vcl::TShiftState(vcl::ssCtrl)}) {
      vcl::ClearShownDialogs();
      Press(reports.grRows, vcl::VK_RETURN, shift);
      const std::vector<std::string> told = DialogTexts();
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].rfind(Utf8(u8"无法打开："), 0), 0u) << told[0];
      EXPECT_NE(told[0].find(c.Reason), std::string::npos) << told[0];
    }
    // The reports window is closed and the dialog record emptied before the messages window is
    // tried.
    reports.Close();
    vcl::Application->ProcessMessages();
    vcl::ClearShownDialogs();
    TfrmMyMessages& messages = OpenMessages();
    Press(messages.grRows, vcl::VK_RETURN);
    const std::vector<std::string> told = DialogTexts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(c.Reason), std::string::npos) << told[0];
    messages.Close();
    vcl::Application->ProcessMessages();
  }
  ::unsetenv("VK_REPORT_OPENER");
  ::unsetenv("VK_OPENER_SETTLE");
}

TEST_F(MyWindowsTest, OpeningAMessageMarksItReadAndLowersTheCount) {
  const std::string pdf = Output("PVQR82-000004010001.pdf");
  AddMessage(u8"进货单明细表 失败", u8"连接中断", "", false, 0);
  AddMessage(u8"进货单明细表 已完成", u8"第 1 次执行完成", "", true, 1);
  AddMessage(u8"进货单明细表 失败", u8"找不到数据库", "", false, 2);
  AddMessage(u8"进货单明细表 已完成", u8"报表已产生", pdf, false, 3);
  // Three of the four messages are unread; the main window's line counts them before any list is
  // opened.
  EXPECT_EQ(Caption(Window().lblMessages), Utf8(u8" 未读消息 3"));

  TfrmMyMessages& form = OpenMessages();
  // Newest first, by the minute AddMessage gives each. The message of run 0 shows an empty run
  // cell.
  EXPECT_EQ(Rows(form.grRows),
            (std::vector<std::string>{
                Utf8(u8"未读|2024-03-05 12:13|进货单明细表 已完成|报表已产生|00000000|3"),
                Utf8(u8"未读|2024-03-05 12:12|进货单明细表 失败|找不到数据库|00000000|2"),
                Utf8(u8"已读|2024-03-05 12:11|进货单明细表 已完成|第 1 次执行完成|00000000|1"),
                Utf8(u8"未读|2024-03-05 12:10|进货单明细表 失败|连接中断|00000000|"),
            }));
  EXPECT_EQ(Caption(form.lblStatus), Utf8(u8"未读 3 条，共 4 条"));

  Press(form.grRows, vcl::VK_RETURN);
  EXPECT_EQ(opened_, std::vector<std::string>{pdf});
  // Six bytes are the two CJK characters of the read mark, each three bytes in UTF-8.
  EXPECT_EQ(Rows(form.grRows)[0].substr(0, 6), Utf8(u8"已读"));
  EXPECT_EQ(Caption(form.lblStatus), Utf8(u8"未读 2 条，共 4 条"));
  EXPECT_EQ(Caption(Window().lblMessages), Utf8(u8" 未读消息 2"));
  EXPECT_EQ(form.CurrentIndex(), 0) << "the current row stays on the message opened";

  // Without a link the message's text is shown.
  Press(form.grRows, vcl::VK_DOWN);
  // This message has no link, so its title, a blank line and its body are shown in a dialog.
  Press(form.grRows, vcl::VK_RETURN);
  EXPECT_EQ(DialogTexts(),
            std::vector<std::string>{Utf8(u8"进货单明细表 失败\r\n\r\n找不到数据库")});
  EXPECT_EQ(Caption(Window().lblMessages), Utf8(u8" 未读消息 1"));

  // Alt+R (标为已读) only marks it.
  vcl::ClearShownDialogs();
  // Two more rows down reaches index 3, the oldest unread message.
  Press(form.grRows, vcl::VK_DOWN);
  Press(form.grRows, vcl::VK_DOWN);
  ASSERT_EQ(form.CurrentIndex(), 3);
  Press(form.grRows, 'R', vcl::ssAlt);
  EXPECT_EQ(Rows(form.grRows)[3].substr(0, 6), Utf8(u8"已读"));
  EXPECT_EQ(Caption(Window().lblMessages), Utf8(u8" 未读消息 0"));
  EXPECT_TRUE(DialogTexts().empty()) << DialogTexts().front();
  EXPECT_EQ(opened_.size(), 1u);
}

// A server that cannot be read: the status line says why, F5 also in a
// message, and the rows read before stay.
TEST_F(MyWindowsTest, AFailedReadKeepsTheRowsAndSaysWhy) {
  // reachable switches the fake server between answering and failing without rebuilding the
  // window.
  bool reachable = true;
  // The link is made of a function giving the user id and one that answers calls by name; the form
  // is built on it directly, without a desktop.
  auto link = std::make_shared<DesktopHost::TReportLink>(
      [] { return std::string("W0"); },
      [&reachable](const char* name, std::vector<Variant>& args) -> Variant {
        if (!reachable) throw platform::EOleError("Connection refused");
        EXPECT_EQ(std::string(name), "GetUserMessages");
        EXPECT_EQ(args.at(0).AsString(), "W0");
        // One message row; false in the last place shows as unread.
        return platform::VarArrayOf({platform::VarArrayOf(
            {Variant(int32_t{7}), Variant("2024-03-05 12:00:00"), Variant("\xB1\xEA\xCC\xE2"),
             Variant(""), Variant("J7"), Variant(int32_t{1}), Variant(""), Variant(false)})});
      });
  auto* form = vcl::Create<TfrmMyMessages>(nullptr, link);
  form->Show();
  const std::vector<std::string> before = Rows(form->grRows);
  EXPECT_EQ(before, std::vector<std::string>{Utf8(u8"未读|2024-03-05 12:00|标题||J7|1")});
  reachable = false;
  // RefreshRows(false) reads as the timer does: the reason goes only to the status line, and no
  // dialog is shown.
  form->RefreshRows(false);
  EXPECT_EQ(Caption(form->lblStatus), Utf8(u8"无法读取：Connection refused"));
  EXPECT_TRUE(DialogTexts().empty()) << "a read of the timer asks nobody";
  // F5 reads as the user asked, so the same reason is also shown in a dialog.
  Press(form->grRows, vcl::VK_F5);
  EXPECT_EQ(DialogTexts(), std::vector<std::string>{Utf8(u8"无法读取：Connection refused")});
  // The failed reads left the earlier rows in place.
  EXPECT_EQ(Rows(form->grRows), before);
  Press(form->grRows, vcl::VK_ESCAPE);  // closes and frees the window
  // window_ was never set here, so TearDown has nothing left to free.
  EXPECT_FALSE(vcl::IsLiveComponent(form));
}

}  // namespace
