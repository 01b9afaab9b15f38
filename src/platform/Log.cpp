/*
 * Renders values for log lines without exposing them: privateValue ignores its argument, and
 * maskHash digests the value with a random 16-byte salt drawn once per process, so equal values
 * match only within one run.
 */
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace alignetta::logging {

QString privateValue(const QString&) { return QStringLiteral("<private>"); }

QString maskHash(const QString& value) {
    static const QByteArray salt = [] {
        QByteArray bytes(16, '\0');
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return bytes;
    }();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(value.toUtf8());
    const QByteArray digest = hash.result().toBase64().left(12);
    return QStringLiteral("<mask.hash: '%1'>").arg(QString::fromLatin1(digest));
}

}  // namespace alignetta::logging
