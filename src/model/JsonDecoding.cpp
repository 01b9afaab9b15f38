/*
 * Strict JSON readers: the body is parsed into an array, each element must be an object, and
 * values are taken by key with type checks. Every failure throws a DecodingError carrying the key,
 * which is empty for whole-document errors. required and optional differ only in how a missing or
 * null key is treated.
 */
#include "model/JsonDecoding.h"

#include "model/DecodingError.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace alignetta::jsondecoding {

QJsonArray array(const QByteArray& body) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A parse error is reported as corrupted data with the parser's own message, before any check
    // of the document's shape.
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                            QStringLiteral("The given data was not valid JSON (%1)").arg(error.errorString()));
    }
    if (!document.isArray()) throw DecodingError::typeMismatch(QString(), QStringLiteral("Array"));
    return document.array();
}

QJsonObject object(const QJsonValue& element) {
    if (!element.isObject()) throw DecodingError::typeMismatch(QString(), QStringLiteral("Dictionary"));
    return element.toObject();
}

QJsonValue required(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    if (it == object.constEnd()) throw DecodingError::keyNotFound(key);
    // A key that is present but holds JSON null is told apart from a missing key: valueNotFound
    // versus keyNotFound.
    if (it->isNull()) throw DecodingError::valueNotFound(key);
    return *it;
}

std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key) {
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull()) return std::nullopt;
    return *it;
}

QString string(const QJsonValue& value, const QString& key) {
    if (!value.isString()) throw DecodingError::typeMismatch(key, QStringLiteral("String"));
    return value.toString();
}

QString requiredString(const QJsonObject& object, const QString& key) { return string(required(object, key), key); }

double requiredDouble(const QJsonObject& object, const QString& key) {
    const QJsonValue value = required(object, key);
    if (!value.isDouble()) throw DecodingError::typeMismatch(key, QStringLiteral("Double"));
    return value.toDouble();
}

std::int64_t requiredInt64(const QJsonObject& object, const QString& key) {
    const QJsonValue value = required(object, key);
    if (!value.isDouble()) throw DecodingError::typeMismatch(key, QStringLiteral("Int64"));
    // toInteger gives the default unless the value is a whole number that fits.
    const qint64 low = value.toInteger(0);
    if (low != value.toInteger(1)) throw DecodingError::typeMismatch(key, QStringLiteral("Int64"));
    return low;
}

}  // namespace alignetta::jsondecoding
