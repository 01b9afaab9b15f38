#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

// Strict readers of received JSON: a missing key, a null where a value is
// due, or a value of the wrong type throws a DecodingError naming the key.
// Nothing is substituted.
namespace alignetta::jsondecoding {

// The body as a JSON array (an empty array is fine).
QJsonArray array(const QByteArray& body);
// An array element that must be an object.
QJsonObject object(const QJsonValue& element);

// The value of a required key: present and not null.
QJsonValue required(const QJsonObject& object, const QString& key);
// The value of an optional key: absent when missing or null.
std::optional<QJsonValue> optional(const QJsonObject& object, const QString& key);

QString requiredString(const QJsonObject& object, const QString& key);
double requiredDouble(const QJsonObject& object, const QString& key);
// A whole number within 64 bits; a fraction is a type mismatch.
std::int64_t requiredInt64(const QJsonObject& object, const QString& key);

// Type checks of a value already taken from the object.
QString string(const QJsonValue& value, const QString& key);

}  // namespace alignetta::jsondecoding
