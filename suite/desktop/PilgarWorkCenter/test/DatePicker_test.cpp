// The date picker opened through the lookup service (ShowInputDay) and
// answered headlessly: the start date in both calendars, typing, picking a
// day, a double click, a text that is not a date, and leaving.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/core/DateTime.h"
#include "platform/core/Dispatch.h"
#include "platform/vcl/Simulate.h"
#include "platform/vcl/StdCtrls.h"
#include "suite/desktop/PilgarWorkCenter/DatePicker.h"
#include "suite/desktop/PilgarWorkCenter/MonthCalendar.h"
#include "suite/desktop/PilgarWorkCenter/test/SuiteEnvironment.h"

namespace pilgarwc::test {
namespace {

using platform::CallMethod;
using platform::DateTime;
using platform::EncodeDate;
using platform::VarArrayOf;
using platform::Variant;

// Each date is converted both ways. The Minguo year is the Gregorian year minus 1911, padded to
// three digits, so 2024 is 113, 1999 is 088 and 1912 is 001.
TEST(PickerTextTest, ShowsAndReadsGregorianAndMinguoDates) {
  struct Case {
    DateTime Date;
    bool Minguo;
    const char* Text;
  } cases[] = {
      {EncodeDate(2024, 3, 5), false, "2024/03/05"},
      {EncodeDate(2024, 3, 5), true, "113/03/05"},
      {EncodeDate(1999, 12, 31), true, "088/12/31"},
      {EncodeDate(1912, 1, 1), true, "001/01/01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(PickerDateText(c.Date, c.Minguo), c.Text);
    EXPECT_EQ(PickerTextDate(c.Text, c.Minguo), c.Date);
  }
  // Loose readings: surrounding spaces and an unpadded month or day are accepted. An eight-digit
  // text is read only in the Gregorian calendar. Month 13, a dash separator, an empty text and
  // letters all give the default DateTime.
  struct Reading {
    const char* Text;
    bool Minguo;
    DateTime Date;
  } readings[] = {
      {" 113/3/5 ", true, EncodeDate(2024, 3, 5)},
      {"20240305", false, EncodeDate(2024, 3, 5)},
      {"20240305", true, DateTime{}},
      {"2024/13/01", false, DateTime{}},
      {"113-03-05", true, DateTime{}},
      {"", false, DateTime{}},
      {"abc", true, DateTime{}},
  };
  for (const Reading& r : readings) EXPECT_EQ(PickerTextDate(r.Text, r.Minguo), r.Date) << r.Text;
}

// Each test takes the lookup service from a fresh host, and the clock pinned to 2023-12-31 makes
// "today" the same on every run.
class DatePickerTest : public SuiteTest {
 protected:
  void SetUp() override {
    SuiteTest::SetUp();
    lookup_ = CallMethod(NewHost(), "Com_F2Window");
  }
  // Sends ShowInputDay a single array of [Minguo flag, start text, "VRKDEMO"] and reads the answer
  // as text: yyyymmdd when a day is taken, empty when the picker is left.
  std::string Pick(bool minguo, const char* start) {
    return CallMethod(lookup_, "ShowInputDay",
                      {VarArrayOf({Variant(minguo), Variant(start), Variant("VRKDEMO")})})
        .AsString();
  }
  // Reaches the Qt widget behind the calDate part, so a test can check what it shows and drive it
  // as a user would.
  static QCalendarWidget* Calendar(vcl::TCustomForm& form) {
    return qobject_cast<QCalendarWidget*>(Part<TMonthCalendar>(form, "calDate")->Handle());
  }

  platform::ScopedClock clock_{[] { return platform::EncodeDate(2023, 12, 31); }};
  Variant lookup_;
};

// A valid yyyymmdd start shows in the asked calendar. An empty start, a slashed text or the
// impossible 20240230 all fall back to the pinned today, which shows as 112/12/31 in Minguo (2023
// - 1911).
TEST_F(DatePickerTest, StartsOnTheGivenDateOrTodayInTheAskedCalendar) {
  struct Case {
    bool Minguo;
    const char* Start;
    const char* Shown;
    DateTime Day;
  } cases[] = {
      {false, "20240305", "2024/03/05", EncodeDate(2024, 3, 5)},
      {true, "20240305", "113/03/05", EncodeDate(2024, 3, 5)},
      {false, "", "2023/12/31", EncodeDate(2023, 12, 31)},
      {true, "2024/03/05", "112/12/31", EncodeDate(2023, 12, 31)},  // not yyyymmdd: today
      {false, "20240230", "2023/12/31", EncodeDate(2023, 12, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    // The edit, the TMonthCalendar and the Qt selection must all show the same day before OK is
    // pressed.
    ModalAnswers answers([&](vcl::TCustomForm& form) {
      EXPECT_EQ(form.ClassName(), "TfrmInputDay");
      EXPECT_EQ(form.Caption(), "日期快手");
      EXPECT_EQ(Part<vcl::TEdit>(form, "edDate")->Text(), c.Shown);
      EXPECT_EQ(Part<TMonthCalendar>(form, "calDate")->Date(), c.Day);
      int y, m, d;
      platform::DecodeDate(c.Day, y, m, d);
      EXPECT_EQ(Calendar(form)->selectedDate(), QDate(y, m, d));
      Part<vcl::TButton>(form, "btnOk")->Click();
    });
    // Whatever calendar was shown, the answer is the Gregorian yyyymmdd.
    EXPECT_EQ(Pick(c.Minguo, c.Start), platform::FormatDateTime("yyyymmdd", c.Day));
  }
}

// Typing moves both calendars at once, before any key ends the edit. Enter in the edit then takes
// the date like OK does.
TEST_F(DatePickerTest, TypingAMinguoDateMovesTheCalendarAndIsTaken) {
  ModalAnswers answers([&](vcl::TCustomForm& form) {
    auto* edit = Part<vcl::TEdit>(form, "edDate");
    edit->SelectAll();
    vcl::SimulateText(edit, "113/4/1");
    EXPECT_EQ(Part<TMonthCalendar>(form, "calDate")->Date(), EncodeDate(2024, 4, 1));
    EXPECT_EQ(Calendar(form)->selectedDate(), QDate(2024, 4, 1));
    vcl::SimulateKey(edit, vcl::VK_RETURN);
  });
  EXPECT_EQ(Pick(true, "20240305"), "20240401");
}

// Selecting a day only copies it into the edit. Activation closes the form with mrOk, and the
// activated 22nd, not the selected 20th, is what the service answers.
TEST_F(DatePickerTest, ADayPickedInTheCalendarShowsInTheEditAndADoubleClickTakesIt) {
  ModalAnswers answers([&](vcl::TCustomForm& form) {
    QCalendarWidget* calendar = Calendar(form);
    calendar->setSelectedDate(QDate(2024, 3, 20));  // as a click on the 20th does
    EXPECT_EQ(Part<vcl::TEdit>(form, "edDate")->Text(), "113/03/20");
    emit calendar->activated(QDate(2024, 3, 22));  // a double click on the 22nd
    EXPECT_EQ(form.ModalResult(), vcl::mrOk);
  });
  EXPECT_EQ(Pick(true, "20240305"), "20240322");
}

// An invalid text leaves the calendar on the start date. OK then shows one message and keeps the
// form open with mrNone. A valid text followed by OK is answered as usual.
TEST_F(DatePickerTest, ATextThatIsNotADateIsRefusedAndThePickerStays) {
  ModalAnswers answers([&](vcl::TCustomForm& form) {
    auto* edit = Part<vcl::TEdit>(form, "edDate");
    edit->SetText("2024/13/01");
    EXPECT_EQ(Part<TMonthCalendar>(form, "calDate")->Date(), EncodeDate(2024, 3, 5));
    Part<vcl::TButton>(form, "btnOk")->Click();
    EXPECT_EQ(form.ModalResult(), vcl::mrNone);
    EXPECT_TRUE(form.Visible());
    edit->SetText("2024/12/01");
    Part<vcl::TButton>(form, "btnOk")->Click();
  });
  EXPECT_EQ(Pick(false, "20240305"), "20241201");
  ASSERT_EQ(answers.Messages().size(), 1u);
  EXPECT_EQ(answers.Messages()[0], "日期格式不正确，请重新输入！");
}

// The client settings' interface code page while it lives; the file as it
// was afterwards.
class ScopedUiCodePage {
 public:
  // Reads the whole settings file and swaps the value after "UICodePage=" up to the line end. If
  // the key is missing, a test failure is recorded and the file stays as it was. The destructor
  // writes the saved text back.
  explicit ScopedUiCodePage(const std::string& codePage)
      : file_(Suite::Get().ClientFolder(Way::InProcess) + "BrantorC.ini") {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    original_ = text.str();
    std::string changed = original_;
    const size_t at = changed.find("UICodePage=");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return;
    const size_t from = at + std::string("UICodePage=").size();
    // For example, "UICodePage=936\r\n" with "950" becomes "UICodePage=950\r\n". With no line end,
    // find_first_of gives npos, and the replace count then runs to the end of the text.
    changed.replace(from, changed.find_first_of("\r\n", from) - from, codePage);
    Write(changed);
  }
  ~ScopedUiCodePage() { Write(original_); }

 private:
  // Binary mode keeps the saved line endings byte for byte when the original is restored.
  void Write(const std::string& text) const { std::ofstream(file_, std::ios::binary) << text; }
  std::string file_, original_;
};

// The calendar speaks the interface's language: its month and the names of
// its days as the client settings' code page asks.
TEST_F(DatePickerTest, TheCalendarShowsMonthAndDayNamesInTheInterfacesLanguage) {
  struct Case {
    const char* codePage;
    std::u16string month;   // March
    std::u16string sunday;  // the short name in the days' header
  } cases[] = {
      {"936", u"三月", u"周日"},
      {"950", u"3月", u"週日"},
      {"437", u"March", u"Sun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Scoped to one case, so each code page starts from the original file and it is restored
    // afterwards.
    const ScopedUiCodePage uiCodePage(c.codePage);
    std::u16string month;
    std::vector<std::u16string> days;
    ModalAnswers answers([&](vcl::TCustomForm& form) {
      QCalendarWidget* calendar = Calendar(form);
      ASSERT_NE(calendar, nullptr);
      // These are the object names Qt gives the calendar's month button and day grid. If one is
      // not found, month or days stay empty, so the expectations fail instead of crashing.
      if (auto* button = calendar->findChild<QToolButton*>("qt_calendar_monthbutton"))
        month = button->text().toStdU16String();
      if (auto* view = calendar->findChild<QTableView*>("qt_calendar_calendarview")) {
        const QAbstractItemModel* model = view->model();
        // Row 0 of the calendar's model holds the header of day names.
        for (int column = 0; column < model->columnCount(); ++column)
          days.push_back(model->index(0, column).data().toString().toStdU16String());
      }
      Part<vcl::TButton>(form, "btnCancel")->Click();
    });
    EXPECT_EQ(Pick(false, "20240305"), "");
    EXPECT_TRUE(month == c.month) << QString::fromStdU16String(month).toStdString();
    QString shown;  // for the failure's message
    for (const std::u16string& day : days) shown += QString::fromStdU16String(day) + ' ';
    // Only the Sunday name's presence in the header row is checked, not its column.
    EXPECT_NE(std::find(days.begin(), days.end(), c.sunday), days.end()) << shown.toStdString();
  }
}

TEST_F(DatePickerTest, LeavingAnswersAnEmptyText) {
  // Escape in the edit and Cancel both answer an empty text, even after the calendar was moved to
  // 2024-05-05.
  for (bool escape : {true, false}) {
    ModalAnswers answers([&](vcl::TCustomForm& form) {
      Part<TMonthCalendar>(form, "calDate")->SetDate(EncodeDate(2024, 5, 5));
      if (escape)
        vcl::SimulateKey(Part<vcl::TEdit>(form, "edDate"), vcl::VK_ESCAPE);
      else
        Part<vcl::TButton>(form, "btnCancel")->Click();
    });
    EXPECT_EQ(Pick(false, "20240305"), "");
  }
  // An array holding only the calendar flag is refused before any form opens.
  EXPECT_THROW(CallMethod(lookup_, "ShowInputDay", {VarArrayOf({Variant(true)})}),
               platform::EBadArgument);
}

}  // namespace
}  // namespace pilgarwc::test
