/*
 * Tests the stored forms in alignetta::stored: UUIDs as 16-byte blobs or 36-character text, and
 * dates as fixed-width UTC text with milliseconds whose string order is time order. Calendar
 * helpers find local hour and day boundaries across daylight-saving changes, using New York's 2026
 * spring gap and autumn repeat, a skipped midnight in Sao Paulo and Kolkata's half-hour offset.
 * Helpers called without a zone follow the process zone, which ScopedTimeZone switches through TZ
 * and tzset.
 */
#include "platform/StoredForms.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <ctime>
#include <vector>

namespace stored = alignetta::stored;

namespace {

// Builds a UTC instant; minutes, seconds and milliseconds default to zero.
QDateTime utc(int y, int mo, int d, int h, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Sets TZ for the process while it lives, and puts the old value back.
class ScopedTimeZone {
public:
    // hadOld_ is kept apart from old_ so that a TZ that was unset is unset again rather than set
    // to an empty value.
    explicit ScopedTimeZone(const QByteArray& zone) : hadOld_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ; without it, local-time conversions could keep using
        // the old zone.
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_;
    QByteArray old_;
};

// Shared by the calendar tests; in 2026 its clocks go forward on March 8 and back on November 1.
const QTimeZone newYork("America/New_York");

}  // namespace

// ---- UUIDs ----------------------------------------------------------------

TEST(StoredUuid, BlobHoldsTheSixteenBytesInOrderAndRoundTrips) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("00112233-4455-6677-8899-aabbccddeeff"));
    const QByteArray blob = stored::uuidBlob(uuid);
    // The blob is the sixteen bytes in the order they appear in the text form.
    EXPECT_EQ(blob.toHex(), QByteArray("00112233445566778899aabbccddeeff"));

    // Each value must come back unchanged from its blob.
    for (const QUuid& value : {uuid, QUuid(), QUuid::createUuid(),
                               QUuid::fromString(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"))}) {
        const auto decoded = stored::uuidFromStored(stored::uuidBlob(value));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, value);
    }
}

