// The MediaPipe detector against a fake helper that speaks the same line
// protocol (tests/engine/data/fake_mediapipe_bridge.py).
#include "engine/MediaPipePoseDetector.h"

#include "support/LogCapture.h"
#include "support/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <QJsonArray>

#include <csignal>
#include <unistd.h>

using namespace alignetta;
using Kind = TrackedJoint::Kind;

namespace {

// Returns an empty string when the file cannot be opened, so logs the fake helper has not written
// yet read as empty.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates parent folders first. The ASSERT ends only this helper function, not the calling test.
// The executable flag adds owner execute so the shell wrapper can be launched.
void writeText(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A uniform 64x48 four-channel frame for detect() to encode.
PixelBuffer grayFrame() {
    PixelBuffer frame = PixelBuffer::create(64, 48);
    frame.mat().setTo(cv::Scalar(90, 120, 150, 255));
    return frame;
}

// A checkout with the fake helper in place of the real one.
class FakeHelper : public ::testing::Test {
protected:
    // The interpreter path gets a shell script that runs the system python3 with whatever
    // arguments it is given, and the bridge script path gets the fake helper. The detector
    // therefore launches the fake through its normal file layout, with a private work folder
    // beside it.
    void SetUp() override {
        writeText(PythonMediaPipeBridge::pythonPath(root()), "#!/bin/sh\nexec /usr/bin/python3 \"$@\"\n", true);
        QDir().mkpath(root() + "/scripts");
        ASSERT_TRUE(QFile::copy(QStringLiteral(ALIGNETTA_TEST_DATA_DIR "/fake_mediapipe_bridge.py"),
                                PythonMediaPipeBridge::scriptPath(root())));
        QDir().mkpath(work());
    }

    QString root() const { return checkout_.filePath("checkout"); }
    QString work() const { return checkout_.filePath("private"); }
    // Counts newline-terminated lines the fake helper appended to starts.log, one per launch.
    int starts() const { return readText(root() + "/starts.log").count('\n'); }
    // Each request line the fake helper received, in arrival order.
    QStringList requests() const { return readText(root() + "/requests.log").split('\n', Qt::SkipEmptyParts); }

    // Writes the script the fake helper follows: its handshake line (JSON null when handshake is
    // null, meaning it exits without one) and its replies, used in order, one per request.
    void behave(const char* handshake, const QStringList& replies) {
        QJsonObject behaviour{{"replies", QJsonArray::fromStringList(replies)}};
        behaviour["handshake"] = handshake ? QJsonValue(QString::fromUtf8(handshake)) : QJsonValue();
        writeText(root() + "/behaviour.json", QJsonDocument(behaviour).toJson());
    }

    // Handshakes get 5 s and each response 1.5 s. The @hang case ends through the response
    // timeout.
    MediaPipePoseDetector detector() {
        PythonMediaPipeBridge::Settings settings;
        settings.repoRoot = root();
        settings.workDirectory = work();
        settings.handshakeTimeout = std::chrono::milliseconds(5000);
        settings.responseTimeout = std::chrono::milliseconds(1500);
        return MediaPipePoseDetector(settings);
    }

    // Joins every captured log line so a failed expectation can print the full log.
    std::string dump() const {
        std::string text;
        for (const auto& [type, line] : log_.lines()) text += line.toStdString() + "\n";
        return text;
    }

    test::TemporaryDirectory checkout_;
    test::LogCapture log_{"MediaPipe"};
};

}  // namespace

TEST_F(FakeHelper, LandmarksComeBackFilteredInTheHelpersOrder) {
    // A shoulder with depth, a nose at exactly 0.1, an ear just under 0.1, an elbow at 0.9 and a
    // neck at full confidence.
    behave(R"({"ready": true})",
           {R"({"ok": true, "landmarks": [)"
            R"({"kind": "rightShoulder", "x": 0.7, "y": 0.2, "z": -0.3, "confidence": 0.9},)"
            R"({"kind": "nose", "x": 0.5, "y": 0.6, "confidence": 0.1},)"
            R"({"kind": "leftEar", "x": 0.4, "y": 0.6, "confidence": 0.0999},)"
            R"({"kind": "elbow", "x": 0.1, "y": 0.1, "confidence": 0.9},)"
            R"({"kind": "neck", "x": 0.5, "y": 0.4, "confidence": 1}]})"});
    auto mediaPipe = detector();
    EXPECT_TRUE(mediaPipe.isAvailable());

    const auto joints = mediaPipe.detect(grayFrame());
    // Shoulder, nose and neck remain, still in the helper's order. The ear falls under 0.1 and the
    // elbow is dropped despite its confidence.
    ASSERT_EQ(joints.size(), 3u);
    EXPECT_EQ(joints[0].kind, Kind::rightShoulder);
    EXPECT_DOUBLE_EQ(joints[0].x, 0.7);
    EXPECT_DOUBLE_EQ(joints[0].y, 0.2);
    EXPECT_EQ(joints[0].z, std::optional<double>(-0.3));
    EXPECT_EQ(joints[1].kind, Kind::nose) << "a confidence of exactly 0.1 is kept";
    EXPECT_FALSE(joints[1].z.has_value());
    EXPECT_EQ(joints[2].kind, Kind::neck);
    // The log counts landmarks before filtering.
    EXPECT_TRUE(log_.contains(QtInfoMsg, "MediaPipe bridge returned 5 landmarks"));

    // The request names the frame, a JPEG in our private folder.
    const QString frame = work() + "/alignetta-mediapipe-bridge-frame.jpg";
    // Exactly one request, serialised as compact JSON whose only key is the frame path.
    ASSERT_EQ(requests(), QStringList{QJsonDocument(QJsonObject{{"image_path", frame}}).toJson(QJsonDocument::Compact)});
    EXPECT_TRUE(readText(frame).isEmpty() == false);
    QFile jpeg(frame);
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // A JPEG file begins with the bytes FF D8.
    EXPECT_TRUE(jpeg.read(2) == QByteArray("\xFF\xD8"));
    // The plotting library's config goes to our private folder too.
    EXPECT_TRUE(readText(root() + "/starts.log").trimmed().endsWith(work() + "/mpl-mediapipe"));
}

TEST_F(FakeHelper, OneHelperServesEveryFrameWhileItAnswers) {
    // An empty list, a reply with no landmarks key, then another empty list.
    behave(R"({"ready": true})", {R"({"landmarks": []})", R"({"ok": true})", R"({"landmarks": []})"});
    auto mediaPipe = detector();
    EXPECT_TRUE(mediaPipe.detect(grayFrame()).empty());
    EXPECT_TRUE(mediaPipe.detect(grayFrame()).empty());
    EXPECT_TRUE(log_.contains(QtCriticalMsg, "MediaPipe bridge response missing landmarks"));
    EXPECT_TRUE(mediaPipe.detect(grayFrame()).empty());
    EXPECT_EQ(starts(), 1) << "an empty list or missing landmarks keep the helper";
    EXPECT_EQ(requests().size(), 3);
}

TEST_F(FakeHelper, HandshakeMustSayReady) {
    // Five ways of not being ready: ready false, no ready key, a non-JSON line, exiting with no
    // line, and ready as a string. Each ends with no helper and no request sent.
    const char* handshakes[] = {R"({"ready": false})", R"({"ok": true})", "not json", nullptr, R"({"ready": "yes"})"};
    for (const char* handshake : handshakes) {
        SCOPED_TRACE(handshake ? handshake : "(exits without a line)");
        behave(handshake, {R"({"landmarks": []})"});
        // Cleared per case so each check sees only this detector's messages.
        log_.clear();
        auto mediaPipe = detector();
        EXPECT_TRUE(mediaPipe.detect(grayFrame()).empty());
        EXPECT_TRUE(log_.contains(QtCriticalMsg, "MediaPipe bridge creation failed"));
        EXPECT_TRUE(log_.contains(QtCriticalMsg, "MediaPipe bridge unavailable; returning no landmarks"));
        EXPECT_TRUE(requests().isEmpty()) << "no request goes to a helper that is not ready";
    }
}

TEST_F(FakeHelper, FailedExchangesDropTheHelperAndReturnNothing) {
    struct Case {
        const char* reply;
        const char* logged;
    };
    // Each reply fails differently: an error field, the @empty, @exit and @hang directives for the
    // fake helper, a landmark missing confidence, a string x, and a known key of the wrong type.
    // Every one is logged as a detect failure with the reason appended.
    const Case cases[] = {
        {R"({"error": "model exploded"})", "MediaPipe bridge detect failed: model exploded"},
        {"@empty", "MediaPipe bridge detect failed: MediaPipe bridge produced no response"},
        {"@exit", "MediaPipe bridge detect failed: MediaPipe bridge produced no response"},
        {"@hang", "MediaPipe bridge detect failed: MediaPipe bridge did not answer in time"},
        {R"({"landmarks": [{"kind": "nose", "x": 0.5, "y": 0.5}]})",
         "MediaPipe bridge detect failed: MediaPipe bridge answer could not be decoded: a landmark lacks the number \"confidence\""},
        {R"({"landmarks": [{"kind": "nose", "x": "0.5", "y": 0.5, "confidence": 1}]})",
         "MediaPipe bridge detect failed: MediaPipe bridge answer could not be decoded: a landmark lacks the number \"x\""},
        {R"({"ready": 1, "landmarks": []})",
         "MediaPipe bridge detect failed: MediaPipe bridge answer could not be decoded: \"ready\" has the wrong type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Removed per case so starts() counts only this case's launches.
        QFile::remove(root() + "/starts.log");
        behave(R"({"ready": true})", {c.reply, R"({"landmarks": [{"kind": "nose", "x": 0.5, "y": 0.5, "confidence": 1}]})"});
        log_.clear();
        auto mediaPipe = detector();
        EXPECT_TRUE(mediaPipe.detect(grayFrame()).empty());
        EXPECT_TRUE(log_.contains(QtCriticalMsg, c.logged)) << dump();
        // The next frame starts a new helper (which answers its first request
        // with the same reply, so only the start is checked).
        mediaPipe.detect(grayFrame());
        // One launch for the failing exchange and one for its replacement on the next frame.
        EXPECT_EQ(starts(), 2);
    }
}

TEST_F(FakeHelper, AHelperThatExitedIsReplacedBeforeTheNextRequest) {
    behave(R"({"ready": true})", {R"({"landmarks": []})"});
    auto mediaPipe = detector();
    mediaPipe.detect(grayFrame());
    // Closing stdin is not possible from here; kill the helper instead.
    const QStringList started = readText(root() + "/starts.log").split(' ');
    ASSERT_FALSE(started.isEmpty());
    ::kill(started.first().toInt(), SIGKILL);
    ::usleep(200'000);  // let it die
    mediaPipe.detect(grayFrame());
    EXPECT_TRUE(log_.contains(QtCriticalMsg, "MediaPipe bridge process was not running; recreating"));
    // The killed helper and its replacement each received one request.
    EXPECT_EQ(starts(), 2);
    EXPECT_EQ(requests().size(), 2);
}

TEST_F(FakeHelper, MissingInterpreterMakesTheDetectorUnavailable) {
    // Without the interpreter the bridge files are incomplete, so the detector is unavailable from
    // construction on.
    QFile::remove(PythonMediaPipeBridge::pythonPath(root()));
    behave(R"({"ready": true})", {R"({"landmarks": []})"});
    auto mediaPipe = detector();
    EXPECT_FALSE(mediaPipe.isAvailable());
    EXPECT_TRUE(log_.contains(QtInfoMsg, "MediaPipePoseDetector init isAvailable=false"));
    EXPECT_TRUE(mediaPipe.detect(grayFrame()).empty());
    EXPECT_TRUE(log_.contains(QtCriticalMsg, "MediaPipe bridge creation failed"));
    EXPECT_TRUE(log_.contains(QtCriticalMsg, "MediaPipe bridge unavailable; returning no landmarks"));
    // An empty root has no bridge files either.
    EXPECT_FALSE(MediaPipePoseDetector::bridgeFilesAvailable(QString()));
}

TEST_F(FakeHelper, FrameFailuresReachTheCallerAndKeepTheHelper) {
    behave(R"({"ready": true})", {R"({"landmarks": []})"});
    auto mediaPipe = detector();
    try {
        // A default PixelBuffer has no pixels. The render error is thrown to the caller, unlike
        // helper failures, which are logged and return nothing.
        mediaPipe.detect(PixelBuffer());
        FAIL() << "a frame without pixels cannot be rendered";
    } catch (const MediaPipePoseDetectorError& error) {
        EXPECT_EQ(error.code(), MediaPipePoseDetectorError::frameRenderFailed);
        EXPECT_EQ(error.description(), "Failed to create CGImage from pixel buffer");
    }
    mediaPipe.detect(grayFrame());
    // The thrown frame error did not cause the helper to be restarted.
    EXPECT_EQ(starts(), 1);
}

TEST(MediaPipePoseDetector, SourceTreeRootIsThisCheckout) {
    // Both paths are canonicalised so symlinks or spelling differences in the source path do not
    // break the comparison.
    EXPECT_EQ(QFileInfo(MediaPipePoseDetector::sourceTreeRoot()).canonicalFilePath(),
              QFileInfo(QStringLiteral(ALIGNETTA_SOURCE_DIR)).canonicalFilePath());
}
