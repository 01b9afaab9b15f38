/*
 * Wires fakes and real services into one DebugWindowController for the debug window tests.
 * ProfileCalibration answers only a settable metric profile and a state subject, and does nothing
 * for every other call. SettingsRowStore keeps one settings row and counts successful saves, and
 * the real SettingsService sits on top of it. The real DebugLabService writes inside a temporary
 * folder. Members are built in declaration order, so the controller, declared last, gets services
 * that already exist. The static helpers build a profile, a patterned frame and a metrics snapshot
 * whose delta is measured against that profile's average.
 */
#pragma once

#include "debug/DebugLabService.h"
#include "debug/DebugWindowController.h"
#include "engine/CalibrationService.h"
#include "monitoring/RecordingStore.h"
#include "storage/SettingsService.h"
#include "support/FakeSessionService.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <memory>

namespace alignetta::test {

// A calibration service that only answers the active metric profile.
class ProfileCalibration final : public CalibrationServiceProtocol {
public:
    // No value means there is no active profile. Tests assign it to switch the calibration scope
    // between cases.
    std::optional<CalibrationMetricProfile> profile;

    CalibrationState state() const override { return states.value(); }
    Publisher<CalibrationState> statePublisher() const override { return states; }
    std::optional<CalibrationMetricProfile> activeMetricProfile() const override { return profile; }
    DetectionBackend detectionBackend() const override { return DetectionBackend::best; }
    void setDetectionBackend(DetectionBackend) override {}
    bool isAutoRecalibrating() const override { return false; }
    std::optional<CalibrationError> startCalibration() override { return std::nullopt; }
    bool startAutoRecalibration(AutoRecalibrationCompletion) override { return false; }
    CalibrationResult saveCalibration() override { return CalibrationError::insufficientFrames(); }
    void cancelCalibration() override {}
    void resetCalibration() override {}

    // Both state() and statePublisher() are served from this subject, which starts idle, so
    // anything sent into it reaches both.
    CurrentValueSubject<CalibrationState> states{CalibrationState::idle()};
};

// A store holding one settings row; with `failWrites`, saving it throws.
class SettingsRowStore final : public RecordingStore {
public:
    UserSettings stored = UserSettings::makeDefault(UserSettings::singletonID());
    // Counts only writes that got through, because the throw below comes before the increment.
    int saves = 0;
    UserSettings loadSettings() override { return stored; }
    void saveSettings(const UserSettings& settings) override {
        // When failWrites is set, neither the counter nor the stored row changes.
        if (failWrites) throw StorageError::databaseUnavailable();
        ++saves;
        stored = settings;
    }
};

// The debug tooling over fakes: a scripted session, a calibration with a
// settable profile, a real settings service and a real lab in a temporary
// folder, and a notification centre of its own.
struct DebugWindowFixture {
    // Declared first so the folder exists before lab builds its path inside it, and destroyed
    // after everything that uses it.
    TemporaryDirectory directory;
    std::shared_ptr<FakeSessionService> session = std::make_shared<FakeSessionService>();
    std::shared_ptr<ProfileCalibration> calibration = std::make_shared<ProfileCalibration>();
    std::shared_ptr<SettingsRowStore> store = std::make_shared<SettingsRowStore>();
    // Shares the store with the fixture, so tests can read store->saves and the stored row after
    // writing through settings.
    std::shared_ptr<SettingsService> settings = std::make_shared<SettingsService>(store);
    std::shared_ptr<DebugLabService> lab =
        std::make_shared<DebugLabService>(directory.filePath(QStringLiteral("labelling_data")));
    // A centre per fixture, so posts from one test never reach another test's observers.
    NotificationCenter center;
    // The empty braces pass no window hooks. One test builds a hooked controller of its own.
    DebugWindowController controller{session, calibration, settings, lab, {}, &center};

    // Runs the event loop three times, a fixed count rather than until the queue is empty, so
    // deliveries that queue further events get a few turns to land.
    static void drainMainQueue() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    static CalibrationMetricProfile profile(const QUuid& calibrationId) {
        CalibrationMetricProfile p;
        p.id = QUuid::createUuid();
        p.calibrationId = calibrationId;
        p.capturedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 15), Qt::UTC);
        // The average 0.412 is also the baseline that metrics() subtracts. The min and max bracket
        // it.
        p.verticalCompressionAvg = 0.412;
        p.verticalCompressionStdDev = 0.018;
        p.verticalCompressionMin = 0.38;
        p.verticalCompressionMax = 0.447;
        p.verticalCompressionAvailable = true;
        return p;
    }

    // Each pixel takes four bytes: x and y, each truncated to 8 bits (x = 300 stores 44), then 128
    // and 255. The pattern repeats every 256 columns or rows.
    static PixelBuffer frame(int width = 640, int height = 480) {
        PixelBuffer buffer = PixelBuffer::create(width, height);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = buffer.row(y);
            for (int x = 0; x < width; ++x) {
                row[4 * x] = std::uint8_t(x);
                row[4 * x + 1] = std::uint8_t(y);
                row[4 * x + 2] = 128;
                row[4 * x + 3] = 255;
            }
        }
        return buffer;
    }

    static DebugMetricSnapshot metrics(double verticalCompression = 0.43) {
        DebugMetricSnapshot m;
        m.timestamp = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);
        m.frameConfidence = 0.8;
        m.verticalCompression = verticalCompression;
        // Measured against the profile average 0.412, so the default 0.43 gives a delta of about
        // 0.018.
        m.verticalCompressionDelta = verticalCompression - 0.412;
        m.shoulderSlope = 0.01;
        m.noseToCentroidX = 0.02;
        m.noseToCentroidY = 0.3;
        return m;
    }
};

// Keeps a rendered picture when ALIGNETTA_RENDER_DIR is set.
inline void keepRender(const QImage& image, const QString& name) {
    // When the variable is unset or empty, nothing is written. Otherwise the image goes to
    // `<name>.png` in that folder.
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace alignetta::test
