/*
 * Reads a live window's widget tree into WidgetDump records, writes them as text, and builds a
 * replica of Qt's own widgets from them. Reader walks the tree depth first and records each of the
 * program's widgets under its nearest Qt class, keeping only the properties that differ from a
 * cached new widget of that class. To tell apart children Qt makes itself, each recorded widget is
 * compared with a probe of the same Qt class set up alike; matched children are descended into but
 * not recorded. BuildReplica then walks the records in order, which puts every parent before its
 * children, and makes each widget under its parent, viewport or tab widget.
 */
#include "bench/WindowReplica.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMetaProperty>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

namespace benchsupport {

namespace {

using Factory = QWidget* (*)(QWidget* parent);

// Each instantiation is a plain function matching Factory, so the map can hold one per class; T
// must take a QWidget* parent.
template <class T>
QWidget* Make(QWidget* parent) {
  return new T(parent);
}

// The classes of Qt's own a replica is built from, by name.
const std::map<QString, Factory>& Factories() {
  // Built once on first use; lookups use the exact class name.
  static const std::map<QString, Factory> factories = {
      {"QWidget", Make<QWidget>},
      {"QFrame", Make<QFrame>},
      {"QLabel", Make<QLabel>},
      {"QLineEdit", Make<QLineEdit>},
      {"QComboBox", Make<QComboBox>},
      {"QPushButton", Make<QPushButton>},
      {"QToolButton", Make<QToolButton>},
      {"QCheckBox", Make<QCheckBox>},
      {"QRadioButton", Make<QRadioButton>},
      {"QGroupBox", Make<QGroupBox>},
      {"QTabWidget", Make<QTabWidget>},
      {"QTabBar", Make<QTabBar>},
      {"QStackedWidget", Make<QStackedWidget>},
      {"QListView", Make<QListView>},
      {"QListWidget", Make<QListWidget>},
      {"QTreeView", Make<QTreeView>},
      {"QTreeWidget", Make<QTreeWidget>},
      {"QTableView", Make<QTableView>},
      {"QTableWidget", Make<QTableWidget>},
      {"QPlainTextEdit", Make<QPlainTextEdit>},
      {"QTextEdit", Make<QTextEdit>},
      {"QSpinBox", Make<QSpinBox>},
      {"QDoubleSpinBox", Make<QDoubleSpinBox>},
      {"QDateEdit", Make<QDateEdit>},
      {"QTimeEdit", Make<QTimeEdit>},
      {"QDateTimeEdit", Make<QDateTimeEdit>},
      {"QScrollArea", Make<QScrollArea>},
      {"QScrollBar", Make<QScrollBar>},
      {"QSlider", Make<QSlider>},
      {"QProgressBar", Make<QProgressBar>},
      {"QSplitter", Make<QSplitter>},
      {"QToolBar", Make<QToolBar>},
      {"QDialog", Make<QDialog>},
  };
  return factories;
}

// Walks from the widget's own class up through its superclasses, and the first one with a factory
// wins: a program class derived from QLineEdit gives "QLineEdit". The fallback is reached only
// when no class in the chain is listed.
QString QtClassOf(const QWidget* w) {
  for (const QMetaObject* mo = w->metaObject(); mo; mo = mo->superClass())
    if (Factories().count(QString::fromLatin1(mo->className())))
      return QString::fromLatin1(mo->className());
  return "QWidget";
}

QWidget* MakeWidget(const QString& qtClass, QWidget* parent) {
  auto it = Factories().find(qtClass);
  // Names from QtClassOf are always listed; any other name ends the read or build with an
  // exception.
  if (it == Factories().end()) throw std::runtime_error("no Qt class " + qtClass.toStdString());
  return it->second(parent);
}

// Properties the record keeps in fields of its own, that follow from
// others, or that only say what the widget is going through.
bool LeftOut(const QByteArray& name) {
  // Names are matched exactly against the property name; geometry, visibility, enabled state and
  // font are carried by WidgetRecord's own fields and applied by ApplyRecord.
  static const std::set<QByteArray> names = {"geometry",
                                             "pos",
                                             "size",
                                             "x",
                                             "y",
                                             "width",
                                             "height",
                                             "frameGeometry",
                                             "normalGeometry",
                                             "font",
                                             "palette",
                                             "styleSheet",
                                             "visible",
                                             "enabled",
                                             "locale",
                                             "cursor",
                                             "currentIndex",
                                             "currentText",
                                             "currentRow",
                                             "down",
                                             "cursorPosition",
                                             "windowModified",
                                             "updatesEnabled",
                                             "windowFlags",
                                             "windowModality",
                                             "html",
                                             "markdown",
                                             "selectedText",
                                             "undoRedoEnabled",
                                             "modified",
                                             "sizeIncrement",
                                             "baseSize",
                                             "objectName"};
  return names.count(name) != 0;
}

bool SameValue(const QVariant& a, const QVariant& b) {
  // Values of different types never count as the same, so an invalid value never matches a valid
  // one.
  if (a.metaType() != b.metaType()) return false;
  // Icons and pixmaps are compared by being null and then by cache key: two null ones match, and
  // two non-null ones match only when their cache keys are equal.
  if (a.metaType() == QMetaType::fromType<QIcon>()) {
    const QIcon x = a.value<QIcon>(), y = b.value<QIcon>();
    return x.isNull() == y.isNull() && (x.isNull() || x.cacheKey() == y.cacheKey());
  }
  if (a.metaType() == QMetaType::fromType<QPixmap>()) {
    const QPixmap x = a.value<QPixmap>(), y = b.value<QPixmap>();
    return x.isNull() == y.isNull() && (x.isNull() || x.cacheKey() == y.cacheKey());
  }
  return a == b;
}

// A new widget of each class, to compare properties with.
QWidget* DefaultOf(const QString& qtClass) {
  // One parentless default widget per Qt class, made on the first request and reused for the rest
  // of the process.
  static std::map<QString, std::unique_ptr<QWidget>> defaults;
  auto& slot = defaults[qtClass];
  if (!slot) slot.reset(MakeWidget(qtClass, nullptr));
  return slot.get();
}

std::vector<std::pair<QByteArray, QVariant>> ChangedProperties(const QWidget* w,
                                                               const QString& qtClass) {
  std::vector<std::pair<QByteArray, QVariant>> changed;
  const QWidget* fresh = DefaultOf(qtClass);
  const QMetaObject* mo = fresh->metaObject();
  // Starts after QObject's own properties and uses the Qt class's meta-object, so properties a
  // program class adds are never read; for the window the class passed is QWidget, so only
  // QWidget's properties count.
  for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
    const QMetaProperty p = mo->property(i);
    // Only writable, stored properties can be set again on a replica; the left-out names are
    // skipped as well.
    if (!p.isWritable() || !p.isStored() || LeftOut(p.name())) continue;
    const QVariant value = p.read(w);
    // A value that cannot be read is skipped, as is one equal to the default widget's.
    if (!value.isValid() || SameValue(value, p.read(fresh))) continue;
    changed.emplace_back(p.name(), value);
  }
  return changed;
}

void ReadItems(const QWidget* w, WidgetRecord& r) {
  // A combo box gives one item per entry with its first text and icon, plus the current index; it
  // returns before the item-view handling.
  if (auto* combo = qobject_cast<const QComboBox*>(w)) {
    for (int i = 0; i < combo->count(); ++i)
      r.items.push_back({QStringList{combo->itemText(i)}, combo->itemIcon(i)});
    r.comboIndex = combo->currentIndex();
    return;
  }
  auto* view = qobject_cast<const QAbstractItemView*>(w);
  if (!view || !view->model()) return;
  const QAbstractItemModel* model = view->model();
  // Only the model's top-level rows are read. Headers come from the horizontal header's display
  // role, and column widths only from tree and table views, so a list view has headers but no
  // widths.
  const int columns = model->columnCount();
  for (int c = 0; c < columns; ++c) {
    r.headers << model->headerData(c, Qt::Horizontal).toString();
    if (auto* tree = qobject_cast<const QTreeView*>(view))
      r.columnWidths.push_back(tree->columnWidth(c));
    else if (auto* table = qobject_cast<const QTableView*>(view))
      r.columnWidths.push_back(table->columnWidth(c));
  }
  for (int row = 0; row < model->rowCount(); ++row) {
    WidgetRecord::Item item;
    for (int c = 0; c < columns; ++c) item.texts << model->index(row, c).data().toString();
    // The row's icon is taken from its first column only.
    item.icon = model->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    r.items.push_back(std::move(item));
  }
}

void FillItems(QWidget* w, const WidgetRecord& r) {
  // Mirrors ReadItems: entries are added first, then the recorded index is selected; -1 leaves
  // none selected.
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    for (const auto& item : r.items) combo->addItem(item.icon, item.texts.value(0));
    combo->setCurrentIndex(r.comboIndex);
    return;
  }
  // The column count comes from the recorded headers, which ReadItems takes one per model column.
  const int columns = static_cast<int>(r.headers.size());
  // Widgets with their own item model are filled through their item API; the order matters, since
  // each of them is also a QAbstractItemView and would otherwise fall into the last branch.
  if (auto* list = qobject_cast<QListWidget*>(w)) {
    for (const auto& item : r.items)
      list->addItem(new QListWidgetItem(item.icon, item.texts.value(0)));
  } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
    tree->setColumnCount(columns);
    tree->setHeaderLabels(r.headers);
    for (const auto& item : r.items) {
      auto* row = new QTreeWidgetItem(item.texts);
      row->setIcon(0, item.icon);
      tree->addTopLevelItem(row);
    }
  } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
    table->setColumnCount(columns);
    table->setRowCount(static_cast<int>(r.items.size()));
    table->setHorizontalHeaderLabels(r.headers);
    // QStringList::value returns an empty string where an item has fewer texts than there are
    // columns.
    for (int row = 0; row < table->rowCount(); ++row)
      for (int c = 0; c < columns; ++c)
        table->setItem(row, c, new QTableWidgetItem(r.items[row].texts.value(c)));
  } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
    // The model is parented to the view, so it is deleted with it.
    auto* model = new QStandardItemModel(0, columns, view);
    model->setHorizontalHeaderLabels(r.headers);
    for (const auto& item : r.items) {
      QList<QStandardItem*> row;
      for (int c = 0; c < columns; ++c) row << new QStandardItem(item.texts.value(c));
      // With zero columns the row is empty and no icon is set.
      if (!row.isEmpty()) row.front()->setIcon(item.icon);
      model->appendRow(row);
    }
    view->setModel(model);
  }
  // Widths are applied after filling, once the columns exist in the view.
  for (size_t c = 0; c < r.columnWidths.size(); ++c) {
    if (auto* tree = qobject_cast<QTreeView*>(w))
      tree->setColumnWidth(static_cast<int>(c), r.columnWidths[c]);
    else if (auto* table = qobject_cast<QTableView*>(w))
      table->setColumnWidth(static_cast<int>(c), r.columnWidths[c]);
  }
}

