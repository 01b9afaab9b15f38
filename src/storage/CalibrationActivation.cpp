/*
 * Makes one calibration baseline the active one inside a single write transaction. An unknown id
 * throws before any row changes. After that, every stored baseline's flag is set to whether its id
 * is the chosen one.
 */
#include "model/RecordPersistence.h"
#include "platform/DatabaseError.h"
#include "storage/StorageService.h"

namespace alignetta {

void StorageService::activateCalibrationBaseline(const QUuid& id) {
    database().write([&](Database& db) {
        std::optional<CalibrationBaseline> chosen = fetchOneRecord<CalibrationBaseline>(
            db, QStringLiteral("SELECT * FROM calibration_baselines WHERE id = ?"), {DatabaseValue(id)});
        if (!chosen) {
            throw DatabaseError::recordNotFound(QLatin1String(CalibrationBaseline::databaseTableName),
                                                id.toString(QUuid::WithoutBraces));
        }
        for (CalibrationBaseline baseline :
             fetchRecords<CalibrationBaseline>(db, QStringLiteral("SELECT * FROM calibration_baselines"))) {
            const bool active = baseline.id == id;
            // Rows already in the right state are skipped, so only the formerly active rows and
            // the chosen row are written.
            if (baseline.isActive == active) continue;
            baseline.isActive = active;
            updateRecord(db, baseline);
        }
    });
}

}  // namespace alignetta
