#pragma once

// A window's widget tree read into plain data, and the same tree built again
// from nothing but the widgets Qt itself provides: the peer a window of the
// component layer is measured against. The record is read from the live
// window, so the replica follows the window as it changes.

#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace benchsupport {

/* One widget of the tree, in the terms of the nearest class Qt provides. */
struct WidgetRecord {
  enum class Place {
    Window,    // the window itself
    Child,     // an ordinary child of its parent's widget
    Page,      // a page of its parent, a QTabWidget
    Viewport,  // inside the viewport of its parent, a scroll area
  };
  QString qtClass;   // the nearest class of Qt's own (QLineEdit, QTabWidget, ...)
  QString ownClass;  // the widget's own class, for the listing
  int parent = -1;   // index of the parent's record; -1 for the window
  Place place = Place::Child;
  QRect geometry;       // within the parent's widget
  bool hidden = false;  // hidden on its own, not just with its parent
  bool disabled = false;
  std::optional<QFont> font;  // where one was set on the widget
  /* Qt properties of the class whose values differ from a new widget's
     (texts, titles, check states, alignment, frames, icons, modes). */
  std::vector<std::pair<QByteArray, QVariant>> properties;
  QString pageText;  // a page: its tab's text
  QIcon pageIcon;    // a page: its tab's icon
  bool pageTabVisible = true;
  int currentPage = -1;  // a QTabWidget: the page shown
  struct Item {
    QStringList texts;  // one per column
    QIcon icon;
  };
  std::vector<Item> items;  // combo box entries, rows of an item view
  QStringList headers;      // an item view's column headings
  std::vector<int> columnWidths;
  int comboIndex = -1;
};

/* The whole tree: the window first, every parent before its children. */
struct WidgetDump {
  std::vector<WidgetRecord> widgets;
  /* The record of the widget that had the keyboard focus; -1 when none. */
  int focus = -1;
  /* How many widgets the window had, itself included. */
  int widgetCount = 0;
};

/* Reads the tree of Window, which is shown. Children Qt makes inside its own
   widgets (a tab widget's tab bar, a scroll area's scroll bars) are left to
   the replica's widgets to make again. Raises std::runtime_error when a
   widget sits where the replica could not put it. */
WidgetDump DumpWidgetTree(QWidget* window);

/* Writes the record as text, one widget a line, indented by depth. */
void WriteWidgetDump(const WidgetDump& dump, const std::string& path);

/* The widgets of Window and everything inside it, itself included. */
int CountWidgets(const QWidget* window);

/* A replica: a QDialog with the recorded tree made of Qt's own widgets, and
   the widget of each record. */
struct Replica {
  std::unique_ptr<QDialog> window;
  std::vector<QWidget*> widgets;
};

/* Builds the replica, each tab widget on its recorded page; not shown. */
Replica BuildReplica(const WidgetDump& dump);

/* Shows a replica as the window is shown: visible, active, and the focus on
   the recorded widget. Events are left to the caller. */
void ShowReplica(Replica& replica, const WidgetDump& dump);

}  // namespace benchsupport
