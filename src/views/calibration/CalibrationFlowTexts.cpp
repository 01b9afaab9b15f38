/*
 * Builds the calibration flow's user-facing strings and the capture screen's ring fraction and
 * countdown from flags, errors and elapsed and total seconds. Error kinds select fixed sentences,
 * except the pose model case, which passes the error's own description through. The time functions
 * turn zero, negative and non-finite inputs into 0 so the ring and label always get a usable
 * value.
 */
#include "views/calibration/CalibrationFlowTexts.h"

#include <algorithm>
#include <cmath>

namespace alignetta::CalibrationFlowTexts {

QString introTitle(bool pendingSessionStart) {
    return pendingSessionStart ? QStringLiteral("Initial Calibration") : QStringLiteral("Calibrate Your Posture");
}

const std::vector<std::pair<int, QString>>& instructions() {
    // "10 seconds" is the wording of the step, not the service's duration.
    static const std::vector<std::pair<int, QString>> steps = {
        {1, QStringLiteral("Find your ideal sitting stance")},
        {2, QStringLiteral("Look straight ahead at your screen")},
        {3, QStringLiteral("Keep your shoulders relaxed")},
        {4, QStringLiteral("Hold your pose for 10 seconds")},
    };
    return steps;
}

QString instructionNumber(int number) { return QString::number(number) + QLatin1Char('.'); }

QString startErrorText(const CalibrationError& error) {
    // Camera errors get a fixed sentence pointing to system settings; the pose model error stands
    // alone, and every other kind is prefixed.
    if (error.kind() == CalibrationError::Kind::cameraUnavailable) {
        return QStringLiteral("Camera is unavailable. Please allow access to the camera device in your system settings.");
    }
    if (error.kind() == CalibrationError::Kind::poseModelUnavailable) return error.description();
    return QStringLiteral("Could not start calibration: ") + error.description();
}

double progress(double elapsedSeconds, double totalSeconds) {
    // The negated comparison also rejects a NaN total: elapsed 3 of 10 gives 0.3, 12 of 10 is
    // clamped to 1, a total of 0 gives 0.
    if (!(totalSeconds > 0) || !std::isfinite(elapsedSeconds)) return 0;
    return std::clamp(elapsedSeconds / totalSeconds, 0.0, 1.0);
}

int remainingSeconds(double elapsedSeconds, double totalSeconds) {
    // Rounds up: total 10 with elapsed 2.4 gives ceil(7.6) = 8; elapsed 10 gives 0 and elapsed 12
    // gives -2, both returned as 0. NaN or infinite results also give 0, and the 1e6 cap keeps the
    // int conversion in range.
    const double remaining = std::ceil(totalSeconds - elapsedSeconds);
    if (!std::isfinite(remaining) || remaining < 1) return 0;
    return static_cast<int>(std::min(remaining, 1e6));
}

QString remainingText(double elapsedSeconds, double totalSeconds) {
    return QString::number(remainingSeconds(elapsedSeconds, totalSeconds)) + QLatin1Char('s');
}

QString failureMessage(const CalibrationFailure& failure) {
    const std::optional<CalibrationError>& error = failure.calibrationError();
    // Without a typed error only the failure's own description is shown, after the generic prefix.
    if (!error) return QStringLiteral("Calibration failed: ") + failure.description();
    switch (error->kind()) {
    case CalibrationError::Kind::sessionActive: return QStringLiteral("Stop your session before recalibrating.");
    case CalibrationError::Kind::cameraUnavailable:
        return QStringLiteral("Camera is unavailable. Please check permissions.");
    case CalibrationError::Kind::insufficientFrames:
        return QStringLiteral("Not enough frames captured. Hold still during calibration.");
    case CalibrationError::Kind::noLandmarksDetected:
        return QStringLiteral("No body landmarks detected. Make sure your face and shoulders are in frame.");
    case CalibrationError::Kind::poseModelUnavailable: return error->description();
    case CalibrationError::Kind::lowConfidence:
        // With weak landmark names the message lists them joined by ", "; without any it falls
        // back to the general sentence.
        if (error->weakLandmarkNames().isEmpty()) {
            return QStringLiteral("Calibration couldn\u2019t capture your face and shoulders clearly enough. "
                                  "Adjust your position or camera, then redo calibration.");
        }
        return QStringLiteral("Calibration couldn\u2019t clearly capture: ") +
               error->weakLandmarkNames().join(QStringLiteral(", ")) +
               QStringLiteral(". Adjust your position or camera, then redo calibration.");
    }
    return QStringLiteral("Calibration failed: ") + failure.description();
}

}  // namespace alignetta::CalibrationFlowTexts