TEST(StoredUuid, TextHelpersAndTextDecoding) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
    EXPECT_EQ(stored::uuidLowerText(uuid), QStringLiteral("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
    EXPECT_EQ(stored::uuidUpperText(uuid), QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));

    struct Case {
        const char* text;
        bool valid;
    };
    // uuidFromText and uuidFromStored must agree: only the 36-character hyphenated form is
    // accepted, in any letter case. Braces, missing hyphens, a length one short or long, a non-hex
    // digit, a hyphen moved by one place and a leading space all fail.
    const Case cases[] = {
        {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", true},
        {"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", true},
        {"0a1B2c3D-4e5F-6071-8293-A4b5C6d7E8f9", true},
        {"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", false},  // braces are not the stored form
        {"0a1b2c3d4e5f60718293a4b5c6d7e8f9", false},
        {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", false},
        {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9a", false},
        {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg", false},
        {"0a1b2c3d-4e5f-60718-293-a4b5c6d7e8f9", false},
        {" a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fromText = stored::uuidFromText(QString::fromLatin1(c.text));
        // uuidFromStored is also given the text bytes, which it tells apart from a blob by length,
        // 36 against 16.
        const auto fromStored = stored::uuidFromStored(QByteArray(c.text));
        EXPECT_EQ(fromText.has_value(), c.valid);
        EXPECT_EQ(fromStored.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*fromText, uuid);
            EXPECT_EQ(*fromStored, uuid);
        }
    }
    // Neither 16 nor 36 bytes.
    EXPECT_FALSE(stored::uuidFromStored(QByteArray(15, '\x01')).has_value());
    EXPECT_FALSE(stored::uuidFromStored(QByteArray(17, '\x01')).has_value());
    EXPECT_FALSE(stored::uuidFromStored(QByteArray()).has_value());
}

// ---- Dates ----------------------------------------------------------------

TEST(StoredDate, TextFormAndRoundTrip) {
    struct Case {
        QDateTime date;
        const char* text;
    };
    // Dates are written in UTC at a fixed width with three millisecond digits, from before 1970 up
    // to year 9999. A date in another zone is first moved to UTC, so 10:00 in Berlin in July, at
    // UTC+2, becomes 08:00, and 00:30 at -05:00 becomes 05:30.
    const Case cases[] = {
        {utc(2026, 3, 8, 7, 5, 9, 42), "2026-03-08 07:05:09.042"},
        {utc(1970, 1, 1, 0), "1970-01-01 00:00:00.000"},
        {utc(1969, 12, 31, 23, 59, 59, 999), "1969-12-31 23:59:59.999"},
        {utc(9999, 12, 31, 23, 59, 59, 999), "9999-12-31 23:59:59.999"},
        // Another zone is written as the same instant in UTC.
        {QDateTime(QDate(2026, 7, 1), QTime(10, 0), QTimeZone("Europe/Berlin")), "2026-07-01 08:00:00.000"},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 30), QTimeZone(-5 * 3600)), "2026-01-01 05:30:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stored::dateText(c.date), QString::fromLatin1(c.text));
        const auto decoded = stored::dateFromText(QString::fromLatin1(c.text));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->toMSecsSinceEpoch(), c.date.toMSecsSinceEpoch());
        // Decoding gives back a UTC time spec, not only the same instant.
        EXPECT_EQ(decoded->timeSpec(), Qt::UTC);
    }
    // An invalid date is written as an empty string.
    EXPECT_EQ(stored::dateText(QDateTime()), QString());
}

TEST(StoredDate, TextOrderIsTimeOrder) {
    // Range filters compare the stored texts.
    std::vector<QDateTime> dates = {utc(2026, 1, 1, 0),          utc(2025, 12, 31, 23, 59, 59, 999),
                                    utc(2026, 1, 1, 0, 0, 0, 1), utc(2026, 10, 1, 9),
                                    utc(2026, 9, 30, 10),        utc(2000, 2, 29, 12)};
    std::vector<QString> texts;
    for (const QDateTime& d : dates) texts.push_back(stored::dateText(d));
    std::sort(dates.begin(), dates.end());
    // Sorting the texts as strings must give the same order as sorting the dates; this holds
    // because every text has the same width and runs from year down to millisecond.
    std::sort(texts.begin(), texts.end());
    for (size_t i = 0; i < dates.size(); ++i) EXPECT_EQ(texts[i], stored::dateText(dates[i]));
}

TEST(StoredDate, DecodingAcceptsSecondsAndDropsFinerDigitsAndRejectsOtherForms) {
    struct Case {
        const char* text;
        std::optional<qint64> msOfDay;  // within 2026-05-04
    };
    // base is 10:11:12 in milliseconds of the day: 36 000 000 + 660 000 + 12 000 = 36 672 000.
    const qint64 base = 10 * 3600000LL + 11 * 60000LL + 12000LL;
    // Seconds alone or one to nine fraction digits are accepted, and digits past the third are
    // dropped, not rounded, so .999999999 gives 999. A T separator, a zone suffix, a bare dot, ten
    // digits, missing seconds, an unpadded month, an impossible date, hour or minute, and a
    // non-digit are rejected.
    const Case cases[] = {
        {"2026-05-04 10:11:12", base},
        {"2026-05-04 10:11:12.000", base},
        {"2026-05-04 10:11:12.5", base + 500},
        {"2026-05-04 10:11:12.25", base + 250},
        {"2026-05-04 10:11:12.123", base + 123},
        {"2026-05-04 10:11:12.123456", base + 123},
        {"2026-05-04 10:11:12.999999999", base + 999},
        {"2026-05-04T10:11:12.000", std::nullopt},
        {"2026-05-04 10:11:12.000Z", std::nullopt},
        {"2026-05-04 10:11:12.", std::nullopt},
        {"2026-05-04 10:11:12.1234567890", std::nullopt},
        {"2026-05-04 10:11", std::nullopt},
        {"2026-5-04 10:11:12.000", std::nullopt},
        {"2026-02-30 10:11:12.000", std::nullopt},
        {"2026-05-04 24:00:00.000", std::nullopt},
        {"2026-05-04 10:60:00.000", std::nullopt},
        {"2026-05-04 10:11:1x.000", std::nullopt},
        {"", std::nullopt},
    };
    // Expected values are offsets from the start of that UTC day.
    const qint64 dayStart = utc(2026, 5, 4, 0).toMSecsSinceEpoch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = stored::dateFromText(QString::fromLatin1(c.text));
        ASSERT_EQ(decoded.has_value(), c.msOfDay.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->toMSecsSinceEpoch() - dayStart, *c.msOfDay);
        }
    }
}

