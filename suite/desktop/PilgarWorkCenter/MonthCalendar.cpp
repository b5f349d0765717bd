/*
 * Wraps a QCalendarWidget as a VCL control that holds the picked day in date_. Code sets the day
 * through SetDate, and ShowDate pushes it into the widget with its signals blocked. The user's
 * picks come back through the widget's signals into UserPicked, which alone runs OnChange.
 * ShowLanguage and ShowDate do nothing until the widget exists, so InitWidget applies both once it
 * does.
 */
#include "suite/desktop/PilgarWorkCenter/MonthCalendar.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QSignalBlocker>
#include <cmath>

#include "platform/vcl/TypInfo.h"

namespace pilgarwc {

using platform::DateTime;

const vcl::TClassInfo* TMonthCalendar::StaticClassInfo() {
  static const vcl::TClassInfo info("TMonthCalendar", vcl::TWinControl::StaticClassInfo());
  return &info;
}

TMonthCalendar::TMonthCalendar(vcl::TComponent* owner)
    : TWinControl(owner), date_(platform::Date()) {
  SetTabStop(true);
  SetColor(vcl::clWindow);
  SetBounds(0, 0, 250, 180);
}

void TMonthCalendar::SetDate(DateTime date) {
  // Only the whole day is kept: 45000.75 becomes 45000, so a time of day never makes two picks of
  // the same day differ.
  date_ = DateTime{std::floor(date.Value)};
  ShowDate();
}

void TMonthCalendar::SetCodePage(const std::string& codePage) {
  codePage_ = codePage;
  ShowLanguage();
}

void TMonthCalendar::UserPicked(int year, int month, int day) {
  DateTime picked;
  // An invalid date or the day already held runs nothing, so OnChange fires only on a real change.
  if (!platform::TryEncodeDate(year, month, day, picked) || picked.Value == date_.Value) return;
  date_ = picked;
  OnChange(this);
}

QWidget* TMonthCalendar::CreateWidget(QWidget* parentWidget) {
  auto* calendar = new QCalendarWidget(parentWidget);
  calendar->setGridVisible(true);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // Signals may arrive after the control is freed or disposed, so each handler checks this first.
  auto live = [this] { return vcl::IsLiveComponent(this) && !Disposed(); };
  // Clicks and key moves both change the selection; code changes it only
  // with the signals blocked (ShowDate).
  QObject::connect(calendar, &QCalendarWidget::selectionChanged, [this, calendar, live] {
    if (!live()) return;
    const QDate d = calendar->selectedDate();
    UserPicked(d.year(), d.month(), d.day());
  });
  QObject::connect(calendar, &QCalendarWidget::activated, [this, live](QDate d) {
    if (!live()) return;
    UserPicked(d.year(), d.month(), d.day());
    // OnChange may have freed the control, so liveness is checked again before DblClick.
    if (live()) DblClick();
  });
  return calendar;
}

void TMonthCalendar::InitWidget() {
  TWinControl::InitWidget();
  ShowLanguage();
  ShowDate();
}

void TMonthCalendar::ShowLanguage() {
  auto* calendar = qobject_cast<QCalendarWidget*>(Widget());
  if (!calendar) return;
  const QLocale locale =
      codePage_ == "936"
          ? QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China)
      : codePage_ == "950"
          ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
          : QLocale(QLocale::English, QLocale::UnitedStates);
  // Only the names change: the week keeps its first day.
  const Qt::DayOfWeek firstDay = calendar->firstDayOfWeek();
  calendar->setLocale(locale);
  calendar->setFirstDayOfWeek(firstDay);
}

void TMonthCalendar::ShowDate() {
  auto* calendar = qobject_cast<QCalendarWidget*>(Widget());
  if (!calendar) return;
  int year, month, day;
  platform::DecodeDate(date_, year, month, day);
  // Blocking the signals keeps this change from reaching UserPicked and running OnChange.
  const QSignalBlocker quiet(calendar);
  calendar->setSelectedDate(QDate(year, month, day));
}

}  // namespace pilgarwc
