#pragma once

#include <QString>

#include <exception>
#include <string>

namespace alignetta {

// A value that could not be decoded from its stored or received form. The
// whole read that met it fails; nothing is substituted.
class DecodingError : public std::exception {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, QString key, QString detail);

    Kind kind() const { return kind_; }
    // The key (column or JSON key) at which decoding stopped.
    const QString& key() const { return key_; }
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    static DecodingError keyNotFound(const QString& key);
    static DecodingError valueNotFound(const QString& key);
    static DecodingError typeMismatch(const QString& key, const QString& expected);
    // A text that is no raw value of the named enumeration.
    static DecodingError invalidRawValue(const QString& key, const char* enumName, const QString& text);

private:
    Kind kind_;
    QString key_;
    QString detail_;
    std::string what_;
};

// Converts a raw text with the enumeration's constructor; a text that is no
// raw value throws a data-corrupted error naming the enumeration and the text.
template <typename Enum>
Enum decodeRawValue(const QString& key, const QString& text) {
    if (auto value = Enum::fromRawValue(text)) return *value;
    throw DecodingError::invalidRawValue(key, Enum::typeName(), text);
}

}  // namespace alignetta
