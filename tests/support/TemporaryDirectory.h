#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QString>

namespace alignetta::test {

// A fresh folder for one test, removed with everything in it afterwards.
class TemporaryDirectory {
public:
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

}  // namespace alignetta::test
