/*
 * Converts UUIDs and dates between Qt types and their stored forms, and does calendar arithmetic
 * in a time zone by working in wall milliseconds: local clock time counted from 1970 as if it were
 * UTC. The zone-aware helpers turn an instant into wall time with wallMs, round there with plain
 * integer arithmetic through floorDiv, and map back with instantOfWallMs, which settles repeated
 * and skipped times. Each overload without a zone passes currentTimeZone(), and an invalid zone
 * falls back to UTC.
 */
#include "platform/StoredForms.h"

#include <QTime>

#include <algorithm>

#include <cstdio>

namespace alignetta::stored {

namespace {

constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kMsPerHour = 3600 * kMsPerSecond;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;

bool isHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

QTimeZone usableZone(const QTimeZone& zone) {
    return zone.isValid() ? zone : QTimeZone::utc();
}

int offsetSecondsAt(const QTimeZone& zone, qint64 utcMs) {
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
}

// Wall-clock milliseconds (the local time read as if it were UTC) of an
// instant in the zone.
qint64 wallMs(const QTimeZone& zone, qint64 utcMs) {
    // Example: in a zone at UTC+2, the instant 0 (1970-01-01 00:00 UTC) gives 7,200,000, which is
    // 02:00 read as UTC.
    return utcMs + qint64(offsetSecondsAt(zone, utcMs)) * kMsPerSecond;
}

// The instant of a wall-clock time given in wall milliseconds. The offsets
// a day and a half before and after bracket any clock change near it (zone
// offsets never exceed 14 hours, and two changes never come that close).
qint64 instantOfWallMs(const QTimeZone& zone, qint64 wall) {
    const int before = offsetSecondsAt(zone, wall - 36 * kMsPerHour);
    const int after = offsetSecondsAt(zone, wall + 36 * kMsPerHour);
    std::optional<qint64> best;
    for (int offset : {before, after}) {
        const qint64 candidate = wall - qint64(offset) * kMsPerSecond;
        // A candidate is kept only if the zone really has that offset at it. When clocks go back
        // from +2 h to +1 h, wall 02:30 yields 00:30 and 01:30 UTC; both are consistent and 00:30
        // is taken. When clocks go forward from +1 h to +2 h at 01:00 UTC, 02:30 yields 01:30 and
        // 00:30 UTC; neither is consistent, so the fallback gives 01:30 UTC, which is 03:30 local.
        if (offsetSecondsAt(zone, candidate) == offset && (!best || candidate < *best)) best = candidate;
    }
    if (best) return *best;
    // Skipped wall time: move it forward by the gap, as clocks did.
    return wall - qint64(before) * kMsPerSecond;
}

qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    // Rounds toward minus infinity, unlike /. floorDiv(-1, 3600000) is -1, so a wall time just
    // before 1970 falls in the previous hour or day, not the next one.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

QDateTime utcFromMs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

qint64 wallMsOfDay(QDate day) {
    constexpr qint64 kEpochJulianDay = 2440588;  // 1970-01-01
    // Whole days since 1970-01-01 times 86,400,000, giving the date's midnight in wall
    // milliseconds. Dates before 1970 give negative values.
    return (day.toJulianDay() - kEpochJulianDay) * kMsPerDay;
}

}  // namespace

QByteArray uuidBlob(const QUuid& uuid) { return uuid.toRfc4122(); }

QString uuidLowerText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toLower(); }

QString uuidUpperText(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidFromText(QStringView text) {
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i])) return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // Every well-formed text parses; the nil UUID is a valid value too.
    return uuid;
}

std::optional<QUuid> uuidFromStored(const QByteArray& bytes) {
    // Any 16 bytes are taken as raw RFC 4122 bytes. 36 bytes are read as Latin-1 text and must
    // pass uuidFromText.
    if (bytes.size() == 16) return QUuid::fromRfc4122(bytes);
    if (bytes.size() == 36) return uuidFromText(QString::fromLatin1(bytes));
    return std::nullopt;
}

QDateTime truncatedToMilliseconds(const QDateTime& date) {
    // QDateTime keeps whole milliseconds; this also settles the time spec so
    // that equal instants compare and print alike.
    if (!date.isValid()) return date;
    return utcFromMs(date.toMSecsSinceEpoch());
}

QString dateText(const QDateTime& date) {
    if (!date.isValid()) return QString();
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[48];
    // Fixed-width %d fields keep the text independent of the locale. A year past 9999 prints with
    // more than four digits.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                  t.hour(), t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buffer);
}

namespace {

char16_t unit(QChar c) { return c.unicode(); }
// Cast through unsigned char so that a byte of 0x80 or above becomes a code unit above '9', not a
// negative value. The two overloads let one parser read both QStringView and QByteArrayView.
char16_t unit(char c) { return char16_t(static_cast<unsigned char>(c)); }

template <typename View>
int asciiDigits(View text, qsizetype pos, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t u = unit(text[pos + i]);
        if (u < '0' || u > '9') return -1;
        value = value * 10 + int(u - '0');
    }
    return value;
}

