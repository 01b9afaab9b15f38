#pragma once

#include "engine/CalibrationTypes.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace alignetta {

// Every text of the calibration flow, and the capture screen's ring and
// countdown arithmetic. Plain functions, no widgets.
namespace CalibrationFlowTexts {

// Introduction.
QString introTitle(bool pendingSessionStart);
// The four numbered steps, in order.
const std::vector<std::pair<int, QString>>& instructions();
QString instructionNumber(int number);  // "1."
inline const QString pendingSessionNote =
    QStringLiteral("Your first monitoring session will begin automatically after this calibration finishes.");
inline const QString startButton = QStringLiteral("Start Calibration");
// The introduction's error line for a start that failed.
QString startErrorText(const CalibrationError& error);

// Capture.
inline const QString captureTitle = QStringLiteral("Calibrating...");
inline const QString cancelButton = QStringLiteral("Cancel");
// elapsed / total limited to 0...1; 0 for a total of 0 or less.
double progress(double elapsedSeconds, double totalSeconds);
// The remaining whole seconds, rounded up, never below 0.
int remainingSeconds(double elapsedSeconds, double totalSeconds);
QString remainingText(double elapsedSeconds, double totalSeconds);  // "7s"

// Success.
inline const QString successTitle = QStringLiteral("Calibration Complete");
inline const QString successMessage = QStringLiteral(
    "Your posture baseline has been saved. Alignetta will now monitor against this reference.");
inline const QString doneButton = QStringLiteral("Done");

// Failure.
inline const QString failureTitle = QStringLiteral("Calibration Failed");
inline const QString tryAgainButton = QStringLiteral("Try Again");
QString failureMessage(const CalibrationFailure& failure);

}  // namespace CalibrationFlowTexts
}  // namespace alignetta
