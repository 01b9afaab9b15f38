/*
 * Opens and migrates the local database at construction and exposes it through database(), which
 * throws when that failed, along with helpers that read identity from the user defaults. Opening
 * comes before sign-in adoption and the start of the sample buffer, since both need the queue. A
 * failure while opening is only logged and leaves dbQueue_ empty for the rest of the store's life.
 */
#include "storage/StorageService.h"

#include "platform/DatabaseError.h"
#include "platform/Log.h"
#include "platform/Migrator.h"
#include "platform/Paths.h"
#include "platform/StoredForms.h"
#include "platform/UserDefaults.h"
#include "storage/HourlyAggregateRebuild.h"
#include "storage/Migrations.h"
#include "storage/StoreIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcStorage, "Storage")

StorageService::StorageService(std::optional<QString> databasePath)
    : StorageService(std::move(databasePath), UserDefaults::standard()) {}

StorageService::StorageService(std::optional<QString> databasePath, UserDefaults& defaults) : defaults_(&defaults) {
    const bool defaultLocation = !databasePath.has_value();
    dbPath_ = defaultLocation ? defaultDatabasePath() : *databasePath;
    open(defaultLocation);

    // A saved sign-in decides the scope from launch on, even over a stored
    // "local:" scope, and the device's signed-out history moves into it.
    if (const auto user = signedInUserID()) {
        defaults_->setString(QLatin1String(storeidentity::currentHistoryScopeIDKey), *user);
        // Adoption can throw, for example when there is no database; launch goes on without it.
        try {
            adoptLocalHistory(*user, deviceID());
        } catch (const std::exception& error) {
            qCDebug(lcStorage) << "local history not adopted at launch:" << error.what();
        }
    }
    startSampleBuffer();
}

// The buffer is released first so that full batches already queued are written while dbQueue_
// still exists.
StorageService::~StorageService() { sampleBuffer_.reset(); }

QString StorageService::defaultDatabasePath() {
    return QDir(paths::applicationSupportDirectory()).filePath(QStringLiteral("posture.db"));
}

void StorageService::open(bool defaultLocation) {
    Migrator migrator;
    // Migrations are registered before the queue is built because the admit check in the queue's
    // constructor uses the migrator.
    migrations::registerAll(migrator, migrations::Environment::system(deviceID()));
    std::unique_ptr<DatabaseQueue> queue;
    try {
        // A file that is not ours, or one a newer version wrote, is refused
        // before anything (even the journal mode) changes in it.
        queue = std::make_unique<DatabaseQueue>(dbPath_, [&migrator](Database& db) { migrator.admit(db); });
    } catch (const std::exception& error) {
        qCWarning(lcStorage) << "cannot open the database; running without stored history:" << error.what();
    }
    // dbQueue_ is set only after both the migration and prepareHistoryTables succeed; otherwise
    // the local queue is discarded and the store runs without a database.
    if (queue) {
        try {
            migrator.migrate(*queue);
            prepareHistoryTables(*queue);
            dbQueue_ = std::move(queue);
        } catch (const std::exception& error) {
            qCWarning(lcStorage) << "cannot migrate the database; running without stored history:" << error.what();
        }
    }
    // The backup flag is set only for the default location and only when the file exists, so a
    // path given by tests is left untouched.
    if (defaultLocation && QFileInfo::exists(dbPath_) && !paths::setExcludedFromBackup(dbPath_))
        qCDebug(lcStorage) << "the file system keeps no backup flag for the database";
}

DatabaseQueue& StorageService::database() const {
    if (!dbQueue_) throw StorageError::databaseUnavailable();
    return *dbQueue_;
}

QString StorageService::deviceID() const { return storeidentity::deviceID(*defaults_); }

std::optional<QString> StorageService::signedInUserID() const { return storeidentity::signedInUserID(*defaults_); }

QString StorageService::currentHistoryScopeID() const { return storeidentity::currentHistoryScopeID(*defaults_); }

QDateTime StorageService::hourStart(const QDateTime& date) { return stored::hourStart(date); }

std::set<QDateTime> StorageService::affectedHourStarts(const std::vector<PostureSample>& samples) {
    return hourly::affectedHourStarts(samples);
}

}  // namespace alignetta
