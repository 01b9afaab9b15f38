#pragma once

#include "model/Enumerations.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace alignetta {

class Migrator;

// The schema of posture.db and its 34 migrations. Their identifiers are
// recorded in the file, so identifiers and registration order are part of
// the stored format; registration order is not the numeric order.
namespace migrations {

// What the migrations read from outside the database, each when it runs.
struct Environment {
    QString deviceID;  // read once by the store before registering
    std::function<QString()> timeZoneID;
    std::function<ReminderPresentationStyle()> defaultReminderPresentationStyle;
    std::function<QDateTime()> now;

    // The system's time zone, screens and clock.
    static Environment system(const QString& deviceID);
};

// The 34 identifiers in registration order.
const QStringList& identifiers();

void registerAll(Migrator& migrator, const Environment& environment);

}  // namespace migrations
}  // namespace alignetta
