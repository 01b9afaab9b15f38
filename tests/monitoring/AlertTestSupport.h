#pragma once

#include "RecordingPanelFactory.h"
#include "RecordingStore.h"
#include "monitoring/AlertService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace alignetta::test {

// An alert service on a manual clock that is also its main queue, a recording
// store and recording panels. Times are seconds after the fixture's start.
struct AlertFixture : ::testing::Test {
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    std::shared_ptr<RecordingPanelFactory> panels = std::make_shared<RecordingPanelFactory>(clock);
    UserSettings settings;
    QDateTime start = clock->now();
    QUuid sessionId = QUuid::createUuid();
    std::unique_ptr<AlertService> alerts;

    AlertFixture() {
        alerts = std::make_unique<AlertService>(store, AlertService::Dependencies{clock, clock, panels});
        alerts->setCurrentSessionId(sessionId);
    }

    ~AlertFixture() override { alerts.reset(); }

    static PostureSample sample(int strain, double confidence = 0.9, double neckLoad = 12.5) {
        PostureSample s;
        s.id = QUuid::createUuid();
        s.postureStrain = strain;
        s.estimatedNeckLoadLbs = neckLoad;
        s.landmarkConfidence = confidence;
        return s;
    }

    QDateTime time(double seconds) const { return start.addMSecs(std::llround(seconds * 1000)); }
    double elapsed() const { return static_cast<double>(start.msecsTo(clock->now())) / 1000.0; }

    // Moves the clock to `seconds` after the start, running the timers and
    // posted work that fall due on the way.
    void advanceTo(double seconds) {
        const qint64 target = std::llround(seconds * 1000);
        const qint64 now = start.msecsTo(clock->now());
        clock->advance(std::chrono::milliseconds(std::max<qint64>(0, target - now)));
    }

    // Evaluates one sample at `seconds` and lets the main queue run what it
    // posted.
    void at(double seconds, int strain, double confidence = 0.9) {
        advanceTo(seconds);
        alerts->evaluate(sample(strain, confidence), settings);
        clock->runDue();
    }

    // One sample every `step` seconds from `from` to `to`, both included.
    void every(double step, double from, double to, int strain, double confidence = 0.9) {
        for (double t = from; t <= to + 1e-9; t += step) at(t, strain, confidence);
    }

    // Waits for the store writes and runs their main-queue callbacks.
    void settleWrites() {
        ASSERT_TRUE(alerts->drainEventWrites(std::chrono::seconds(10)));
        clock->runDue();
    }
};

}  // namespace alignetta::test
