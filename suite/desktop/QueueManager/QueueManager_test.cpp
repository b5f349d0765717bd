// The queue manager and the report designer: what OpenReport refuses and
// why, the designer on a job's prepared data, its preview following the
// user's changes, and a saved layout shaping the next run of the report.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Dispatch.h"
#include "suite/db/Audit.h"
#include "suite/db/TaggedJson.h"
#include "suite/db/Text.h"
#include "suite/db/test/TestInstallation.h"
#include "suite/desktop/QueueManager/QueueManager.h"
#include "suite/desktop/QueueManager/ReportDesigner.h"
#include "suite/server/PVQR82S/ReceiptJob.h"
#include "suite/server/PVQR82S/test/HtmlReport.h"
#include "suite/server/PVQR82S/test/JobValues.h"
#include "suite/server/identity/test/ActAs.h"

namespace queuemanager {
namespace {

using platform::VarArrayOf;
using platform::Variant;
using suitedb::U8;

// kKey is kJob's first eight characters followed by 0001, the same rule OpenArgs uses, so the
// fixture's prepared table matches the job the tests open.
constexpr char kJob[] = "0000004220261213120000";
constexpr char kKey[] = "000000420001";

// The whole file is read as bytes; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using pvqr82s::test::Headers;

// Types Text into Widget a character at a time, as a keyboard with an input
// method would (QTest::keyClicks takes ASCII only).
void Type(QWidget* widget, const QString& text) {
  // Each character is sent to the widget directly as a press and a release carrying the text, with
  // key code 0.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// Builds [[ID, key, user, 0], User2, true], with the key taken from the ID: kJob gives
// 000000420001, and "ERROR" gives ERROR0001. A User2 different from User exercises the mismatch
// refusal.
Variant OpenArgs(const std::string& id, const std::string& user, const std::string& user2) {
  return VarArrayOf({VarArrayOf({Variant(id), Variant(std::string(id).substr(0, 8) + "0001"),
                                 Variant(user), Variant(int32_t{0})}),
                     Variant(user2), Variant(true)});
}

class QueueManagerTest : public ::testing::Test {
 protected:
  // install_ is declared before db_ and so is built first. The job is registered and run with
  // Generate false so that its prepared table exists before any test opens the designer.
  QueueManagerTest() : db_(install_.Open()) {
    AddJob(kJob, "PVQR82", "DS");
    pvqr82s::TJobArgs args = Job(kJob, kKey);
    args.Generate = false;
    table_ = pvqr82s::RunJob(args, db_, Folder()).PreparedTable;
  }
  // Designers still open when a test ends are deleted here, with AskSave answering No so no prompt
  // can wait for input.
  ~QueueManagerTest() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* designer = dynamic_cast<TfrmReportDesigner*>(w)) {
        designer->AskSave = [] { return int{QMessageBox::No}; };
        delete designer;
      }
  }

  std::string Folder() const { return install_.Folder() + "Reports/"; }

  // A goods-receipt job of the first quarter of 2024 for DS.
  static pvqr82s::TJobArgs Job(const std::string& id, const std::string& key) {
    pvqr82s::TJobArgs args;
    args.JobId = id;
    args.JobKey = key;
    args.DataType = "A";
    args.CompanyId = "VRK";
    args.UserId = "DS";
    args.DbName = "VRKDEMO";
    args.Values = pvqr82s::test::AllReceiptsValues("20240101", "20240331", "20261213");
    args.Kind = "R";
    // Outputs is a bit mask: the report file and HTML.
    args.Outputs = pvqr82s::kReportFile | pvqr82s::kHtml;
    return args;
  }