TEST(StoredDate, TruncationGivesTheSameInstantInUtc) {
    const QDateTime berlin(QDate(2026, 7, 1), QTime(10, 0, 0, 7), QTimeZone("Europe/Berlin"));
    // Truncation keeps the instant, including its 7 ms, and changes the time spec to UTC.
    const QDateTime truncated = stored::truncatedToMilliseconds(berlin);
    EXPECT_EQ(truncated.timeSpec(), Qt::UTC);
    EXPECT_EQ(truncated.toMSecsSinceEpoch(), berlin.toMSecsSinceEpoch());
    // What goes in and comes back out of the text form is equal to the truncated value.
    const QDateTime now = stored::truncatedToMilliseconds(QDateTime::currentDateTimeUtc());
    // Truncating first makes the round trip exact, since the text form holds nothing finer than a
    // millisecond.
    EXPECT_EQ(*stored::dateFromText(stored::dateText(now)), now);
    EXPECT_FALSE(stored::truncatedToMilliseconds(QDateTime()).isValid());
}

// ---- Hours and days -------------------------------------------------------

TEST(StoredCalendar, HourStartAcrossTheSpringGapInNewYork) {
    // 2026-03-08: 02:00 EST jumps to 03:00 EDT (07:00 UTC).
    struct Case {
        QDateTime date;
        QDateTime hour;
    };
    // 01:59:59.999 EST and 03:00 EDT are one millisecond apart but lie in different local hours;
    // no local 02:00 hour exists that day, so 07:30 UTC, which is 03:30 EDT, starts at 07:00 UTC.
    const Case cases[] = {
        {utc(2026, 3, 8, 6, 59, 59, 999), utc(2026, 3, 8, 6)},  // 01:59:59.999 EST
        {utc(2026, 3, 8, 7), utc(2026, 3, 8, 7)},               // 03:00 EDT
        {utc(2026, 3, 8, 7, 30), utc(2026, 3, 8, 7)},           // 03:30 EDT
        {utc(2026, 3, 8, 5, 0, 0, 1), utc(2026, 3, 8, 5)},      // 00:00:00.001 EST
        {utc(2026, 3, 8, 4, 59, 59), utc(2026, 3, 8, 4)},       // 23:59:59 EST the day before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(stored::hourStart(c.date, newYork), c.hour);
    }
}

TEST(StoredCalendar, BothOccurrencesOfTheRepeatedHourGiveTheEarlierStart) {
    // 2026-11-01: 02:00 EDT goes back to 01:00 EST (06:00 UTC); 01:xx happens twice.
    const QDateTime firstStart = utc(2026, 11, 1, 5);  // 01:00 EDT
    // The repeated 01:xx hour spans 05:00 to 07:00 UTC, and both of its occurrences map to the
    // start of the first one, 05:00 UTC, so this local hour lasts two real hours.
    EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 5, 30), newYork), firstStart);   // 01:30 EDT
    EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 6), newYork), firstStart);       // 01:00 EST
    EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 6, 59, 59, 999), newYork), firstStart);  // 01:59 EST
    EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 7, 10), newYork), utc(2026, 11, 1, 7));  // 02:10 EST
    EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 4, 59), newYork), utc(2026, 11, 1, 4));  // 00:59 EDT
    // An ambiguous wall time takes its first occurrence, in EDT: 01:15 EDT is 05:15 UTC.
    EXPECT_EQ(stored::instantOfLocalTime(QDate(2026, 11, 1), QTime(1, 15), newYork), utc(2026, 11, 1, 5, 15));
    // A skipped wall time moves forward by the gap.
    EXPECT_EQ(stored::instantOfLocalTime(QDate(2026, 3, 8), QTime(2, 30), newYork), utc(2026, 3, 8, 7, 30));
}