// Items come before properties, in the same order Record uses to set up its probe, and the font
// and disabled state come from their own fields.
void ApplyRecord(QWidget* w, const WidgetRecord& r) {
  FillItems(w, r);
  for (const auto& [name, value] : r.properties) w->setProperty(name.constData(), value);
  if (r.font) w->setFont(*r.font);
  if (r.disabled) w->setEnabled(false);
  // The window is moved and resized; a page's geometry and visibility are left to its tab widget;
  // every other widget gets its geometry and is hidden only when it was hidden on its own.
  switch (r.place) {
    case WidgetRecord::Place::Window:
      w->move(r.geometry.topLeft());
      w->resize(r.geometry.size());
      break;
    case WidgetRecord::Place::Page:
      break;  // the tab widget places its pages
    default:
      w->setGeometry(r.geometry);
      if (r.hidden) w->hide();
      break;
  }
}

// Direct children only, in child order; objects that are not widgets, such as models, are skipped.
std::vector<QWidget*> WidgetChildren(const QWidget* w) {
  std::vector<QWidget*> children;
  for (QObject* o : w->children())
    if (o->isWidgetType()) children.push_back(static_cast<QWidget*>(o));
  return children;
}

// Reads a window's tree: the widgets of the program, recorded, and those Qt
// makes inside its own widgets, matched against the same class made new and
// set up alike, and left out.
class Reader {
 public:
  explicit Reader(WidgetDump& dump) : dump_(dump) {}

