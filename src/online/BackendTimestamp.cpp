/*
 * Formats and parses the backend's UTC timestamps. string always emits UTC text with milliseconds.
 * The two parsers share one pattern and differ only in whether the fractional part must be present
 * or absent; both normalize the result to UTC.
 */
#include "online/BackendTimestamp.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace alignetta::backendTimestampFormatter {

namespace {

// Date, time, optional fraction (group 7), zone (group 8).
std::optional<QDateTime> parse(const QString& text, bool fractionRequired) {
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QString fraction = match.captured(7);
    // Example: "2025-01-31T12:00:00Z" passes only when fractionRequired is false, and
    // "2025-01-31T12:00:00.5Z" only when it is true.
    if (fraction.isEmpty() == fractionRequired) return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Only the first three fraction digits are kept, padded on the right: ".5" is 500 ms and
    // ".123456" is 123 ms, truncated, not rounded.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                     fraction.left(3).leftJustified(3, u'0').toInt());
    // Out-of-range parts such as month 13 or hour 24 fail here even though the pattern accepted
    // their digits.
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (zone != u"Z") {
        // Example: "-05:30" gives (5*60+30)*60 = 19800 seconds, negated to -19800 before
        // conversion to UTC.
        offsetSeconds = (zone.mid(1, 2).toInt() * 60 + zone.mid(4, 2).toInt()) * 60;
        if (zone.startsWith(u'-')) offsetSeconds = -offsetSeconds;
    }
    return QDateTime(day, time, QTimeZone(offsetSeconds)).toUTC();
}

}  // namespace

QString string(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<QDateTime> date(const QString& text) { return parse(text, true); }

std::optional<QDateTime> dateWithoutFractionalSeconds(const QString& text) { return parse(text, false); }

}  // namespace alignetta::backendTimestampFormatter
