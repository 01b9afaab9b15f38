#pragma once

// The services a calibration and a monitoring session run on, real from the
// camera to the store: the camera on a photo, the calibration and session
// services with the prepared pose models, and a store on a temporary file.
// For the end-to-end tests of the calibration flow and the Live View page.
#include "monitoring/AlertService.h"
#include "monitoring/SessionFakes.h"
#include "monitoring/SessionService.h"
#include "platform/CameraDevice.h"
#include "platform/NotificationCenter.h"
#include "storage/SettingsService.h"
#include "storage/StoreFileFixture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace alignetta::testing {

// The astronaut photo of python3-imageio; empty when it is not installed.
inline std::string astronautPhoto() {
    const std::string photo = std::string(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png";
    return std::filesystem::exists(photo) ? photo : std::string();
}

struct RealServices {
    explicit RealServices(const std::string& photo) {
        store = files.open();
        settings = std::make_shared<SettingsService>(store);
        camera = CameraService::create({std::make_shared<LinuxCameraSystem>(QString::fromStdString(photo))});
        calibration = CalibrationService::create(camera, store);
        SessionService::Dependencies dependencies;
        dependencies.sleepMonitor = std::make_shared<test::FakeSleepMonitor>();
        dependencies.notificationCenter = &center;
        session = SessionService::create(camera, std::make_shared<PostureAnalysisService>(),
                                         std::make_shared<AlertService>(store), store, settings, calibration,
                                         std::make_shared<test::RecordingAnalytics>(std::make_shared<test::CallLog>()),
                                         dependencies);
        calibration->setIsSessionActive([weak = std::weak_ptr<SessionService>(session)] {
            auto service = weak.lock();
            return service && service->currentSession().has_value();
        });
    }

    test::StoreFileFixture files;
    NotificationCenter center;
    std::shared_ptr<StorageService> store;
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<CameraService> camera;
    std::shared_ptr<CalibrationService> calibration;
    std::shared_ptr<SessionService> session;
};

}  // namespace alignetta::testing
