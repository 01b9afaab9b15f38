/*
 * Builds the exception for a failed decode: the factories choose a kind and fill in key and
 * detail. The constructor renders description() once into what_, so what() can return a stable
 * pointer.
 */
#include "model/DecodingError.h"

namespace alignetta {

// what_ is declared after kind_, key_ and detail_, so description() sees them already set;
// reordering the members would break this.
DecodingError::DecodingError(Kind kind, QString key, QString detail)
    : kind_(kind), key_(std::move(key)), detail_(std::move(detail)), what_(description().toStdString()) {}

QString DecodingError::description() const {
    switch (kind_) {
    case Kind::keyNotFound:
        return QStringLiteral("Missing key \"%1\".").arg(key_);
    case Kind::valueNotFound:
        return QStringLiteral("Null value for key \"%1\".").arg(key_);
    case Kind::typeMismatch:
        // The two-argument arg fills %1 and %2 in one pass, so a key that contains "%2" is not
        // replaced again.
        return QStringLiteral("Wrong type for key \"%1\": expected %2.").arg(key_, detail_);
    case Kind::dataCorrupted:
        return QStringLiteral("Corrupted data for key \"%1\": %2.").arg(key_, detail_);
    }
    return {};
}

DecodingError DecodingError::keyNotFound(const QString& key) { return {Kind::keyNotFound, key, {}}; }
DecodingError DecodingError::valueNotFound(const QString& key) { return {Kind::valueNotFound, key, {}}; }
DecodingError DecodingError::typeMismatch(const QString& key, const QString& expected) {
    return {Kind::typeMismatch, key, expected};
}
DecodingError DecodingError::invalidRawValue(const QString& key, const char* enumName, const QString& text) {
    return {Kind::dataCorrupted, key,
            QStringLiteral("cannot initialize %1 from invalid raw value \"%2\"").arg(QLatin1String(enumName), text)};
}

}  // namespace alignetta
