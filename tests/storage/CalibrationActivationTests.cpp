// Putting an earlier calibration back in force after a failed save.
#include "StoreFileFixture.h"

#include "model/RecordPersistence.h"
#include "platform/DatabaseError.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// Each call gets a fresh id but the same creation time, setup name and nose value, so two
// baselines differ only in id and active flag.
CalibrationBaseline baseline(bool active) {
    CalibrationBaseline b;
    b.id = QUuid::createUuid();
    b.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    b.setupName = "Default";
    b.isActive = active;
    b.noseYNormalized = 0.6;
    return b;
}

}  // namespace

TEST(CalibrationActivation, MakesTheGivenBaselineTheOnlyActiveOne) {
    StoreFileFixture fixture;
    auto store = fixture.open();
    const CalibrationBaseline earlier = baseline(false);
    const CalibrationBaseline current = baseline(true);
    store->saveCalibrationBaseline(earlier);
    store->saveCalibrationBaseline(current);

    // The earlier, inactive baseline is activated while another one is active; the table read
    // below must show exactly one active row.
    store->activateCalibrationBaseline(earlier.id);
    const auto active = store->activeCalibrationBaseline();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->id, earlier.id);
    EXPECT_DOUBLE_EQ(active->noseYNormalized, 0.6);
    const auto rows = fixture.inspect()->read([](Database& db) {
        return fetchRecords<CalibrationBaseline>(db, QStringLiteral("SELECT * FROM calibration_baselines"));
    });
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) EXPECT_EQ(row.isActive, row.id == earlier.id);

    // An unknown id changes nothing.
    try {
        store->activateCalibrationBaseline(QUuid::createUuid());
        ADD_FAILURE() << "no error";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::recordNotFound);
    }
    // The failed activation leaves the earlier baseline active.
    EXPECT_EQ(store->activeCalibrationBaseline()->id, earlier.id);

    // A service over a database file in a directory the fixture never created; activating a
    // baseline through it throws StorageError.
    StorageService unavailable(fixture.directory.filePath("missing/posture.db"), fixture.defaults);
    EXPECT_THROW(unavailable.activateCalibrationBaseline(earlier.id), StorageError);
}