// yyyy-MM-dd HH:mm:ss[.f{1,9}] as UTC milliseconds since the epoch.
template <typename View>
std::optional<qint64> parseDateMs(View text) {
    // The length is checked before any index is read, so the fixed positions up to 18 exist.
    if (text.size() < 19) return std::nullopt;
    if (unit(text[4]) != u'-' || unit(text[7]) != u'-' || unit(text[10]) != u' ' || unit(text[13]) != u':' ||
        unit(text[16]) != u':')
        return std::nullopt;
    const int year = asciiDigits(text, 0, 4), month = asciiDigits(text, 5, 2), day = asciiDigits(text, 8, 2);
    const int hour = asciiDigits(text, 11, 2), minute = asciiDigits(text, 14, 2), second = asciiDigits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    const QDate date(year, month, day);  // invalid for year 0 and impossible days
    if (!date.isValid()) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    int ms = 0;
    if (text.size() > 19) {
        const qsizetype fraction = text.size() - 20;
        // Example: ".5" has a fraction of 1, keeps 1 digit and scales 5 to 500 ms. ".123456789"
        // checks all nine digits but keeps 123.
        if (unit(text[19]) != u'.' || fraction < 1 || fraction > 9) return std::nullopt;
        if (asciiDigits(text, 20, int(fraction)) < 0) return std::nullopt;
        const int kept = int(std::min<qsizetype>(fraction, 3));
        ms = asciiDigits(text, 20, kept);
        for (int i = kept; i < 3; ++i) ms *= 10;
    }
    return wallMsOfDay(date) + ((hour * 60 + minute) * 60 + second) * kMsPerSecond + ms;
}

}  // namespace

std::optional<QDateTime> dateFromText(QStringView text) {
    const auto ms = parseDateMs(text);
    if (!ms) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

std::optional<qint64> dateMsFromText(QByteArrayView text) { return parseDateMs(text); }

QTimeZone currentTimeZone() {
    // systemTimeZone() looks at TZ every time, so a change of zone while the
    // process runs applies from the next call on.
    return usableZone(QTimeZone::systemTimeZone());
}

QDateTime hourStart(const QDateTime& date) { return hourStart(date, currentTimeZone()); }

QDateTime hourStart(const QDateTime& date, const QTimeZone& zone) {
    if (!date.isValid()) return date;
    const QTimeZone z = usableZone(zone);
    const qint64 wall = wallMs(z, date.toMSecsSinceEpoch());
    // Example at UTC+2: 10:47 UTC is wall 12:47, which is floored to 12:00 and mapped back to
    // 10:00 UTC.
    return utcFromMs(instantOfWallMs(z, floorDiv(wall, kMsPerHour) * kMsPerHour));
}

QDate localDate(const QDateTime& date) { return localDate(date, currentTimeZone()); }

QDate localDate(const QDateTime& date, const QTimeZone& zone) {
    if (!date.isValid()) return QDate();
    const qint64 wall = wallMs(usableZone(zone), date.toMSecsSinceEpoch());
    return QDate(1970, 1, 1).addDays(floorDiv(wall, kMsPerDay));
}

QDateTime startOfDay(const QDateTime& date) { return startOfDay(date, currentTimeZone()); }

QDateTime startOfDay(const QDateTime& date, const QTimeZone& zone) {
    if (!date.isValid()) return date;
    // Goes through the local date, so every instant of one day gives the same start.
    return startOfDay(localDate(date, zone), zone);
}

QDateTime startOfDay(QDate day) { return startOfDay(day, currentTimeZone()); }

QDateTime startOfDay(QDate day, const QTimeZone& zone) {
    if (!day.isValid()) return QDateTime();
    return utcFromMs(instantOfWallMs(usableZone(zone), wallMsOfDay(day)));
}

QDateTime startOfNextDay(const QDateTime& date) { return startOfNextDay(date, currentTimeZone()); }

QDateTime startOfNextDay(const QDateTime& date, const QTimeZone& zone) {
    if (!date.isValid()) return date;
    // A calendar day is added before converting back, rather than 24 hours to the instant. This is
    // what lets the day's length follow clock changes.
    return startOfDay(localDate(date, zone).addDays(1), zone);
}

QDateTime instantOfLocalTime(QDate day, QTime time, const QTimeZone& zone) {
    if (!day.isValid() || !time.isValid()) return QDateTime();
    // The time's milliseconds since midnight are added to the day's wall midnight, then converted
    // back to an instant in one step.
    return utcFromMs(instantOfWallMs(usableZone(zone), wallMsOfDay(day) + time.msecsSinceStartOfDay()));
}

}  // namespace alignetta::stored
