#pragma once

#include <QDateTime>
#include <QUuid>

namespace alignetta {

// A version 7 UUID (RFC 9562): the instant's Unix milliseconds in the first
// 48 bits, random bits after. Records written in time order with such keys
// land on the last pages of their key index, instead of on a random page
// per row as with fully random identifiers.
QUuid timeOrderedUuid(const QDateTime& instant);

}  // namespace alignetta