TEST(StoredCalendar, DayStartsAndLengthsOnClockChangeDays) {
    struct Case {
        QDateTime date;
        QDateTime dayStart;
        QDateTime nextDayStart;
        QDate day;
    };
    // March 8 runs from 05:00 UTC, midnight EST, to 04:00 UTC the next day, midnight EDT, so it
    // has 23 hours. November 1 runs from 04:00 UTC to 05:00 UTC the next day, so it has 25 hours.
    // startOfDay is checked from both an instant and a date.
    const Case cases[] = {
        // Spring: a 23-hour day.
        {utc(2026, 3, 8, 12), utc(2026, 3, 8, 5), utc(2026, 3, 9, 4), QDate(2026, 3, 8)},
        {utc(2026, 3, 8, 5), utc(2026, 3, 8, 5), utc(2026, 3, 9, 4), QDate(2026, 3, 8)},
        {utc(2026, 3, 9, 3, 59, 59, 999), utc(2026, 3, 8, 5), utc(2026, 3, 9, 4), QDate(2026, 3, 8)},
        // Autumn: a 25-hour day, also from inside the repeated hour.
        {utc(2026, 11, 1, 6, 30), utc(2026, 11, 1, 4), utc(2026, 11, 2, 5), QDate(2026, 11, 1)},
        {utc(2026, 11, 2, 4, 59), utc(2026, 11, 1, 4), utc(2026, 11, 2, 5), QDate(2026, 11, 1)},
        // Just before midnight the day before.
        {utc(2026, 11, 1, 3, 59), utc(2026, 10, 31, 4), utc(2026, 11, 1, 4), QDate(2026, 10, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(stored::localDate(c.date, newYork), c.day);
        EXPECT_EQ(stored::startOfDay(c.date, newYork), c.dayStart);
        EXPECT_EQ(stored::startOfDay(c.day, newYork), c.dayStart);
        EXPECT_EQ(stored::startOfNextDay(c.date, newYork), c.nextDayStart);
    }
}

TEST(StoredCalendar, DayStartWhenMidnightIsSkipped) {
    // Sao Paulo, 2018-11-04: clocks went from 00:00 to 01:00 (-03 to -02).
    const QTimeZone saoPaulo("America/Sao_Paulo");
    ASSERT_TRUE(saoPaulo.isValid());
    // With no local midnight, the day starts at its first existing instant, 01:00 at -02, which is
    // 03:00 UTC.
    EXPECT_EQ(stored::startOfDay(QDate(2018, 11, 4), saoPaulo), utc(2018, 11, 4, 3));
    EXPECT_EQ(stored::startOfNextDay(utc(2018, 11, 3, 12), saoPaulo), utc(2018, 11, 4, 3));
    EXPECT_EQ(stored::localDate(utc(2018, 11, 4, 3), saoPaulo), QDate(2018, 11, 4));
}

TEST(StoredCalendar, HalfHourZoneKeepsWholeClockHours) {
    const QTimeZone kolkata("Asia/Kolkata");  // +05:30
    // Local hours start at half past in UTC: 00:45 UTC is 06:15 local, whose hour began at 00:30
    // UTC; 00:15 UTC is 05:45 local, whose hour began at 23:30 UTC the day before.
    EXPECT_EQ(stored::hourStart(utc(2026, 1, 1, 0, 45), kolkata), utc(2026, 1, 1, 0, 30));
    EXPECT_EQ(stored::hourStart(utc(2026, 1, 1, 0, 15), kolkata), utc(2025, 12, 31, 23, 30));
    // Local midnight of January 1 at +05:30 is 18:30 UTC on December 31.
    EXPECT_EQ(stored::startOfDay(utc(2026, 1, 1, 0, 15), kolkata), utc(2025, 12, 31, 18, 30));
}

// Runs under TZ=UTC and again under TZ=America/New_York; sets the zone itself
// so that both runs check the daylight-saving case, and checks that a change
// of TZ applies from the next call on.
TEST(StoredCalendar, SystemZoneIsReadAtEachCallNewYork) {
    {
        ScopedTimeZone zone("America/New_York");
        // Calls without a zone use the process zone, read again at each call, as the switch to
        // Kolkata below shows.
        EXPECT_EQ(stored::currentTimeZone().id(), QByteArray("America/New_York"));
        // 06:30 UTC is 01:30 EST in the repeated hour, so its hour starts at 05:00 UTC, as in the
        // explicit-zone tests.
        EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 6, 30)), utc(2026, 11, 1, 5));
        EXPECT_EQ(stored::startOfDay(utc(2026, 3, 8, 12)), utc(2026, 3, 8, 5));
        EXPECT_EQ(stored::startOfNextDay(utc(2026, 3, 8, 12)), utc(2026, 3, 9, 4));
        // 04:00 UTC on March 8 is 23:00 EST on March 7.
        EXPECT_EQ(stored::localDate(utc(2026, 3, 8, 4)), QDate(2026, 3, 7));
    }
    {
        ScopedTimeZone zone("Asia/Kolkata");
        // 06:45 UTC is 12:15 at +05:30, so its hour began at 06:30 UTC.
        EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 6, 45)), utc(2026, 11, 1, 6, 30));
        // Midnight of March 8 in Kolkata is 18:30 UTC on March 7.
        EXPECT_EQ(stored::startOfDay(utc(2026, 3, 8, 12)), utc(2026, 3, 7, 18, 30));
    }
}

