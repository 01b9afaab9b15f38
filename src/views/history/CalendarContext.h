#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>

namespace alignetta {

// The user's calendar as the history pages use it: the time zone that days
// are cut in, the language that dates are written in and the weekday that
// starts a week. The pages fetch it anew for every computation, so a change
// of zone or language shows at the next step or reload.
struct CalendarContext {
    QTimeZone timeZone;
    QLocale locale;
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;

    // The system's zone (TZ is read on each call) and the default locale
    // with its own first weekday.
    static CalendarContext current();

    // The calendar day that holds the instant, in this zone.
    QDate dayOf(const QDateTime& instant) const;
    // The first instant of the day (midnight, or the first instant after a
    // clock change that skips midnight).
    QDateTime startOf(QDate day) const;
    // The day written with a fixed pattern in Qt's notation ("MMM d",
    // "ddd"), in this locale's language.
    QString format(QDate day, const QString& pattern) const;
    // The date in the form the platform calls "medium": "Dec 13, 2026" in
    // English, with the locale's month names.
    QString mediumDate(QDate day) const;
};

using CalendarProvider = std::function<CalendarContext()>;

}  // namespace alignetta
