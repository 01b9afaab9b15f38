#pragma once

#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <variant>

namespace alignetta {

// Why a calibration did not produce a usable baseline. The calibration views
// word each case for the user; description() is for logs.
class CalibrationError {
public:
    enum class Kind {
        lowConfidence,
        sessionActive,
        cameraUnavailable,
        insufficientFrames,
        noLandmarksDetected,
        poseModelUnavailable
    };

    static CalibrationError lowConfidence(double averageConfidence, QStringList weakLandmarkNames) {
        return CalibrationError(Kind::lowConfidence, averageConfidence, std::move(weakLandmarkNames));
    }
    static CalibrationError sessionActive() { return CalibrationError(Kind::sessionActive); }
    static CalibrationError cameraUnavailable() { return CalibrationError(Kind::cameraUnavailable); }
    static CalibrationError insufficientFrames() { return CalibrationError(Kind::insufficientFrames); }
    static CalibrationError noLandmarksDetected() { return CalibrationError(Kind::noLandmarksDetected); }
    // The pose model cannot be loaded, so no capture could ever see anyone.
    static CalibrationError poseModelUnavailable() { return CalibrationError(Kind::poseModelUnavailable); }

    Kind kind() const { return kind_; }
    // lowConfidence only: the baseline's average confidence and the landmarks
    // seen in too few frames.
    double averageConfidence() const { return averageConfidence_; }
    const QStringList& weakLandmarkNames() const { return weakLandmarkNames_; }

    QString description() const;

    bool operator==(const CalibrationError&) const = default;

private:
    explicit CalibrationError(Kind kind, double averageConfidence = 0, QStringList weak = {})
        : kind_(kind), averageConfidence_(averageConfidence), weakLandmarkNames_(std::move(weak)) {}

    Kind kind_;
    double averageConfidence_;
    QStringList weakLandmarkNames_;
};

// What a calibration failed with: one of its own errors, or the store's error
// (StorageError or DatabaseError) passed through.
class CalibrationFailure {
public:
    CalibrationFailure(CalibrationError error) : calibrationError_(std::move(error)) {}
    static CalibrationFailure storage(std::exception_ptr error);

    // Absent for store errors.
    const std::optional<CalibrationError>& calibrationError() const { return calibrationError_; }
    bool isStorageError() const { return storageError_ != nullptr; }
    // Rethrow to inspect the store's error.
    std::exception_ptr storageError() const { return storageError_; }
    QString description() const;

private:
    CalibrationFailure() = default;
    std::optional<CalibrationError> calibrationError_;
    std::exception_ptr storageError_;
    QString storageDescription_;
};

// A calibration started by the user, or the short automatic one during a session.
enum class CaptureMode { manual, automatic };

// A finished calibration.
struct CalibrationPair {
    CalibrationBaseline baseline;
    CalibrationMetricProfile profile;
};

// The calibration or what it failed with.
class CalibrationResult {
public:
    CalibrationResult(CalibrationPair pair) : value_(std::move(pair)) {}
    CalibrationResult(CalibrationFailure failure) : value_(std::move(failure)) {}
    CalibrationResult(CalibrationError error) : value_(CalibrationFailure(std::move(error))) {}

    bool isSuccess() const { return std::holds_alternative<CalibrationPair>(value_); }
    const CalibrationPair* value() const { return std::get_if<CalibrationPair>(&value_); }
    const CalibrationFailure* failure() const { return std::get_if<CalibrationFailure>(&value_); }
    // The calibration's own error, if it failed with one.
    std::optional<CalibrationError> calibrationError() const {
        return failure() ? failure()->calibrationError() : std::nullopt;
    }

private:
    std::variant<CalibrationPair, CalibrationFailure> value_;
};

}  // namespace alignetta