  // The job as the server registered it: its environment names the company,
  // the user and the data type.
  void AddJob(const std::string& id, const std::string& program, const std::string& user) {
    // The environment has indexes 0 to 20. The request's three elements, with an array first, are
    // the shape FindDesignJob requires.
    Variant env = platform::VarArrayCreate({{0, 20}});
    env[4] = Variant(std::string("VRK"));
    env[5] = Variant(user);
    env[14] = Variant(std::string("A"));
    const Variant request = VarArrayOf(
        {env, Variant(), pvqr82s::test::AllReceiptsValues("20240101", "20240331", "20261213")});
    // The user and program are parameters, so another user's job or another program's job can be
    // registered for the refusal cases.
    db_.Execute(
        "INSERT INTO job (job_id, operation, user_id, program_code, company_id, status, "
        "created_at, updated_at, request_json) VALUES (?, 'Request1', ?, ?, 'VRK', 'L', "
        "'2026-12-13 12:00:00', '2026-12-13 12:00:00', ?)",
        {id, user, program, suitedb::VariantToJsonText(request)});
  }

  // Only visible designers count: a closed one may not yet be deleted until events are processed.
  static std::vector<TfrmReportDesigner*> Designers() {
    std::vector<TfrmReportDesigner*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* designer = dynamic_cast<TfrmReportDesigner*>(w); designer && designer->isVisible())
        found.push_back(designer);
    return found;
  }

  // Opens the way a client does, through the dispatch object. On a nonzero answer it prints
  // LastError, and it makes the window active so that key presses sent to it reach it.
  TfrmReportDesigner* Open() {
    const platform::DispatchPtr manager = NewQueueManager();
    const Variant answer =
        platform::CallMethod(Variant(manager), "OpenReport", {OpenArgs(kJob, "DS", "DS")});
    EXPECT_EQ(answer.AsInteger(), 0)
        << suitedb::FromClient(platform::GetProperty(Variant(manager), "LastError"));
    const auto designers = Designers();
    EXPECT_EQ(designers.size(), 1u);
    if (designers.empty()) return nullptr;
    QApplication::setActiveWindow(designers[0]);
    return designers[0];
  }

