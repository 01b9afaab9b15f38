#pragma once

#include <QLoggingCategory>
#include <QString>

// Logging categories live under the subsystem "com.nimbleworx.Alignetta", one
// per component, e.g.
//   ALIGNETTA_LOGGING_CATEGORY(lcLaunch, "Launch")
//   qCInfo(lcLaunch) << "built" << logging::publicValue(name) << logging::privateValue(email);
// Values that may identify a person or hold a secret go through privateValue
// (never printed) or maskHash (a short stable digest, so that two log lines
// can be matched without revealing the value).
#define ALIGNETTA_LOGGING_SUBSYSTEM "com.nimbleworx.Alignetta"
#define ALIGNETTA_DECLARE_LOGGING_CATEGORY(name) Q_DECLARE_LOGGING_CATEGORY(name)
#define ALIGNETTA_LOGGING_CATEGORY(name, component) \
    Q_LOGGING_CATEGORY(name, ALIGNETTA_LOGGING_SUBSYSTEM "." component)

namespace alignetta::logging {

// Public values are printed as they are.
inline const QString& publicValue(const QString& value) { return value; }

// Always "<private>".
QString privateValue(const QString& value);

// "<mask.hash: 'XXXXXXXXXXXX'>": the first 12 base64 characters of the value's
// SHA-256, salted per process so that digests cannot be looked up offline.
QString maskHash(const QString& value);

}  // namespace alignetta::logging