  // The window is always recorded as a QDialog at index 0, with its properties compared to a plain
  // QWidget's; a probe QDialog shows which children a dialog makes itself.
  void ReadWindow(QWidget* window) {
    WidgetRecord r;
    r.qtClass = "QDialog";
    r.ownClass = QString::fromLatin1(window->metaObject()->className());
    r.place = WidgetRecord::Place::Window;
    r.geometry = window->geometry();
    if (window->testAttribute(Qt::WA_SetFont)) r.font = window->font();
    r.properties = ChangedProperties(window, "QWidget");
    dump_.widgets.push_back(std::move(r));
    index_[window] = 0;
    ownerWidget_[0] = window;
    std::unique_ptr<QWidget> probe(MakeWidget("QDialog", nullptr));
    Children(window, probe.get(), 0, WidgetRecord::Place::Child);
  }

  // Walks up the parents to the nearest recorded widget, so focus on a part Qt made, such as a
  // viewport, maps to the widget that owns it; -1 when none of them is recorded.
  int IndexOf(QWidget* w) const {
    for (; w; w = w->parentWidget()) {
      auto it = index_.find(w);
      if (it != index_.end()) return it->second;
    }
    return -1;
  }

 private:
  void Record(QWidget* w, int parent, WidgetRecord::Place place) {
    WidgetRecord r;
    r.qtClass = QtClassOf(w);
    r.ownClass = QString::fromLatin1(w->metaObject()->className());
    r.parent = parent;
    r.place = place;
    r.geometry = w->geometry();
    // Hidden counts only when hide was called on this widget itself, not when it is unseen because
    // its parent is hidden.
    r.hidden =
        w->testAttribute(Qt::WA_WState_Hidden) && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // The attribute is set only when this widget itself was disabled, so children of a disabled
    // parent are not marked.
    r.disabled = w->testAttribute(Qt::WA_ForceDisabled);
    if (w->testAttribute(Qt::WA_SetFont)) r.font = w->font();
    r.properties = ChangedProperties(w, r.qtClass);
    ReadItems(w, r);
    if (place == WidgetRecord::Place::Page) {
      // Page is passed only while descending into a tab widget's stack, so the owner here is a
      // QTabWidget, and the widget's index among its tabs gives the tab's text, icon and
      // visibility.
      auto* tabs = qobject_cast<QTabWidget*>(ownerWidget_[parent]);
      const int at = tabs->indexOf(w);
      r.pageText = tabs->tabText(at);
      r.pageIcon = tabs->tabIcon(at);
      r.pageTabVisible = tabs->isTabVisible(at);
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) r.currentPage = tabs->currentIndex();
    // The index is taken before the children are walked, so a parent always precedes its children
    // in the dump, which BuildReplica and WriteWidgetDump depend on.
    const int index = static_cast<int>(dump_.widgets.size());
    dump_.widgets.push_back(r);
    index_[w] = index;
    ownerWidget_[index] = w;
    // The same class, set up alike, shows which children Qt makes itself.
    std::unique_ptr<QWidget> probe(MakeWidget(r.qtClass, nullptr));
    // The parentless probe lives only until Record returns, after its children have been compared.
    FillItems(probe.get(), r);
    for (const auto& [name, value] : r.properties) probe->setProperty(name.constData(), value);
    Children(w, probe.get(), index, WidgetRecord::Place::Child);
  }

