/*
 * Runs a Python MediaPipe pose helper as a child process and talks to it in JSON, one line per
 * message. make checks that the venv's python and the script exist, starts the process, and waits
 * for a handshake whose "ready" is true before handing back the bridge. send writes one
 * {"image_path": ...} request, and readResponse reads one answer line under a deadline, which
 * BridgeResponse::decode turns into optional fields and landmarks. Failures surface as a
 * MediaPipePoseDetectorError carrying a code and a description, and a malformed answer is reported
 * as undecodableResponse.
 */
#include "engine/MediaPipeBridge.h"

#include "platform/Log.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcMediaPipeHelper, "MediaPipe");

namespace {

// Default text for codes constructed without a description; helperError and undecodableResponse
// fall through to a generic text.
QString fixedDescription(MediaPipePoseDetectorError::Code code) {
    switch (code) {
    case MediaPipePoseDetectorError::frameRenderFailed: return QStringLiteral("Failed to create CGImage from pixel buffer");
    case MediaPipePoseDetectorError::jpegEncodingFailed: return QStringLiteral("Failed to encode JPEG frame");
    case MediaPipePoseDetectorError::noResponse: return QStringLiteral("MediaPipe bridge produced no response");
    case MediaPipePoseDetectorError::notRunning: return QStringLiteral("MediaPipe bridge is not running");
    case MediaPipePoseDetectorError::stdinUnavailable: return QStringLiteral("MediaPipe bridge stdin unavailable");
    case MediaPipePoseDetectorError::responseTimedOut: return QStringLiteral("MediaPipe bridge did not answer in time");
    case MediaPipePoseDetectorError::helperError:
    case MediaPipePoseDetectorError::undecodableResponse: break;
    }
    return QStringLiteral("MediaPipe bridge error");
}

// Every decode failure goes through here, so callers see a single code with the reason appended to
// a fixed prefix.
[[noreturn]] void undecodable(const QString& why) {
    throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::undecodableResponse,
                                     QStringLiteral("MediaPipe bridge answer could not be decoded: ") + why);
}

// An optional member: absent or null is none; any other type fails the answer.
template <typename T, typename Read>
std::optional<T> optionalMember(const QJsonObject& object, const char* name, bool (QJsonValue::*isType)() const,
                                Read read) {
    const QJsonValue value = object.value(QLatin1String(name));
    // Example: "z": null and a missing "z" both give none, while "z": "1" fails the whole answer.
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!(value.*isType)()) undecodable(QStringLiteral("\"%1\" has the wrong type").arg(QLatin1String(name)));
    return read(value);
}

double requiredNumber(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    // Integral JSON numbers pass this check too, because QJsonValue keeps every JSON number as a
    // double.
    if (!value.isDouble()) undecodable(QStringLiteral("a landmark lacks the number \"%1\"").arg(QLatin1String(name)));
    return value.toDouble();
}

BridgeLandmark decodeLandmark(const QJsonValue& value) {
    // One bad landmark throws, so the whole answer fails rather than yielding a partial list.
    if (!value.isObject()) undecodable(QStringLiteral("a landmark is not an object"));
    const QJsonObject object = value.toObject();
    const QJsonValue kind = object.value(QLatin1String("kind"));
    if (!kind.isString()) undecodable(QStringLiteral("a landmark lacks the text \"kind\""));
    BridgeLandmark landmark;
    landmark.kind = kind.toString();
    landmark.x = requiredNumber(object, "x");
    landmark.y = requiredNumber(object, "y");
    // Depth is the only optional landmark field; kind, x, y and confidence must all be present.
    landmark.z = optionalMember<double>(object, "z", &QJsonValue::isDouble, [](const QJsonValue& v) { return v.toDouble(); });
    landmark.confidence = requiredNumber(object, "confidence");
    return landmark;
}

}  // namespace

MediaPipePoseDetectorError::MediaPipePoseDetectorError(Code code, QString description)
    : code_(code), description_(std::move(description)) {
    // Formatted as "<domain> error <code number>: <description>" and kept as UTF-8 bytes in what_.
    what_ = QStringLiteral("%1 error %2: %3").arg(QLatin1String(domain)).arg(int(code_)).arg(description_).toUtf8();
}

MediaPipePoseDetectorError::MediaPipePoseDetectorError(Code code)
    : MediaPipePoseDetectorError(code, fixedDescription(code)) {}

BridgeResponse BridgeResponse::decode(const QByteArray& line) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // Syntax errors carry Qt's own parse error text as the reason.
    if (parseError.error != QJsonParseError::NoError) undecodable(parseError.errorString());
    if (!document.isObject()) undecodable(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const auto asBool = [](const QJsonValue& v) { return v.toBool(); };
    BridgeResponse response;
    // All four fields are optional, so an empty object decodes to a response with nothing set, and
    // callers check the fields they need.
    response.ready = optionalMember<bool>(object, "ready", &QJsonValue::isBool, asBool);
    response.ok = optionalMember<bool>(object, "ok", &QJsonValue::isBool, asBool);
    response.error = optionalMember<QString>(object, "error", &QJsonValue::isString, [](const QJsonValue& v) { return v.toString(); });
    response.landmarks = optionalMember<std::vector<BridgeLandmark>>(
        object, "landmarks", &QJsonValue::isArray, [](const QJsonValue& v) {
            std::vector<BridgeLandmark> landmarks;
            for (const QJsonValue& element : v.toArray()) landmarks.push_back(decodeLandmark(element));
            return landmarks;
        });
    return response;
}