  template <class W>
  static W* Find(QWidget* window, const char* name) {
    // EXPECT rather than ASSERT: a missing widget fails the test but returns null, so callers that
    // go on to use the widget assert on it themselves.
    W* widget = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Moves the list's current row to the field whose caption is Caption.
  static void Select(QListWidget* list, const QString& caption) {
    const auto items = list->findItems(caption, Qt::MatchExactly);
    // An ASSERT inside a helper returns only from the helper, so the test itself continues.
    ASSERT_EQ(items.size(), 1) << caption.toStdString();
    list->setCurrentItem(items[0]);
  }

  suitedb::TestInstallation install_{VK_BIN_DIR};
  suitedb::Database db_;
  // The designer's user: DS, who may design the company's layout.
  identity::test::ActAs caller_{install_.DatabaseFile(), "DS"};
  std::string table_;
};

TEST_F(QueueManagerTest, OpenReportRefusesWhatItCannotOpenWithItsReason) {
  AddJob("0000005020261213120000", "PVQR81", "DS");  // another program
  AddJob("0000005120261213120000", "PVQR82", "DS");  // nothing prepared
  AddJob("0000005220261213120000", "PVQR82", "U002");
  // Each case pairs arguments with the expected code and a fragment of the reason.
  const struct {
    const char* name;
    Variant args;
    int code;
    std::string reason;
  } cases[] = {
      {"not an array", Variant(std::string(kJob)), kBadArguments, U8(u8"开启报表的参数应为")},
      {"a short job array",
       VarArrayOf({VarArrayOf({Variant(std::string(kJob))}), Variant("DS"), Variant(true)}),
       kBadArguments, U8(u8"开启报表的参数应为")},
      {"two users", OpenArgs(kJob, "DS", "U002"), kBadArguments, U8(u8"两个用户不同")},
      {"a refused registration", OpenArgs("ERROR", "DS", "DS"), kNoJob, U8(u8"服务器没有登记")},
      {"an unknown job", OpenArgs("0000009920261213120000", "DS", "DS"), kNoJob,
       U8(u8"找不到用户 DS 的作业 0000009920261213120000")},
      {"another user's job", OpenArgs("0000005220261213120000", "DS", "DS"), kNoJob,
       U8(u8"找不到用户 DS 的作业")},
      {"another program", OpenArgs("0000005020261213120000", "DS", "DS"), kNoDesigner,
       U8(u8"报表设计不支持程序 PVQR81")},
      {"no prepared data", OpenArgs("0000005120261213120000", "DS", "DS"), kNoPreparedData,
       U8(u8"数据没有准备好（PVQR820000005120261213120000000000510001A）")},
  };
  // One manager serves every case, which shows that each call's LastError replaces the previous
  // one.
  const platform::DispatchPtr manager = NewQueueManager();
  for (const auto& c : cases) {
    const Variant answer = platform::CallMethod(Variant(manager), "OpenReport", {c.args});
    EXPECT_EQ(answer.AsInteger(), c.code) << c.name;
    const std::string reason =
        suitedb::FromClient(platform::GetProperty(Variant(manager), "LastError"));
    // Reasons are matched as substrings, so a case names only the part that matters.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
  }
  // No refused call may leave a window behind.
  EXPECT_TRUE(Designers().empty());
}

TEST_F(QueueManagerTest, TheModuleMakesTheQueueManagerByItsFactory) {
  // The module is loaded as a client would load it, and the factory is found by its exported name.
  void* module = ::dlopen(VK_BIN_DIR "/QueueManagerC.dll", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  using Factory = void (*)(const char*, platform::DispatchPtr*);
  const auto factory = reinterpret_cast<Factory>(::dlsym(module, "CreateQueueManager"));
  ASSERT_NE(factory, nullptr);
  platform::DispatchPtr manager;
  // The class name passed here is not read by the factory.
  factory("QueueManagerC.Class1", &manager);
  ASSERT_TRUE(manager);
  // An unknown job answering kNoJob shows that the object made through the module works.
  EXPECT_EQ(platform::CallMethod(Variant(manager), "OpenReport",
                                 {OpenArgs("0000009920261213120000", "DS", "DS")})
                .AsInteger(),
            kNoJob);
}

TEST_F(QueueManagerTest, TheDesignerOpensOnThePreparedDataWithTheLayoutThatApplies) {
  TfrmReportDesigner* designer = Open();
  ASSERT_NE(designer, nullptr);
  EXPECT_TRUE(designer->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(designer->Layout(), pvqr82s::TReportLayout::Standard());
  EXPECT_FALSE(designer->Modified());
  EXPECT_EQ(designer->Status(), QStringLiteral("现为标准版面"));
  auto* list = Find<QListWidget>(designer, "lstColumns");
  ASSERT_EQ(list->count(), static_cast<int>(pvqr82s::Fields().size()));
  // The standard layout ticks only the first eight fields.
  for (int i = 0; i < list->count(); ++i)
    EXPECT_EQ(list->item(i)->checkState() == Qt::Checked, i < 8) << i;

  // The preview is the report of the prepared rows: their first line's
  // item, the job's conditions and the header.
  const std::string first = db_.QueryText("SELECT item_code FROM \"" + table_ + "\" ORDER BY " +
                                              db_.InsertionOrder() + " LIMIT 1",
                                          {})
                                .value_or("?");
  const std::string& html = designer->PreviewHtml();
  EXPECT_NE(html.find("<td>" + first + "<td>"), std::string::npos);
  EXPECT_NE(html.find(U8(u8"维瑞克示范股份有限公司")), std::string::npos);
  EXPECT_NE(html.find(U8(u8"2024/01/01 ～ 2024/03/31")), std::string::npos);
  EXPECT_EQ(Headers(html).size(), 8u);
  const QImage& page = designer->PreviewPage();
  ASSERT_FALSE(page.isNull());
  // Every second pixel in each direction is sampled, a quarter of the page, and a preview with 500
  // or fewer dark samples counts as blank.
  int dark = 0;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 500) << "the page preview is blank";

  // A user with a layout of their own gets it, marked as theirs.
  designer->AskSave = [] { return int{QMessageBox::No}; };
  // AskSave answers No in case closing asks, so nothing is saved and the window goes.
  designer->close();
  pvqr82s::TReportLayout own = pvqr82s::TReportLayout::Standard();
  own.Title = U8(u8"我的进货单");
  // Saved under DS's own key, so the next open finds a personal layout.
  pvqr82s::SaveLayout(db_, {"PVQR82", "VRK", "DS"}, own, "DS");
  designer = Open();
  ASSERT_NE(designer, nullptr);
  EXPECT_EQ(designer->Layout(), own);
  EXPECT_TRUE(Find<QCheckBox>(designer, "chkOnlyMe")->isChecked());
  EXPECT_EQ(designer->Status(), QStringLiteral("现为您个人的版面"));
}

TEST_F(QueueManagerTest, TheWebPreviewAlignsHeadingsAndFiguresWithTheirColumns) {
  TfrmReportDesigner* designer = Open();
  ASSERT_NE(designer, nullptr);
  // The preview as its rich text lays it out: the line table is the second
  // table (after the conditions), its first row the headings.
  QTextDocument* document = Find<QTextBrowser>(designer, "txtHtml")->document();
  std::vector<QTextTable*> tables;
  for (QTextFrame* frame : document->rootFrame()->childFrames())
    if (auto* table = qobject_cast<QTextTable*>(frame)) tables.push_back(table);
  ASSERT_EQ(tables.size(), 2u);
  QTextTable* lines = tables[1];
  ASSERT_EQ(lines->columns(), 8);
  ASSERT_GT(lines->rows(), 3);
  // Only the horizontal alignment bits are kept, so vertical flags do not affect the comparison.
  const auto alignment = [&](int row, int column) {
    return lines->cellAt(row, column).firstCursorPosition().blockFormat().alignment() &
           (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
  };
  // Row 1 is the first receipt's heading, row 2 its first line.
  for (int column = 0; column < 8; ++column) {
    SCOPED_TRACE(column);
    // Columns 3, 5 and 6 hold numbers and must be right-aligned; every other column must be
    // left-aligned.
    const bool number = column == 3 || column == 5 || column == 6;  // quantity, price, amount
    for (const int row : {0, 2}) {
      if (number)
        EXPECT_EQ(alignment(row, column), Qt::AlignRight) << "row " << row;
      else  // left: neither right nor centred
        EXPECT_FALSE(alignment(row, column) & (Qt::AlignRight | Qt::AlignHCenter)) << "row " << row;
    }
  }
  // AskSave is set before close so the test never waits on a dialog.
  designer->AskSave = [] { return int{QMessageBox::No}; };
  designer->close();
}

// The designer is larger than a small screen: it opens within the screen's
// available area, its close button and bottom row in reach.
TEST_F(QueueManagerTest, TheDesignerFitsTheScreenItOpensOn) {
  TfrmReportDesigner* designer = Open();
  ASSERT_NE(designer, nullptr);
  const QRect area = designer->screen()->availableGeometry();
  const QRect frame = designer->frameGeometry();
  EXPECT_TRUE(area.contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  auto* close = Find<QPushButton>(designer, "btnClose");
  ASSERT_NE(close, nullptr);
  // The button's rectangle is mapped into the designer's coordinates to check that it lies inside
  // the window.
  const QRect button(close->mapTo(designer, QPoint(0, 0)), close->size());
  EXPECT_TRUE(designer->rect().contains(button));
}

TEST_F(QueueManagerTest, DesigningFromTheKeyboardChangesThePreviewAndTheNextRun) {
  TfrmReportDesigner* designer = Open();
  ASSERT_NE(designer, nullptr);
  auto* list = Find<QListWidget>(designer, "lstColumns");
  auto* caption = Find<QLineEdit>(designer, "edCaption");
  auto* width = Find<QSpinBox>(designer, "spWidth");
  auto* title = Find<QLineEdit>(designer, "edTitle");
  auto* grouping = Find<QComboBox>(designer, "cbGrouping");
  auto* totals = Find<QCheckBox>(designer, "chkTotals");
  auto* workbook = Find<QCheckBox>(designer, "chkWorkbook");
  ASSERT_NE(workbook, nullptr);
  EXPECT_FALSE(workbook->isChecked());

  // Space unticks the unit price; its column leaves the preview.
  list->setFocus();
  Select(list, QStringLiteral("单价"));
  QTest::keyClick(list, Qt::Key_Space);
  // With the unit price unticked, seven headings remain.
  EXPECT_EQ(Headers(designer->PreviewHtml()),
            (std::vector<std::string>{U8(u8"序号"), U8(u8"品号"), U8(u8"品名"), U8(u8"数量"),
                                      U8(u8"单位"), U8(u8"金额"), U8(u8"采购单")}));
  // Ctrl+Up moves the item's name before the item's code.
  Select(list, QStringLiteral("品名"));
  // Ctrl+Up moves the current field one row up, so the item's name now comes before the item's
  // code.
  QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Headers(designer->PreviewHtml())[1], U8(u8"品名"));
  // A caption and a width of its own.
  Type(caption, QStringLiteral("物料名称"));
  // The width is set directly, since the spin box takes a number rather than typed text.
  width->setValue(260);
  // The supplier's name ticked and moved to the front.
  Select(list, QStringLiteral("供应商名称"));
  QTest::keyClick(list, Qt::Key_Space);
  while (list->currentRow() > 0) QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
  Type(title, QStringLiteral("进货明细（依供应商）"));
  grouping->setCurrentIndex(1);
  totals->setChecked(false);
  // The workbook is ticked with a click, as a user would do, and is read back from both the box
  // and the layout.
  workbook->click();  // the workbook with every run
  EXPECT_TRUE(workbook->isChecked());
  EXPECT_TRUE(designer->Layout().Workbook);
  EXPECT_TRUE(designer->Modified());

  // The designed order: supplier first, then the renamed item name in third place after the
  // number.
  const std::vector<std::string> designed = {U8(u8"供应商名称"), U8(u8"序号"),  U8(u8"物料名称"),
                                             U8(u8"品号"),       U8(u8"数量"),  U8(u8"单位"),
                                             U8(u8"金额"),       U8(u8"采购单")};
  const std::string preview = designer->PreviewHtml();
  EXPECT_EQ(Headers(preview), designed);
  EXPECT_NE(preview.find(U8(u8"<h2>进货明细（依供应商）</h2>")), std::string::npos);
  // The widths: the item's name widest (the columns together are wider
  // than the page, so all are narrowed alike).
  std::vector<int> widths;
  // Each match is the start of the width prefix, which is 18 characters long, so the number begins
  // at at + 18.
  for (size_t at = preview.find("<col style=\"width:"); at != std::string::npos;
       at = preview.find("<col style=\"width:", at + 1))
    widths.push_back(std::stoi(preview.substr(at + 18)));
  ASSERT_EQ(widths.size(), 8u);
  EXPECT_EQ(std::max_element(widths.begin(), widths.end()) - widths.begin(), 2);
  // The widths sum to 874; scaled by 782/874, the 260 of the item's name becomes about 232.6.
  EXPECT_NEAR(widths[2], 260.0 * 782 / (140 + 34 + 260 + 80 + 50 + 100 + 120 + 90), 1);
  EXPECT_EQ(preview.find("<tr class=\"t\">"), std::string::npos);  // no totals
  // Grouping by supplier adds a heading row spanning all eight columns.
  EXPECT_NE(preview.find(U8(u8"<tr class=\"h\"><td colspan=\"8\">供应商 ")), std::string::npos);

  // Saved with Ctrl+S for the company.
  QTest::keyClick(designer, Qt::Key_S, Qt::ControlModifier);
  // A successful save clears the modified mark.
  EXPECT_FALSE(designer->Modified());
  EXPECT_EQ(designer->Status(), QStringLiteral("已保存为公司的版面，之后的报表都照此产生"));
  std::string from;
  // Loading for another user, U002, returns the saved layout with its source reported as the
  // company, proving it was saved for the company.
  EXPECT_EQ(pvqr82s::LoadLayout(db_, {"PVQR82", "VRK", "U002"}, &from), designer->Layout());
  EXPECT_EQ(from, "company");

  // The next direct query of the job writes its PDF and HTML that way.
  const pvqr82s::TJobResult run = pvqr82s::RunJob(Job("", "0001"), db_, Folder());
  const std::string html = ReadFile(run.HtmlFile);
  EXPECT_EQ(Headers(html), designed);
  EXPECT_NE(html.find(U8(u8"<h2>进货明细（依供应商）</h2>")), std::string::npos);
  EXPECT_EQ(html.find("<tr class=\"t\">"), std::string::npos);
  QPdfDocument pdf;
  ASSERT_EQ(pdf.load(QString::fromStdString(run.PdfFile)), QPdfDocument::Error::None);
  // Line breaks are removed from the PDF's text so that phrases split across lines still match.
  const QString text = pdf.getAllText(0).text().remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
  EXPECT_TRUE(text.contains(QStringLiteral("进货明细（依供应商）"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("物料名称")));
  EXPECT_FALSE(text.contains(QStringLiteral("进货单号 ")));  // grouped by supplier
  // Because the workbook is ticked, the run also writes a workbook file.
  EXPECT_FALSE(run.XlsxFile.empty());
  EXPECT_TRUE(std::filesystem::exists(run.XlsxFile));

  // Escape closes the saved designer without asking.
  int asked = 0;
  // Cancel would keep the window open, so a window that closes without the count rising shows that
  // no prompt was made.
  designer->AskSave = [&asked] { return ++asked, int{QMessageBox::Cancel}; };
  QTest::keyClick(designer, Qt::Key_Escape);
  EXPECT_EQ(asked, 0);
  // Processing events lets the deferred deletion happen before visibility is checked.
  QApplication::processEvents();
  EXPECT_TRUE(Designers().empty());
}

TEST_F(QueueManagerTest, ClosingAChangedLayoutAsksAndTheStandardOneComesBack) {
  pvqr82s::TReportLayout company = pvqr82s::TReportLayout::Standard();
  company.Grouping = pvqr82s::TGrouping::None;
  // An empty user key makes this the company's layout.
  pvqr82s::SaveLayout(db_, {"PVQR82", "VRK", ""}, company, "DS");
  TfrmReportDesigner* designer = Open();
  ASSERT_NE(designer, nullptr);
  EXPECT_EQ(designer->Layout(), company);
  auto* onlyMe = Find<QCheckBox>(designer, "chkOnlyMe");
  EXPECT_FALSE(onlyMe->isChecked());

  // A changed title: Cancel keeps the window, Yes saves (for the user only)
  // and closes it.
  Type(Find<QLineEdit>(designer, "edTitle"), QStringLiteral("甲"));
  onlyMe->setChecked(true);
  // The answers are used in order: Cancel for the first close, Yes for the second.
  std::vector<int> answers = {QMessageBox::Cancel, QMessageBox::Yes};
  designer->AskSave = [&answers] {
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  designer->close();
  // After Cancel the window stays open.
  EXPECT_TRUE(designer->isVisible());
  designer->close();
  QApplication::processEvents();
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(pvqr82s::LoadLayout(db_, {"PVQR82", "VRK", "DS"})->Title, U8(u8"甲"));
  // Another user still gets the company's layout, since the change was saved for DS only.
  EXPECT_EQ(pvqr82s::LoadLayout(db_, {"PVQR82", "VRK", "U002"}), company);

  // Restoring removes the user's own (the company's shows again), then the
  // company's (the standard one).
  designer = Open();
  ASSERT_NE(designer, nullptr);
  // The first restore removes DS's own layout, leaving the company's.
  Find<QPushButton>(designer, "btnStandard")->click();
  EXPECT_EQ(designer->Layout(), company);
  EXPECT_EQ(designer->Status(), QStringLiteral("已删除您个人的版面，现为公司的版面"));
  Find<QCheckBox>(designer, "chkOnlyMe")->setChecked(false);
  // With Only Me cleared, the second restore removes the company's layout itself.
  Find<QPushButton>(designer, "btnStandard")->click();
  EXPECT_EQ(designer->Layout(), pvqr82s::TReportLayout::Standard());
  EXPECT_EQ(designer->Status(), QStringLiteral("已恢复为标准版面"));
  // Neither layout is left for DS, so none applies.
  EXPECT_FALSE(pvqr82s::LoadLayout(db_, {"PVQR82", "VRK", "DS"}));
}

// The company's layout is every user's: only a signed-in user with the design
// role saves or removes it; anyone else is told so, the refusal is recorded
// and the layout stays. A user's own layout needs no role.
TEST_F(QueueManagerTest, OnlyADesignerChangesTheCompanysLayout) {
  pvqr82s::TReportLayout company = pvqr82s::TReportLayout::Standard();
  company.Grouping = pvqr82s::TGrouping::None;
  pvqr82s::SaveLayout(db_, {"PVQR82", "VRK", ""}, company, "DS");
  // A copy of the signed-in user with every role removed.
  auto withoutRoles = std::make_shared<identity::SignedInUser>(*caller_.Caller());
  withoutRoles->Roles.clear();
  const QString noRole =
      QStringLiteral("您没有设计公司版面的权限，只能勾选“仅供我使用”保存您个人的版面");
  const QString nobody = QStringLiteral("尚未登录，不能更改公司的版面");
  struct Case {
    const char* What;
    std::shared_ptr<const identity::SignedInUser> Caller;
    bool OnlyMe;
    QString Refusal;  // empty: saved
  } cases[] = {
      {"a user without the design role, for the company", withoutRoles, false, noRole},
      {"no signed-in user, for the company", nullptr, false, nobody},
      {"a user without the design role, for themselves", withoutRoles, true, {}},
      {"a designer, for the company", caller_.Caller(), false, {}},
  };
  // Counts the refused entries among up to 1000 of the audit trail's latest entries, so each
  // case's refusals can be compared before and after.
  auto refusals = [this] {
    size_t n = 0;
    for (const suitedb::AuditEntry& entry : suitedb::AuditTrail(db_, "", 1000))
      n += entry.Outcome == "refused";
    return n;
  };
  // Numbering the titles T1, T2 and so on gives each case a title of its own, so a save is never
  // mistaken for a previous case's.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The caller is replaced only for this iteration; null means no one is signed in.
    const identity::test::ActAs caller(c.Caller);
    TfrmReportDesigner* designer = Open();
    ASSERT_NE(designer, nullptr);
    designer->AskSave = [] { return int{QMessageBox::No}; };
    Find<QCheckBox>(designer, "chkOnlyMe")->setChecked(c.OnlyMe);
    const std::string title = "T" + std::to_string(++n);
    auto* edTitle = Find<QLineEdit>(designer, "edTitle");
    // Ctrl+A selects the existing title so that typing replaces it.
    QTest::keyClick(edTitle, Qt::Key_A, Qt::ControlModifier);  // typed over
    Type(edTitle, QString::fromStdString(title));
    // Only Me saves under DS; otherwise the layout goes under the company's empty key.
    const std::string owner = c.OnlyMe ? "DS" : "";
    const size_t before = refusals();
    // Save reports success only when the layout was stored.
    EXPECT_EQ(designer->Save(), c.Refusal.isEmpty());
    const auto saved = pvqr82s::LoadLayout(db_, {"PVQR82", "VRK", owner});
    if (c.Refusal.isEmpty()) {
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->Title, title);
      EXPECT_EQ(refusals(), before);
    } else {
      // A refused save leaves the company's layout as it was.
      EXPECT_EQ(saved, company);
      EXPECT_EQ(designer->Status(), QStringLiteral("版面没有保存：") + c.Refusal);
      EXPECT_EQ(refusals(), before + 1);
      // Nor is the company's layout removed.
      Find<QPushButton>(designer, "btnStandard")->click();
      EXPECT_EQ(designer->Status(), QStringLiteral("无法恢复标准版面：") + c.Refusal);
      EXPECT_EQ(pvqr82s::LoadLayout(db_, {"PVQR82", "VRK", ""}), company);
      EXPECT_EQ(refusals(), before + 2);
    }
    // Closing with AskSave answering No, then processing events, removes the window before the
    // next case opens one.
    designer->close();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace queuemanager