  // The children of W, whose own children Qt makes as it made Probe's:
  // those matching one of Probe's are Qt's, and what the program put inside
  // them is recorded with the place it has there; the rest are the
  // program's.
  void Children(QWidget* w, QWidget* probe, int owner, WidgetRecord::Place place) {
    std::vector<QWidget*> made = WidgetChildren(probe);
    std::vector<QWidget*> children = WidgetChildren(w);
    std::vector<std::pair<QWidget*, QWidget*>> inner;
    // Matched by class and name first; then by class alone, for a part the
    // program replaced with one of its own (a tab widget's tab bar).
    for (bool byName : {true, false}) {
      for (QWidget*& child : children) {
        if (!child) continue;
        auto match = std::find_if(made.begin(), made.end(), [&](QWidget* m) {
          return m &&
                 std::string_view(m->metaObject()->className()) ==
                     std::string_view(child->metaObject()->className()) &&
                 (!byName || m->objectName() == child->objectName());
        });
        if (match == made.end()) continue;
        inner.emplace_back(child, *match);
        *match = nullptr;
        child = nullptr;
      }
    }
    std::vector<QWidget*> own;
    for (QWidget* child : children)
      if (child) own.push_back(child);
    // A tab widget's pages in the order of their tabs.
    if (auto* tabs = qobject_cast<QTabWidget*>(ownerWidget_[owner]);
        tabs && place == WidgetRecord::Place::Page) {
      std::vector<QWidget*> pages;
      for (int i = 0; i < tabs->count(); ++i) pages.push_back(tabs->widget(i));
      if (pages.size() != own.size() ||
          !std::is_permutation(pages.begin(), pages.end(), own.begin()))
        throw std::runtime_error("a tab widget's stack holds more than its pages");
      own = pages;
    }
    // The program's own children are recorded first, then the parts Qt made are descended into.
    for (QWidget* child : own) Record(child, owner, place);
    for (auto [child, match] : inner) {
      WidgetRecord::Place innerPlace = WidgetRecord::Place::Child;
      // A stacked widget inside a tab widget carries its pages and a scroll area's viewport
      // carries viewport children; any other part Qt made must contain no widget of the program,
      // which the dump size before and after checks.
      if (qobject_cast<QTabWidget*>(w) && qobject_cast<QStackedWidget*>(child))
        innerPlace = WidgetRecord::Place::Page;
      else if (qobject_cast<QAbstractScrollArea*>(w) &&
               child == static_cast<QAbstractScrollArea*>(w)->viewport())
        innerPlace = WidgetRecord::Place::Viewport;
      const size_t before = dump_.widgets.size();
      // The owner is passed down unchanged, so program widgets inside Qt's parts get the owner's
      // record as their parent.
      Children(child, match, owner, innerPlace);
      if (innerPlace == WidgetRecord::Place::Child && dump_.widgets.size() != before)
        throw std::runtime_error(
            "a widget of the window sits inside a part Qt made: " +
            QString::fromLatin1(child->metaObject()->className()).toStdString() + " of " +
            dump_.widgets[static_cast<size_t>(owner)].ownClass.toStdString());
    }
  }

