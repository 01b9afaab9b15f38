#include "views/history/CalendarContext.h"

#include "platform/StoredForms.h"

namespace alignetta {

CalendarContext CalendarContext::current() {
    CalendarContext context;
    // The zone the history service cuts its days in, so that a page's span
    // and the service's days agree.
    context.timeZone = stored::currentTimeZone();
    context.locale = QLocale();
    context.firstDayOfWeek = context.locale.firstDayOfWeek();
    return context;
}

QDate CalendarContext::dayOf(const QDateTime& instant) const { return stored::localDate(instant, timeZone); }

QDateTime CalendarContext::startOf(QDate day) const { return stored::startOfDay(day, timeZone); }

QString CalendarContext::format(QDate day, const QString& pattern) const { return locale.toString(day, pattern); }

QString CalendarContext::mediumDate(QDate day) const { return format(day, QStringLiteral("MMM d, yyyy")); }

}  // namespace alignetta
