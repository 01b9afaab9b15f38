/*
 * Gives each debug notification name one shared string, built on first use and then returned by
 * reference.
 */
#include "debug/DebugWindowContext.h"

namespace alignetta {

const QString& debugMetricsUpdatedNotification() {
    static const QString name = QStringLiteral("Alignetta.debugMetricsUpdated");
    return name;
}

const QString& debugLabAggregatesUpdatedNotification() {
    static const QString name = QStringLiteral("Alignetta.debugLabAggregatesUpdated");
    return name;
}

}  // namespace alignetta