  // The dump is held by reference and must outlive the Reader.
  WidgetDump& dump_;
  // Widget to record index; ownerWidget_ is the reverse lookup.
  std::map<const QWidget*, int> index_;
  std::map<int, QWidget*> ownerWidget_;
};

// Icons and pixmaps only say whether one is set; a QSize(16, 16) becomes 16x16; anything
// convertible to a string is quoted; any other value shows its type name in angle brackets.
QString ValueText(const QVariant& v) {
  if (v.metaType() == QMetaType::fromType<QIcon>())
    return v.value<QIcon>().isNull() ? "none" : "icon";
  if (v.metaType() == QMetaType::fromType<QPixmap>())
    return v.value<QPixmap>().isNull() ? "none" : "pixmap";
  if (v.metaType() == QMetaType::fromType<QSize>()) {
    const QSize s = v.toSize();
    return QString("%1x%2").arg(s.width()).arg(s.height());
  }
  if (v.canConvert<QString>()) return '"' + v.toString() + '"';
  return QString("<%1>").arg(v.typeName());
}

}  // namespace

WidgetDump DumpWidgetTree(QWidget* window) {
  WidgetDump dump;
  Reader reader(dump);
  reader.ReadWindow(window);
  // The focus widget may be a part Qt made; IndexOf maps it to its recorded owner.
  dump.focus = reader.IndexOf(window->focusWidget());
  // This counts every widget, Qt's inner parts included, so it is normally larger than the number
  // of records.
  dump.widgetCount = CountWidgets(window);
  return dump;
}

int CountWidgets(const QWidget* window) {
  // findChildren searches recursively; the 1 counts the window itself.
  return 1 + static_cast<int>(window->findChildren<QWidget*>().size());
}

