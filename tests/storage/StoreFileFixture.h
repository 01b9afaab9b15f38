#pragma once

#include "platform/Database.h"
#include "platform/UserDefaults.h"
#include "storage/StorageService.h"
#include "storage/StoreIdentity.h"
#include "support/TemporaryDirectory.h"

#include <QStringList>

#include <memory>

namespace alignetta::test {

// A database file and user defaults of its own in a fresh folder, with a
// known device identifier.
struct StoreFileFixture {
    TemporaryDirectory directory;
    UserDefaults defaults{directory.filePath(QStringLiteral("defaults.conf"))};
    QString databasePath = directory.filePath(QStringLiteral("posture.db"));

    explicit StoreFileFixture(const QString& deviceID = QStringLiteral("device-1")) {
        defaults.setString(QLatin1String(storeidentity::deviceIDKey), deviceID);
    }

    std::unique_ptr<StorageService> open() { return std::make_unique<StorageService>(databasePath, defaults); }

    // A second connection on the file, for looking at what the store wrote.
    std::unique_ptr<DatabaseQueue> inspect() const { return std::make_unique<DatabaseQueue>(databasePath); }
};

// "name TYPE PK" or "name TYPE NN =default", one per column in table order.
inline QStringList describeColumns(Database& db, const QString& table) {
    QStringList described;
    for (const ColumnInfo& column : db.columns(table)) {
        QString text = column.name + u' ' + column.declaredType;
        if (column.primaryKeyPosition > 0) text += QStringLiteral(" PK");
        if (column.notNull) text += QStringLiteral(" NN");
        if (column.defaultValue) text += QStringLiteral(" =") + *column.defaultValue;
        described.append(text);
    }
    return described;
}

}  // namespace alignetta::test
