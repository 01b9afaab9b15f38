#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>

// How values look in the database and in memory, the same for every table:
// a UUID is a BLOB of its 16 bytes (also in columns declared TEXT), a date is
// UTC text "yyyy-MM-dd HH:mm:ss.SSS" and holds whole milliseconds, and the
// calendar helpers follow the system's current time zone at each call.
namespace alignetta::stored {

// ---- UUIDs ---------------------------------------------------------------

// The 16 bytes of the UUID in order (RFC 4122 byte order).
QByteArray uuidBlob(const QUuid& uuid);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case / upper case.
QString uuidLowerText(const QUuid& uuid);
QString uuidUpperText(const QUuid& uuid);

// Exactly 36 characters with hyphens, hex digits in any case; no braces, no
// white space. Nothing for anything else.
std::optional<QUuid> uuidFromText(QStringView text);

// A stored UUID: the 16-byte form, or the 36-character text form (as text or
// as its bytes). Nothing for any other length or content.
std::optional<QUuid> uuidFromStored(const QByteArray& bytes);

// ---- Dates ---------------------------------------------------------------

// The same instant in UTC with everything finer than a millisecond dropped.
// An invalid date stays invalid.
QDateTime truncatedToMilliseconds(const QDateTime& date);

// "yyyy-MM-dd HH:mm:ss.SSS" in UTC, independent of the locale. An invalid
// date gives an empty string.
QString dateText(const QDateTime& date);

// Accepts "yyyy-MM-dd HH:mm:ss" optionally followed by "." and 1 to 9
// fractional digits (digits past milliseconds are dropped), always read as
// UTC. Nothing for anything else, including impossible dates and times.
std::optional<QDateTime> dateFromText(QStringView text);
// The same, from the UTF-8 bytes as SQLite hands them out, as milliseconds
// since the epoch: for reads of many rows.
std::optional<qint64> dateMsFromText(QByteArrayView text);

// ---- Calendar in the current time zone -----------------------------------

// The system's time zone as it is now (the TZ variable is read on each call).
QTimeZone currentTimeZone();

// The start of the clock hour that holds the date: its year, month, day and
// hour in the zone, with minutes, seconds and milliseconds zeroed. When that
// wall time occurs twice (the hour repeated when clocks go back) the earlier
// occurrence is taken, so both occurrences of the hour give one instant.
QDateTime hourStart(const QDateTime& date);
QDateTime hourStart(const QDateTime& date, const QTimeZone& zone);

// The calendar day that holds the date, in the zone.
QDate localDate(const QDateTime& date);
QDate localDate(const QDateTime& date, const QTimeZone& zone);

// The first instant of the calendar day: local midnight, or the first instant
// after a clock change that skips midnight.
QDateTime startOfDay(const QDateTime& date);
QDateTime startOfDay(const QDateTime& date, const QTimeZone& zone);
QDateTime startOfDay(QDate day);
QDateTime startOfDay(QDate day, const QTimeZone& zone);

// The start of the calendar day after the one that holds the date; a day runs
// from its start to this instant (23 or 25 hours on clock-change days).
QDateTime startOfNextDay(const QDateTime& date);
QDateTime startOfNextDay(const QDateTime& date, const QTimeZone& zone);

// The instant of a wall-clock time in the zone. A repeated wall time gives the
// earlier occurrence; a skipped one is moved forward by the length of the gap.
QDateTime instantOfLocalTime(QDate day, QTime time, const QTimeZone& zone);

}  // namespace alignetta::stored
