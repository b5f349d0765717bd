/*
 * Hosts the report designer window, which edits a report layout in memory and previews it on the
 * job's prepared data. The constructor loads the layout that currently applies. Build creates the
 * controls. Show fills them from a layout. Each user edit goes through Changed, which reads every
 * control back into layout_ and calls Preview. The preview renders the first kPreviewRows rows as
 * HTML and as the first page of the report file. Save and RestoreStandard write to or delete from
 * the database, but company layouts only pass CompanyLayoutRefusal. The showing_ flag is shared
 * state: it stops control updates made by code from counting as edits.
 */
#include "suite/desktop/QueueManager/ReportDesigner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "suite/server/PVQR82S/ReceiptReport.h"
#include "suite/server/identity/Rules.h"

namespace queuemanager {

using pvqr82s::TField;
using pvqr82s::TGrouping;
using pvqr82s::TReportLayout;

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The first Limit rows of a source.
class TFirstRows : public pvqr82s::TRowSource {
 public:
  TFirstRows(pvqr82s::TRowSource& rows, int limit) : rows_(rows), left_(limit) {}
  // Short-circuit order matters: once left_ reaches zero the source is not read again. With a
  // limit of 200, call 201 returns false without fetching a row.
  bool Next(pvqr82s::TReceiptRow& row) override { return left_-- > 0 && rows_.Next(row); }

 private:
  pvqr82s::TRowSource& rows_;
  int left_;
};

// Thrown by the page writer's next page: the preview shows the first.
struct TFirstPageDone {};

// Why the caller may not change the company's layout, recorded as a
// refusal (identity::Refuse); empty when they may: the company's layout is
// every user's, changed only by a signed-in user with the design role.
QString CompanyLayoutRefusal(suitedb::Database& db, std::string_view what) {
  // The refusal text is returned only when an EAccessDenied reaches the catch. The wording then
  // depends on whether there is a signed-in caller at all.
  const std::shared_ptr<const identity::SignedInUser> caller = identity::CurrentCaller();
  try {
    identity::RequireCaller(&db, what);
    if (!identity::MayDesignCompanyLayout(*caller))
      identity::Refuse(&db, caller.get(), "", what,
                       "The company layout is changed only by a user with the design role");
  } catch (const identity::EAccessDenied&) {
    return caller ? QStringLiteral("您没有设计公司版面的权限，只能勾选“仅供我使用”保存您个人的版面")
                  : QStringLiteral("尚未登录，不能更改公司的版面");
  }
  return {};
}

// The job's header as its report would show it; without readable
// conditions, the company's and user's header alone.
pvqr82s::TReportInfo HeaderOf(const TDesignJob& job, suitedb::Database& db) {
  // Conditions that cannot be read still leave a usable header, so the designer opens even on a
  // job whose arguments are bad.
  try {
    return pvqr82s::JobInfo(job.Args, pvqr82s::ReadConditions(job.Args.Values), db);
  } catch (const pvqr82s::EBadCondition&) {
    return pvqr82s::ReportInfo(job.CompanyId, job.UserId, "", db);
  }
}

}  // namespace

TfrmReportDesigner::TfrmReportDesigner(TDesignJob job, suitedb::Database db, QWidget* parent)
    : QWidget(parent, Qt::Window), job_(std::move(job)), db_(std::move(db)) {
  info_ = HeaderOf(job_, db_);
  std::string from;
  TReportLayout layout = TReportLayout::Standard();
  QString note;
  // If no layout is saved, or the saved one throws EBadLayout, the standard layout is kept. The
  // reason goes into the status line instead of stopping the window from opening.
  try {
    if (auto saved =
            pvqr82s::LoadLayout(db_, {job_.ProgramCode, job_.CompanyId, job_.UserId}, &from))
      layout = *saved;
  } catch (const pvqr82s::EBadLayout& e) {
    note = QStringLiteral("保存的版面无法使用（%1），现为标准版面").arg(Q(e.what()));
  }
  // Build must come before anything touches chkOnlyMe or Show, because the widget pointers are
  // null until then.
  Build();
  chkOnlyMe->setChecked(from == "user");
  Show(layout);
  // saved_ is taken from layout_ as Show read it back from the controls, not from the loaded
  // layout. That way trimming or normalising by the controls does not make Modified() true before
  // the user changes anything.
  saved_ = layout_;
  if (!note.isEmpty())
    Say(note, true);
  else
    Say(from == "user"      ? QStringLiteral("现为您个人的版面")
        : from == "company" ? QStringLiteral("现为公司的版面")
                            : QStringLiteral("现为标准版面"));
}