TEST(StoredCalendar, FollowsTheProcessZoneNewYork) {
    // Whatever zone the run gives: hour starts are whole local hours and the
    // day runs from one start of day to the next.
    const QTimeZone zone = stored::currentTimeZone();
    ASSERT_TRUE(zone.isValid());
    // Instants on both sides of each New York change, plus an ordinary summer time.
    for (const QDateTime& date : {utc(2026, 3, 8, 6, 30), utc(2026, 3, 8, 7, 30), utc(2026, 11, 1, 5, 30),
                                  utc(2026, 11, 1, 6, 30), utc(2026, 6, 15, 12, 34, 56, 789)}) {
        SCOPED_TRACE(date.toString(Qt::ISODateWithMs).toStdString());
        const QDateTime hour = stored::hourStart(date);
        EXPECT_LE(hour, date);
        EXPECT_EQ(hour.toTimeZone(zone).time().minute(), 0);
        EXPECT_EQ(hour.toTimeZone(zone).time().second(), 0);
        // The hour start keeps the local hour number; inside the repeated hour this still holds,
        // since both occurrences read 01.
        EXPECT_EQ(hour.toTimeZone(zone).time().hour(), date.toTimeZone(zone).time().hour());
        const QDateTime dayStart = stored::startOfDay(date);
        EXPECT_LE(dayStart, date);
        EXPECT_GT(stored::startOfNextDay(date), date);
        EXPECT_EQ(dayStart.toTimeZone(zone).date(), date.toTimeZone(zone).date());
    }
    // Only under New York can the exact results be asserted: the repeated hour has a single start
    // and March 8 lasts 23 hours.
    if (zone.id() == "America/New_York") {
        EXPECT_EQ(stored::hourStart(utc(2026, 11, 1, 6, 30)), stored::hourStart(utc(2026, 11, 1, 5, 30)));
        EXPECT_EQ(stored::startOfDay(utc(2026, 3, 8, 12)).secsTo(stored::startOfNextDay(utc(2026, 3, 8, 12))),
                  23 * 3600);
    }
}
