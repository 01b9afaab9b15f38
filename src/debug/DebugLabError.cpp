/*
 * Builds debug-lab errors that carry a domain, a numeric code and a description, and maps the five
 * image codes to fixed descriptions in the service domain.
 */
#include "debug/DebugLabError.h"

namespace alignetta {

// The description is converted once into what_, so what() returns a pointer that stays valid as
// long as the error exists.
DebugLabError::DebugLabError(QString domain, int code, QString description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description)), what_(description_.toStdString()) {}

DebugLabError DebugLabError::image(ImageCode code) {
    QString description;
    switch (code) {
    case noBaseAddress:
        description = QStringLiteral("Cannot get pixel buffer base address");
        break;
    case cannotCreateImage:
        description = QStringLiteral("Cannot create CGImage from pixel buffer");
        break;
    case cannotCreateScaledContext:
        description = QStringLiteral("Cannot create scaled context");
        break;
    case cannotCreateScaledImage:
        description = QStringLiteral("Cannot create scaled image");
        break;
    case cannotEncodeJpeg:
        description = QStringLiteral("Cannot encode JPEG");
        break;
    }
    return {QLatin1String(serviceDomain), code, description};
}

}  // namespace alignetta