TfrmReportDesigner::~TfrmReportDesigner() = default;

void TfrmReportDesigner::Build() {
  setObjectName(QStringLiteral("frmReportDesigner"));
  setWindowTitle(
      QStringLiteral("报表设计 - %1 (%2)").arg(Q(job_.ProgramName), Q(job_.ProgramCode)));
  resize(1300, 780);
  // Sets the object name and returns the same pointer, so each control can be made and named in
  // one expression.
  const auto named = [](auto* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
  };

  lstColumns = named(new QListWidget, "lstColumns");
  btnUp = named(new QPushButton(QStringLiteral("上移(&U)")), "btnUp");
  btnDown = named(new QPushButton(QStringLiteral("下移(&D)")), "btnDown");
  edCaption = named(new QLineEdit, "edCaption");
  edCaption->setMaxLength(pvqr82s::kMaxCaptionChars);
  spWidth = named(new QSpinBox, "spWidth");
  spWidth->setRange(0, pvqr82s::kMaxColumnWidth);
  spWidth->setSpecialValueText(QStringLiteral("自动"));
  spWidth->setSuffix(QStringLiteral(" 点"));
  edTitle = named(new QLineEdit, "edTitle");
  edTitle->setMaxLength(pvqr82s::kMaxTitleChars);
  edTitle->setPlaceholderText(Q(job_.ProgramName));
  cbGrouping = named(new QComboBox, "cbGrouping");
  cbGrouping->addItems(
      {QStringLiteral("按进货单"), QStringLiteral("按供应商"), QStringLiteral("不分组")});
  chkSubtotals = named(new QCheckBox(QStringLiteral("每组小计(&S)")), "chkSubtotals");
  chkTotals = named(new QCheckBox(QStringLiteral("币种合计(&O)")), "chkTotals");
  chkWorkbook = named(new QCheckBox(QStringLiteral("同时生成 Excel 工作簿(&X)")), "chkWorkbook");
  chkWorkbook->setToolTip(QStringLiteral("每次产生报表时另写一份 .xlsx，网页报表也可下载"));
  chkOnlyMe = named(new QCheckBox(QStringLiteral("仅供我使用(&M)")), "chkOnlyMe");
  btnSave = named(new QPushButton(QStringLiteral("保存(&A)")), "btnSave");
  btnStandard = named(new QPushButton(QStringLiteral("恢复标准(&R)")), "btnStandard");
  btnClose = named(new QPushButton(QStringLiteral("关闭")), "btnClose");
  imgPage = named(new QLabel, "imgPage");
  imgPage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  txtHtml = named(new QTextBrowser, "txtHtml");
  lblStatus = named(new QLabel, "lblStatus");
  lstColumns->setToolTip(QStringLiteral("空格键选用或不用栏位，Ctrl+↑/↓ 调整顺序"));

  auto* order = new QHBoxLayout;
  order->addWidget(btnUp);
  order->addWidget(btnDown);
  auto* column = new QFormLayout;
  const auto label = [](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
  };
  column->addRow(label(QStringLiteral("栏位标题(&C)"), edCaption), edCaption);
  column->addRow(label(QStringLiteral("宽度(&W)"), spWidth), spWidth);
  auto* report = new QFormLayout;
  report->addRow(label(QStringLiteral("报表名称(&T)"), edTitle), edTitle);
  report->addRow(label(QStringLiteral("分组(&G)"), cbGrouping), cbGrouping);
  report->addRow(chkSubtotals);
  report->addRow(chkTotals);
  report->addRow(chkWorkbook);
  report->addRow(chkOnlyMe);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnSave);
  buttons->addWidget(btnStandard);
  buttons->addWidget(btnClose);

  auto* left = new QVBoxLayout;
  left->addWidget(label(QStringLiteral("栏位(&L)"), lstColumns));
  left->addWidget(lstColumns, 1);
  left->addLayout(order);
  left->addLayout(column);
  left->addSpacing(8);
  left->addLayout(report);
  left->addLayout(buttons);
  auto* leftBox = new QWidget;
  leftBox->setLayout(left);
  leftBox->setFixedWidth(300);

  auto* scroll = new QScrollArea;
  scroll->setWidget(imgPage);
  scroll->setWidgetResizable(false);
  auto* tabs = named(new QTabWidget, "tabPreview");
  tabs->addTab(scroll, QStringLiteral("报表档预览"));
  tabs->addTab(txtHtml, QStringLiteral("网页预览"));
  auto* right = new QVBoxLayout;
  right->addWidget(tabs, 1);
  right->addWidget(lblStatus);

  auto* all = new QHBoxLayout(this);
  all->addWidget(leftBox);
  all->addLayout(right, 1);

  connect(lstColumns, &QListWidget::currentRowChanged, this, [this] { ColumnChosen(); });
  connect(lstColumns, &QListWidget::itemChanged, this, [this] { Changed(); });
  connect(btnUp, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(btnDown, &QPushButton::clicked, this, [this] { Move(1); });
  // Qt::WidgetShortcut makes Ctrl+Up/Down reorder columns only while the column list has focus, so
  // the keys keep their usual meaning in the other controls.
  new QShortcut(
      QKeySequence(Qt::CTRL | Qt::Key_Up), lstColumns, [this] { Move(-1); }, Qt::WidgetShortcut);
  new QShortcut(
      QKeySequence(Qt::CTRL | Qt::Key_Down), lstColumns, [this] { Move(1); }, Qt::WidgetShortcut);
  // textEdited fires only on user typing, not on setText. spWidth's valueChanged does fire on
  // setValue, so that one relies on the showing_ guard instead.
  connect(edCaption, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(spWidth, &QSpinBox::valueChanged, this, [this] { Changed(); });
  connect(edTitle, &QLineEdit::textEdited, this, [this] { Changed(); });
  connect(cbGrouping, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  for (QCheckBox* box : {chkSubtotals, chkTotals, chkWorkbook})
    connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
  connect(btnStandard, &QPushButton::clicked, this, [this] { RestoreStandard(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
  new QShortcut(QKeySequence::Save, this, [this] { Save(); });
  new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
}

// Fills the controls from Layout (the chosen columns first, in order, then
// the others unticked) and shows its preview.
void TfrmReportDesigner::Show(const TReportLayout& layout) {
  // Held true while the list is cleared and refilled: each added item would otherwise emit
  // itemChanged and run Changed on a half-built list.
  showing_ = true;
  columnText_.clear();
  lstColumns->clear();
  const auto add = [this](TField field, bool on) {
    auto* item = new QListWidgetItem(Q(pvqr82s::FieldCaption(field, info_.Captions)));
    item->setData(Qt::UserRole, static_cast<int>(field));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    if (pvqr82s::FieldInfo(field).Price && !info_.Prices)
      item->setToolTip(QStringLiteral("没有查看单价的权限时不显示"));
    lstColumns->addItem(item);
  };
  for (const pvqr82s::TLayoutColumn& c : layout.Columns) {
    add(c.Field, true);
    columnText_[c.Field] = {c.Caption, c.Width};
  }
  for (const pvqr82s::TFieldInfo& f : pvqr82s::Fields())
    if (!columnText_.count(f.Field)) {
      add(f.Field, false);
      // Unchosen fields get an empty caption, which shows the default caption as a placeholder,
      // and width 0, which the spin box shows as its special value.
      columnText_[f.Field] = {"", 0};
    }
  edTitle->setText(Q(layout.Title));
  cbGrouping->setCurrentIndex(static_cast<int>(layout.Grouping));
  chkSubtotals->setChecked(layout.Subtotals);
  chkTotals->setChecked(layout.Totals);
  chkWorkbook->setChecked(layout.Workbook);
  lstColumns->setCurrentRow(0);
  showing_ = false;
  // showing_ is cleared first so that Changed, called last, rebuilds layout_ from the filled
  // controls and redraws the preview.
  ColumnChosen();
  Changed();
}

void TfrmReportDesigner::ColumnChosen() {
  const QListWidgetItem* item = lstColumns->currentItem();
  const bool any = item != nullptr;
  edCaption->setEnabled(any);
  spWidth->setEnabled(any);
  if (!any) return;
  const auto& [caption, width] = columnText_[static_cast<TField>(item->data(Qt::UserRole).toInt())];
  // The previous value is restored rather than set false. Move calls setCurrentRow while showing_
  // is true, which re-enters here, and resetting to false would let the edits that follow count as
  // user changes.
  const bool was = showing_;
  showing_ = true;
  edCaption->setText(Q(caption));
  edCaption->setPlaceholderText(item->text());
  spWidth->setValue(width);
  showing_ = was;
}

void TfrmReportDesigner::Move(int by) {
  const int from = lstColumns->currentRow(), to = from + by;
  // Example: with the current row at 0 and by = -1, to becomes -1 and nothing moves; the same
  // happens for the last row moving down or when no row is current.
  if (from < 0 || to < 0 || to >= lstColumns->count()) return;
  showing_ = true;
  QListWidgetItem* item = lstColumns->takeItem(from);
  lstColumns->insertItem(to, item);
  lstColumns->setCurrentRow(to);
  showing_ = false;
  Changed();
}

// The controls read into the layout, and the preview made again.
void TfrmReportDesigner::Changed() {
  if (showing_) return;
  // The caption and width boxes belong to the current item. ColumnChosen loads them under the
  // guard, so at this point they hold that item's values and are written back to the same field.
  if (const QListWidgetItem* item = lstColumns->currentItem()) {
    auto& [caption, width] = columnText_[static_cast<TField>(item->data(Qt::UserRole).toInt())];
    caption = edCaption->text().trimmed().toStdString();
    width = spWidth->value();
  }
  TReportLayout layout;
  // Columns follow the list's visual order, and only checked items count. Reordering or unticking
  // in the list is therefore enough to change the layout.
  for (int i = 0; i < lstColumns->count(); ++i) {
    const QListWidgetItem* item = lstColumns->item(i);
    if (item->checkState() != Qt::Checked) continue;
    const auto field = static_cast<TField>(item->data(Qt::UserRole).toInt());
    layout.Columns.push_back({field, columnText_[field].first, columnText_[field].second});
  }
  layout.Title = edTitle->text().trimmed().toStdString();
  // The combo box items are in the same order as TGrouping's values. max(0, …) turns the -1 an
  // empty combo box reports into the first grouping.
  layout.Grouping = static_cast<TGrouping>(std::max(0, cbGrouping->currentIndex()));
  layout.Subtotals = chkSubtotals->isChecked();
  layout.Totals = chkTotals->isChecked();
  layout.Workbook = chkWorkbook->isChecked();
  chkSubtotals->setEnabled(layout.Grouping != TGrouping::None);
  layout_ = layout;
  // An empty column list cannot be saved; Save checks this again for callers that bypass the
  // button.
  btnSave->setEnabled(!layout_.Columns.empty());
  Preview();
}

void TfrmReportDesigner::Preview() {
  pvqr82s::TReportInfo info = info_;
  info.Layout = layout_;
  // An empty title falls back to the program name, which is also what edTitle shows as its
  // placeholder.
  info.Title = layout_.Title.empty() ? job_.ProgramName : layout_.Title;
  const bool bySupplier = layout_.Grouping == TGrouping::Supplier;
  try {
    // The web page.
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream collects the HTML in a growing heap buffer. buffer and size are valid only
    // after the fclose below, which is why the cursor scope closes first.
    std::FILE* out = open_memstream(&buffer, &size);
    if (!out) throw std::runtime_error("no memory for the preview");
    {
      pvqr82s::TPreparedCursor all(db_, job_.PreparedTable, bySupplier);
      TFirstRows rows(all, kPreviewRows);
      // The preview's rich text places no cell by the style sheet's column
      // rules: each cell says its alignment.
      pvqr82s::RenderHtml(out, info, rows, false, true);
    }
    std::fclose(out);
    // The buffer is malloc-allocated by the stream, so ownership passes to a unique_ptr with free.
    // A null buffer is treated as an empty page.
    const std::unique_ptr<char, decltype(&std::free)> owner(buffer, &std::free);
    html_.assign(buffer ? buffer : "", size);
    txtHtml->setHtml(Q(html_));

    // The report file's first page.
    pvqr82s::TPageCounter counter(info, pvqr82s::TPageWriter::RowsPerPage());
    {
      pvqr82s::TPreparedCursor all(db_, job_.PreparedTable, bySupplier);
      TFirstRows rows(all, kPreviewRows);
      pvqr82s::RunReport(rows, counter, layout_);
    }
    constexpr double kScale = 1.1;
    // The page is drawn at 1.1 times its point size: 842×1.1 = 926.2 and 595×1.1 = 654.5 truncate
    // to a 926×654 image. The painter's scale makes the report code draw in unscaled units.
    QImage page(static_cast<int>(842 * kScale), static_cast<int>(595 * kScale),
                QImage::Format_RGB32);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      painter.scale(kScale, kScale);
      const pvqr82s::TReportFormat format(info);
      // The writer's next-page callback throws, which stops RunReport as soon as the first page is
      // complete. The catch lies inside the painter's scope, so the painter still ends normally on
      // the image.
      pvqr82s::TPageWriter writer(format, painter, counter.Pages(), [] { throw TFirstPageDone{}; });
      pvqr82s::TPreparedCursor all(db_, job_.PreparedTable, bySupplier);
      TFirstRows rows(all, kPreviewRows);
      try {
        pvqr82s::RunReport(rows, writer, layout_);
      } catch (const TFirstPageDone&) {
        // the rest is not shown
      }
    }
    page_ = page;
    imgPage->setPixmap(QPixmap::fromImage(page_));
    imgPage->resize(page_.size());
  } catch (const std::exception& e) {
    Say(QStringLiteral("预览失败：%1").arg(Q(e.what())), true);
  }
}

bool TfrmReportDesigner::Save() {
  if (layout_.Columns.empty()) {
    Say(QStringLiteral("至少要选用一个栏位"), true);
    return false;
  }
  const bool onlyMe = chkOnlyMe->isChecked();
  // A personal layout needs no role check; only company layouts go through CompanyLayoutRefusal.
  if (!onlyMe) {
    if (const QString refusal = CompanyLayoutRefusal(db_, "save the company layout");
        !refusal.isEmpty()) {
      Say(QStringLiteral("版面没有保存：%1").arg(refusal), true);
      return false;
    }
  }
  try {
    // An empty user id in the key stores the layout as the company's; the user's id stores it as
    // their own.
    pvqr82s::SaveLayout(db_, {job_.ProgramCode, job_.CompanyId, onlyMe ? job_.UserId : ""}, layout_,
                        job_.UserId);
  } catch (const std::exception& e) {
    Say(QStringLiteral("版面没有保存：%1").arg(Q(e.what())), true);
    return false;
  }
  // Updating saved_ only after a successful save keeps Modified() true, so closing still asks,
  // whenever saving failed.
  saved_ = layout_;
  Say(onlyMe ? QStringLiteral("已保存为您个人的版面，之后的报表都照此产生")
             : QStringLiteral("已保存为公司的版面，之后的报表都照此产生"));
  return true;
}

void TfrmReportDesigner::RestoreStandard() {
  const bool onlyMe = chkOnlyMe->isChecked();
  if (!onlyMe) {
    if (const QString refusal = CompanyLayoutRefusal(db_, "remove the company layout");
        !refusal.isEmpty()) {
      Say(QStringLiteral("无法恢复标准版面：%1").arg(refusal), true);
      return;
    }
  }
  try {
    pvqr82s::RemoveLayout(db_, {job_.ProgramCode, job_.CompanyId, onlyMe ? job_.UserId : ""});
    // What now applies: the company's for a user who removed their own.
    std::string from;
    // The same key is loaded again after the removal. For a personal key this finds the company
    // layout if one exists; otherwise the standard layout is shown.
    const std::optional<TReportLayout> left = pvqr82s::LoadLayout(
        db_, {job_.ProgramCode, job_.CompanyId, onlyMe ? job_.UserId : ""}, &from);
    Show(left.value_or(TReportLayout::Standard()));
    saved_ = layout_;
    Say(left ? QStringLiteral("已删除您个人的版面，现为公司的版面")
             : QStringLiteral("已恢复为标准版面"));
  } catch (const std::exception& e) {
    Say(QStringLiteral("无法恢复标准版面：%1").arg(Q(e.what())), true);
  }
}

QString TfrmReportDesigner::Status() const { return lblStatus->text(); }

void TfrmReportDesigner::Say(const QString& text, bool error) {
  lblStatus->setText(text);
  // Errors are shown in red. An empty style sheet returns the label to its default colour.
  lblStatus->setStyleSheet(error ? QStringLiteral("color:#b00000") : QString());
}

void TfrmReportDesigner::closeEvent(QCloseEvent* event) {
  if (Modified()) {
    // AskSave, when set, replaces the dialog so that the answer can be supplied without user
    // input.
    const int answer = AskSave ? AskSave()
                               : QMessageBox::question(
                                     this, windowTitle(), QStringLiteral("版面已修改，要保存吗？"),
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel, or a Yes whose save fails, keeps the window open; No closes it and discards the
    // changes.
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Yes && !Save())) {
      event->ignore();
      return;
    }
  }
  event->accept();
}

}  // namespace queuemanager
