/*
 * Tests timeOrderedUuid. The first six bytes hold the instant's milliseconds since the epoch, and
 * the version and variant fields are set. Ids for later instants compare greater byte by byte, and
 * repeated calls for one instant give distinct ids.
 */
#include "platform/TimeOrderedUuid.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace alignetta;

TEST(TimeOrderedUuid, CarriesTheInstantVersionAndVariant) {
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(0x0123'4567'89ABll, Qt::UTC);
    const QByteArray bytes = timeOrderedUuid(instant).toRfc4122();
    EXPECT_EQ(bytes.left(6).toHex(), QByteArray("0123456789ab"));
    // The high nibble of byte 6 is the UUID version field; the top two bits of byte 8 are the
    // variant field.
    EXPECT_EQ(uchar(bytes[6]) >> 4, 7);
    EXPECT_EQ(uchar(bytes[8]) >> 6, 0b10);
}

TEST(TimeOrderedUuid, LaterInstantsSortAfterEarlierOnesAndNoneRepeat) {
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000ll, Qt::UTC);
    QSet<QUuid> seen;
    QByteArray previous;
    for (int i = 0; i < 1000; ++i) {
        const QUuid id = timeOrderedUuid(start.addMSecs(i));
        const QByteArray bytes = id.toRfc4122();
        // QByteArray compares bytes in order; previous starts empty, so the first id always
        // passes.
        EXPECT_LT(previous, bytes);
        previous = bytes;
        seen.insert(id);
        // A second id for the same millisecond must differ from the first, hence 2000 distinct
        // ids.
        seen.insert(timeOrderedUuid(start.addMSecs(i)));
    }
    EXPECT_EQ(seen.size(), 2000);
}
