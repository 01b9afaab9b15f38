/*
 * Redirects TMPDIR to a per-test folder while alive, then puts back the previous value, or unsets
 * the variable if it had none before.
 */
#pragma once

#include "support/TemporaryDirectory.h"

#include <QByteArray>
#include <QtGlobal>

namespace alignetta::test {

// Points TMPDIR (and so QDir::tempPath()) at a fresh folder while alive.
class TemporaryFolderScope {
public:
    TemporaryFolderScope() : previous_(qgetenv("TMPDIR")), hadPrevious_(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", dir_.path().toLocal8Bit());
    }
    ~TemporaryFolderScope() {
        if (hadPrevious_) qputenv("TMPDIR", previous_);
        else qunsetenv("TMPDIR");
    }
    TemporaryFolderScope(const TemporaryFolderScope&) = delete;
    TemporaryFolderScope& operator=(const TemporaryFolderScope&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    // Declared first, so the folder exists before the constructor exports its path, and it is
    // removed only after the destructor restores TMPDIR.
    TemporaryDirectory dir_;
    QByteArray previous_;
    bool hadPrevious_;
};

}  // namespace alignetta::test
