#include "platform/TimeOrderedUuid.h"

#include <QByteArray>

#include <algorithm>

namespace alignetta {

QUuid timeOrderedUuid(const QDateTime& instant) {
    // A random (version 4) UUID supplies the random bits and the variant.
    QByteArray bytes = QUuid::createUuid().toRfc4122();
    const quint64 ms = quint64(std::max<qint64>(0, instant.toMSecsSinceEpoch())) & 0xFFFF'FFFF'FFFFull;
    for (int i = 0; i < 6; ++i) bytes[i] = char((ms >> (8 * (5 - i))) & 0xFF);
    bytes[6] = char((uchar(bytes[6]) & 0x0F) | 0x70);
    return QUuid::fromRfc4122(bytes);
}

}  // namespace alignetta
