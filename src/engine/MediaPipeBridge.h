#pragma once

#include "model/TrackedJoint.h"
#include "platform/ChildProcess.h"

#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace alignetta {

// The MediaPipe detector's errors: the domain "MediaPipePoseDetector", a code
// and a description.
class MediaPipePoseDetectorError : public std::exception {
public:
    enum Code {
        frameRenderFailed = 1,
        jpegEncodingFailed = 2,
        helperError = 3,
        noResponse = 4,
        notRunning = 5,
        stdinUnavailable = 6,
        // Our own: the helper neither answered nor exited in time.
        responseTimedOut = 7,
        // Our own: an answer that is not a line of the helper protocol.
        undecodableResponse = 8,
    };
    static constexpr const char* domain = "MediaPipePoseDetector";

    MediaPipePoseDetectorError(Code code, QString description);
    // The fixed description of codes 1, 2, 4, 5, 6 and 7.
    explicit MediaPipePoseDetectorError(Code code);

    Code code() const { return code_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    Code code_;
    QString description_;
    QByteArray what_;
};

// One landmark of an answer, as the helper sent it.
struct BridgeLandmark {
    QString kind;
    double x = 0;
    double y = 0;
    std::optional<double> z;
    double confidence = 0;
};

// One answer line of the helper.
struct BridgeResponse {
    std::optional<bool> ready;
    std::optional<bool> ok;
    std::optional<QString> error;
    std::optional<std::vector<BridgeLandmark>> landmarks;

    // Strict: a line that is not such an object, or a landmark missing a
    // required member or holding one of the wrong type, throws
    // MediaPipePoseDetectorError (undecodableResponse).
    static BridgeResponse decode(const QByteArray& line);
};

// One running MediaPipe helper: `<root>/benchmark_assets/mediapipe_venv/bin/python3
// <root>/scripts/mediapipe_pose_bridge.py`, spoken to with one JSON object per
// line over its standard input and output.
class PythonMediaPipeBridge {
public:
    struct Settings {
        QString repoRoot;
        // Where frames are written and the plotting library keeps its config:
        // a private folder of ours.
        QString workDirectory;
        std::chrono::milliseconds handshakeTimeout{30'000};
        std::chrono::milliseconds responseTimeout{10'000};
    };

    // Starts the helper and waits for its handshake; null when the files are
    // missing, the helper cannot start, or it does not say it is ready (the
    // started helper is then terminated).
    static std::unique_ptr<PythonMediaPipeBridge> make(const Settings& settings);

    static QString scriptPath(const QString& repoRoot);
    static QString pythonPath(const QString& repoRoot);
    // Whether the helper script exists and the interpreter is executable.
    static bool filesAvailable(const QString& repoRoot);
    static QString frameFileName() { return QStringLiteral("alignetta-mediapipe-bridge-frame.jpg"); }

    QString framePath() const { return frameURL_; }
    bool isRunning() { return process_->isRunning(); }
    // One request line {"image_path": path}. Throws MediaPipePoseDetectorError.
    void send(const QString& imagePath);
    // One answer line, decoded. Throws MediaPipePoseDetectorError.
    BridgeResponse readResponse() { return readResponse(responseTimeout_); }

private:
    PythonMediaPipeBridge() = default;
    BridgeResponse readResponse(std::chrono::milliseconds timeout);

    std::unique_ptr<ChildProcess> process_;
    QString frameURL_;
    std::chrono::milliseconds responseTimeout_{};
};

}  // namespace alignetta