void WriteWidgetDump(const WidgetDump& dump, const std::string& path) {
  std::ofstream out(path);
  if (!out) throw std::runtime_error("cannot write " + path);
  // Indexed by the Place value, so the order must follow the enum's.
  static const char* const kPlaces[] = {"window", "child", "page", "viewport"};
  std::vector<int> depth(dump.widgets.size(), 0);
  for (size_t i = 0; i < dump.widgets.size(); ++i) {
    const WidgetRecord& r = dump.widgets[i];
    // A parent's depth is already known because parents precede their children.
    if (r.parent >= 0) depth[i] = depth[static_cast<size_t>(r.parent)] + 1;
    // A record at depth 2 gives a line such as "    #3 QLineEdit (MyEdit) child 10,20 100x24".
    QString line = QString(depth[i] * 2, ' ');
    line += QString("#%1 %2 (%3) %4 %5,%6 %7x%8")
                .arg(i)
                .arg(r.qtClass, r.ownClass, kPlaces[static_cast<int>(r.place)])
                .arg(r.geometry.x())
                .arg(r.geometry.y())
                .arg(r.geometry.width())
                .arg(r.geometry.height());
    if (r.hidden) line += " hidden";
    if (r.disabled) line += " disabled";
    if (static_cast<int>(i) == dump.focus) line += " focus";
    if (r.font) line += " font=\"" + r.font->toString() + '"';
    if (r.place == WidgetRecord::Place::Page)
      line += QString(" tab=\"%1\"%2").arg(r.pageText, r.pageTabVisible ? "" : " (tab hidden)");
    if (r.currentPage >= 0) line += QString(" page=%1").arg(r.currentPage);
    for (const auto& [name, value] : r.properties)
      line += ' ' + QString::fromLatin1(name) + '=' + ValueText(value);
    if (!r.headers.isEmpty()) line += " headers=\"" + r.headers.join('|') + '"';
    if (!r.items.empty()) {
      line += QString(" items=%1:").arg(r.items.size());
      for (const auto& item : r.items) line += " \"" + item.texts.join('|') + '"';
    }
    out << line.toStdString() << '\n';
  }
  out << "widgets " << dump.widgetCount << '\n';
}

Replica BuildReplica(const WidgetDump& dump) {
  Replica replica;
  // Record 0, the window, takes this dialog instead of a new widget.
  replica.window = std::make_unique<QDialog>();
  replica.widgets.reserve(dump.widgets.size());
  for (const WidgetRecord& r : dump.widgets) {
    QWidget* w = nullptr;
    switch (r.place) {
      case WidgetRecord::Place::Window:
        w = replica.window.get();
        break;
      case WidgetRecord::Place::Child:
        // The parent's index always refers to an earlier record, already in replica.widgets.
        w = MakeWidget(r.qtClass, replica.widgets[static_cast<size_t>(r.parent)]);
        break;
      case WidgetRecord::Place::Viewport:
        // A viewport child is parented to the viewport of its parent scroll area.
        w = MakeWidget(r.qtClass, static_cast<QAbstractScrollArea*>(
                                      replica.widgets[static_cast<size_t>(r.parent)])
                                      ->viewport());
        break;
      case WidgetRecord::Place::Page: {
        auto* tabs = static_cast<QTabWidget*>(replica.widgets[static_cast<size_t>(r.parent)]);
        // A page is made without a parent, and addTab gives it one; its tab is hidden only after
        // it has been added.
        w = MakeWidget(r.qtClass, nullptr);
        const int at = tabs->addTab(w, r.pageIcon, r.pageText);
        if (!r.pageTabVisible) tabs->setTabVisible(at, false);
        break;
      }
    }
    ApplyRecord(w, r);
    replica.widgets.push_back(w);
  }
  // Current pages are set after the loop, once every page has been added, because adding pages can
  // change a tab widget's current index.
  for (size_t i = 0; i < dump.widgets.size(); ++i)
    if (dump.widgets[i].currentPage >= 0)
      static_cast<QTabWidget*>(replica.widgets[i])->setCurrentIndex(dump.widgets[i].currentPage);
  return replica;
}

void ShowReplica(Replica& replica, const WidgetDump& dump) {
  // The window is shown and activated before focus is set; events are processed by the caller.
  replica.window->show();
  replica.window->activateWindow();
  if (dump.focus >= 0)
    replica.widgets[static_cast<size_t>(dump.focus)]->setFocus(Qt::OtherFocusReason);
}

}  // namespace benchsupport
