#pragma once

#include <QString>

#include <exception>
#include <string>

namespace alignetta {

// A failure of the debug lab: a domain, an integer code and a user-facing
// description. The lab's own image failures use the domain "DebugLabService"
// and codes 1 to 5; file failures the domain "File"; a record that cannot be
// encoded the domain "JSONEncoding", one that cannot be read the domain
// "JSONDecoding".
class DebugLabError : public std::exception {
public:
    static constexpr const char* serviceDomain = "DebugLabService";
    static constexpr const char* fileDomain = "File";
    static constexpr const char* encodingDomain = "JSONEncoding";
    static constexpr const char* decodingDomain = "JSONDecoding";

    enum ImageCode {
        noBaseAddress = 1,
        cannotCreateImage = 2,
        cannotCreateScaledContext = 3,
        cannotCreateScaledImage = 4,
        cannotEncodeJpeg = 5,
    };

    DebugLabError(QString domain, int code, QString description);

    // One of the five image failures with its fixed description.
    static DebugLabError image(ImageCode code);

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString domain_;
    int code_;
    QString description_;
    std::string what_;
};

}  // namespace alignetta