QString PythonMediaPipeBridge::scriptPath(const QString& repoRoot) {
    return repoRoot + QStringLiteral("/scripts/mediapipe_pose_bridge.py");
}

QString PythonMediaPipeBridge::pythonPath(const QString& repoRoot) {
    return repoRoot + QStringLiteral("/benchmark_assets/mediapipe_venv/bin/python3");
}

bool PythonMediaPipeBridge::filesAvailable(const QString& repoRoot) {
    // An empty root would put both paths at the filesystem root, so it is refused outright.
    if (repoRoot.isEmpty()) return false;
    const QFileInfo python(pythonPath(repoRoot));
    return python.isFile() && python.isExecutable() && QFileInfo(scriptPath(repoRoot)).isFile();
}

std::unique_ptr<PythonMediaPipeBridge> PythonMediaPipeBridge::make(const Settings& settings) {
    // Each failure in make returns null rather than throwing, so callers can treat the bridge as
    // absent.
    if (!filesAvailable(settings.repoRoot)) return nullptr;

    ChildProcess::Options options;
    options.program = pythonPath(settings.repoRoot);
    options.arguments = {scriptPath(settings.repoRoot)};
    options.workingDirectory = settings.repoRoot;
    // Without a work directory, MPLCONFIGDIR is left unset; with one, it points into a subfolder
    // of that directory.
    if (!settings.workDirectory.isEmpty())
        options.environment = {{QStringLiteral("MPLCONFIGDIR"), settings.workDirectory + QStringLiteral("/mpl-mediapipe")}};
    // The helper's standard error is only logged, at debug level; its standard output carries the
    // JSON answers.
    options.standardErrorLine = [](const QByteArray& line) {
        qCDebug(lcMediaPipeHelper).noquote() << "helper:" << QString::fromUtf8(line);
    };

    std::unique_ptr<PythonMediaPipeBridge> bridge(new PythonMediaPipeBridge);
    bridge->process_ = ChildProcess::start(options);
    if (!bridge->process_) return nullptr;
    // The frame file lives directly in the work directory under the name that frameFileName gives.
    bridge->frameURL_ = settings.workDirectory + QLatin1Char('/') + frameFileName();
    // Kept for later reads; the handshake below uses its own, separate timeout.
    bridge->responseTimeout_ = settings.responseTimeout;
    try {
        const BridgeResponse handshake = bridge->readResponse(settings.handshakeTimeout);
        // A handshake without ready set to true, such as {"ready": false} or {"ok": true}, also
        // fails make.
        if (handshake.ready != std::optional<bool>(true)) return nullptr;  // the process goes with the bridge
    } catch (const MediaPipePoseDetectorError& error) {
        qCWarning(lcMediaPipeHelper).noquote() << "MediaPipe bridge handshake failed:" << error.description();
        return nullptr;
    }
    return bridge;
}

void PythonMediaPipeBridge::send(const QString& imagePath) {
    // A process that has exited is reported as stdinUnavailable before anything is written.
    if (!process_->isRunning()) throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::stdinUnavailable);
    // Compact JSON holds no line breaks, so the line feed written after it alone ends the request.
    const QByteArray request =
        QJsonDocument(QJsonObject{{QStringLiteral("image_path"), imagePath}}).toJson(QJsonDocument::Compact);
    if (!process_->write(request) || !process_->write(QByteArrayLiteral("\n")))
        throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::stdinUnavailable);
}

BridgeResponse PythonMediaPipeBridge::readResponse(std::chrono::milliseconds timeout) {
    // One byte at a time, so nothing past the line feed is consumed; the
    // deadline covers the whole line.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QByteArray line;
    while (true) {
        // Recomputed before each byte so that a slow trickle of bytes cannot stretch the total
        // wait past the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        char byte = 0;
        // Clamped at zero once the deadline has passed, so the read never gets a negative wait.
        const auto result = process_->readByte(byte, std::max(left, std::chrono::milliseconds(0)));
        if (result == ChildProcess::ReadResult::timedOut)
            throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::responseTimedOut);
        if (result == ChildProcess::ReadResult::failed)
            throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::noResponse,
                                             QStringLiteral("MediaPipe bridge output could not be read"));
        // End of stream ends the line just as a line feed does; the line feed itself is not
        // stored.
        if (result == ChildProcess::ReadResult::endOfStream || byte == '\n') break;
        line.append(byte);
    }
    // An empty line, from an immediate line feed or a closed stream, counts as no response rather
    // than as a decode error.
    if (line.isEmpty()) throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::noResponse);
    return BridgeResponse::decode(line);
}

}  // namespace alignetta
