// The temporal posture model run end to end on the small models that
// data/make_temporal_models.py writes at build time. Each of those models
// returns bias[i] plus picked input values, as listed there:
//   0: newest row, position 0 (nose x)     1: oldest row, position 0
//   2: newest row, position 1 (nose y)     3: newest row, last position
//   4: row 18, position 0                  5: 0.25 (+ the head-turn one-hot sum for 90-wide models)
#include "engine/TemporalPostureModel.h"

#include "TemporalTestSupport.h"
#include "support/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace alignetta;
using namespace alignetta::temporal;
using namespace alignetta::test;
using Kind = TrackedJoint::Kind;

namespace {

// Directory set at build time, holding one subfolder per model name with an .onnx file of that
// name and, for most, a metadata.json.
const QString kModels = QStringLiteral(ALIGNETTA_TEMPORAL_MODELS_DIR);
// Fixed start time; at() offsets from it. Its .250 s part appears in epoch_s but not in ts.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1769850307250, Qt::UTC);  // 2026-01-31T09:05:07.250Z

// Order matches output indices 0 to 5 in the table at the top of the file.
std::vector<double> scores(const TemporalPostureScores& s) {
    return {s.forwardHead, s.proximity, s.bodyLean, s.shoulderHunch, s.rotationLR, s.tiltUD};
}

// Gives an empty vector for a non-array value.
std::vector<double> doubles(const QJsonValue& value) {
    std::vector<double> out;
    for (const QJsonValue& v : value.toArray()) out.push_back(v.toDouble());
    return out;
}

// The frame posture with the nose moved to x.
std::vector<TrackedJoint> postureWithNoseAt(double x) {
    // Only slot 0's x changes; every other joint keeps the frame posture.
    std::vector<JointSlot> points = framePosture();
    points[0].x = x;
    return jointsAt(points);
}

class TemporalModel : public ::testing::Test {
protected:
    // Each model traces to the same file in the test's directory, so every successful prediction
    // adds a line there.
    std::unique_ptr<TemporalPostureModel> load(const QString& name) {
        return std::make_unique<TemporalPostureModel>(name, kModels + QLatin1Char('/') + name, tracePath());
    }
    QString tracePath() const { return dir.filePath(QStringLiteral("trace.jsonl")); }
    // Parses each non-empty line as a JSON object; a missing file gives no lines.
    std::vector<QJsonObject> traceLines() const {
        QFile file(tracePath());
        std::vector<QJsonObject> lines;
        if (!file.open(QIODevice::ReadOnly)) return lines;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }
    // Converts seconds to whole milliseconds after kStart.
    static QDateTime at(double seconds) { return kStart.addMSecs(static_cast<qint64>(seconds * 1000.0)); }

    TemporaryDirectory dir;
    CalibrationBaseline baseline = storedBaseline();
};

}  // namespace

// The input width and label are read from each model. The label comes from metadata.json, from the
// ONNX file's own metadata when that file is absent, or from the resource name when neither names
// one.
TEST_F(TemporalModel, ReadsTheInputWidthAndLabel) {
    struct Case {
        const char* name;
        int inputDim;
        const char* label;
    };
    const Case cases[] = {
        {"temporal_85", 85, "synthetic-85"},
        {"temporal_90", 90, "synthetic-90"},
        {"temporal_146", 146, "synthetic-146"},
        {"temporal_unnamed", 85, "temporal_unnamed"},  // no "joint_sequence" input
        {"temporal_2d_input", 85, "temporal_2d_input"},
        {"temporal_onnx_label", 85, "onnx-label"},  // no metadata.json: the ONNX file's own metadata
    };
    for (const Case& c : cases) {
        const auto model = load(QString::fromLatin1(c.name));
        EXPECT_TRUE(model->isAvailable()) << c.name;
        EXPECT_EQ(model->inputDim(), c.inputDim) << c.name;
        ASSERT_TRUE(model->modelInfo()) << c.name;
        EXPECT_EQ(model->modelInfo()->resourceName.toStdString(), c.name);
        EXPECT_EQ(model->modelInfo()->loadedLabel.toStdString(), c.label);
    }
}

// A missing folder prints nothing and leaves the model unavailable, with the default width 85. Its
// predictions return nothing, and its window stays empty.
TEST_F(TemporalModel, MissingOrBrokenModelIsUnavailable) {
    testing::internal::CaptureStdout();
    TemporalPostureModel missing(QStringLiteral("posture_model_v6"), dir.filePath(QStringLiteral("absent")),
                                 tracePath());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // a missing model is no error
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.modelInfo());
    EXPECT_EQ(missing.inputDim(), 85);
    EXPECT_FALSE(missing.predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, kStart));
    EXPECT_TRUE(missing.windowRows().empty());

    QDir().mkpath(dir.filePath(QStringLiteral("broken")));
    QFile file(dir.filePath(QStringLiteral("broken/broken.onnx")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a model");
    file.close();
    testing::internal::CaptureStdout();
    TemporalPostureModel broken(QStringLiteral("broken"), dir.filePath(QStringLiteral("broken")), tracePath());
    // rfind(prefix, 0) == 0 checks that the output starts with the error prefix.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("[TemporalPostureModel] ERROR loading broken: ", 0), 0u);
    EXPECT_FALSE(broken.isAvailable());
    // A model that failed to load never touches the trace file.
    EXPECT_FALSE(QFile::exists(tracePath()));
}

// The first frame primes all 20 window rows with the same row, so outputs 0, 1 and 4 all read nose
// x 0.55. Display smoothing starts at the raw value, so the returned scores are the models' raw
// outputs. The 90-wide model adds the one-hot sum 1 to bias 0.25.
TEST_F(TemporalModel, FirstPredictionReturnsTheRawEstimatesOfEachWidth) {
    struct Case {
        const char* name;
        std::size_t points;
        double lastValue;  // the newest row's last value
        double bias5;
    };
    const Case cases[] = {
        {"temporal_146", 7, 0, 0.25},  // flag eDX < 0
        {"temporal_85", 5, 0.7603434 - 0.25 / 0.500001, 0.25},  // last compact geometry value minus the neutral's
        {"temporal_90", 5, 0.3022550, 1.25},  // head-turn direction; the one-hot bin adds 1
    };
    for (const Case& c : cases) {
        const auto model = load(QString::fromLatin1(c.name));
        const auto result = model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, kStart);
        ASSERT_TRUE(result) << c.name;
        const std::vector<double> expected = {0.55, 0.55, 0.40, c.lastValue, 0.55, c.bias5};
        const std::vector<double> actual = scores(*result);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << c.name << " output " << i;
        const auto rows = model->windowRows();
        ASSERT_EQ(rows.size(), 20u);
        EXPECT_EQ(rows.front(), rows.back());  // primed with copies of the first row
        // Each row holds an x and a y for each slot: 14 values for seven slots, 10 for five.
        EXPECT_EQ(rows.front().size(), 2 * c.points);
    }
}

TEST_F(TemporalModel, EstimatesFromEveryOutputLayout) {
    // [1, 6] reads [0, i]; a flat [6] and a [1, 1, 6] output read the first six values.
    for (const char* name : {"temporal_85", "temporal_85_flat", "temporal_85_3d"}) {
        const auto model = load(QString::fromLatin1(name));
        const auto result = model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, kStart);
        ASSERT_TRUE(result) << name;
        EXPECT_NEAR(result->forwardHead, 0.55, 1e-6) << name;
        EXPECT_NEAR(result->shoulderHunch, 0.7603434 - 0.25 / 0.500001, 1e-6) << name;
        EXPECT_NEAR(result->tiltUD, 0.25, 1e-6) << name;
    }
    // Four values are not enough: no estimates, but the frame joined the window.
    const auto model = load(QStringLiteral("temporal_85_short"));
    ASSERT_TRUE(model->isAvailable());
    EXPECT_FALSE(model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, kStart));
    EXPECT_EQ(model->windowRows().size(), 20u);
}

// This model loads with width 85, but every prediction fails and prints a message.
TEST_F(TemporalModel, ModelWithoutTheNamedInputFailsEachPrediction) {
    const auto model = load(QStringLiteral("temporal_unnamed"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, kStart));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("[TemporalPostureModel] prediction failed: ", 0), 0u);
    // The failed frame stays in the window; nothing was traced.
    EXPECT_EQ(model->windowRows().size(), 20u);
    EXPECT_TRUE(traceLines().empty());
}

// Over 25 frames 0.1 s apart, the nose moves from 0.31 to 0.55, and each frame's smoothed row is
// taken from the trace. At frame k the oldest row is row max(0, k − 20) and row 18 is row max(0, k
// − 2). At frame 3 the window holds 18 copies of frame 1 followed by frames 2 and 3.
TEST_F(TemporalModel, WindowShiftsOneRowPerFrame) {
    const auto model = load(QStringLiteral("temporal_85"));
    std::vector<SlotRow> rows;  // each frame's row, from the trace
    for (int k = 1; k <= 25; ++k) {
        ASSERT_TRUE(model->predict(postureWithNoseAt(0.30 + 0.01 * k), baseline, kFrameWidth, kFrameHeight,
                                   at(0.1 * k)));
        const auto lines = traceLines();
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(k));
        const QJsonObject& line = lines.back();
        rows.push_back(doubles(line[QStringLiteral("latest_raw")]));
        EXPECT_EQ(line[QStringLiteral("raw_window_count")].toInt(), 20);
        const std::vector<double> raw = doubles(line[QStringLiteral("raw_scores")]);
        // The model saw the oldest row still in the window and the row before the newest.
        EXPECT_NEAR(raw[1], rows[std::max(0, k - 20)][0], 1e-6) << "frame " << k;
        EXPECT_NEAR(raw[4], rows[std::max(0, k - 2)][0], 1e-6) << "frame " << k;
        EXPECT_NEAR(raw[0], rows[k - 1][0], 1e-6) << "frame " << k;
        if (k == 3) {
            const auto window = model->windowRows();
            for (int i = 0; i < 18; ++i) EXPECT_EQ(window[i], rows[0]);
            EXPECT_EQ(window[18], rows[1]);
            EXPECT_EQ(window[19], rows[2]);
        }
    }
    const auto window = model->windowRows();
    ASSERT_EQ(window.size(), 20u);
    // After 25 frames the window holds exactly the last 20 rows, with older ones dropped from the
    // front.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(window[i], rows[5 + i]);  // frames 6 to 25
}

// A window survives a gap of up to 1.0 s and a timestamp earlier than the last frame. A gap of
// 1.01 s, a second storedBaseline() call or reset() between the frames each start a fresh window
// primed with the new frame.
TEST_F(TemporalModel, WindowResetRules) {
    struct Case {
        const char* name;
        double secondFrameAt;
        bool newBaseline;
        bool callReset;
        bool keepsWindow;
    };
    const Case cases[] = {
        {"1.0 s later", 1.0, false, false, true},
        {"1.01 s later", 1.01, false, false, false},
        {"earlier than the last frame", -5.0, false, false, true},
        {"another calibration", 0.1, true, false, false},
        {"reset between the frames", 0.1, false, true, false},
    };
    for (const Case& c : cases) {
        const auto model = load(QStringLiteral("temporal_85"));
        ASSERT_TRUE(model->predict(postureWithNoseAt(0.40), baseline, kFrameWidth, kFrameHeight, at(0)));
        if (c.callReset) model->reset();
        const CalibrationBaseline second = c.newBaseline ? storedBaseline() : baseline;
        const auto result = model->predict(postureWithNoseAt(0.60), second, kFrameWidth, kFrameHeight,
                                           at(c.secondFrameAt));
        ASSERT_TRUE(result) << c.name;
        const auto rows = model->windowRows();
        ASSERT_EQ(rows.size(), 20u);
        // A kept window still starts with the first frame's rows and ends with a different row; a
        // fresh one is 20 equal rows.
        EXPECT_EQ(rows.front() != rows.back(), c.keepsWindow) << c.name;
        if (c.keepsWindow) {
            // Joint smoothing moved the nose 0.58 of the way; display smoothing (rising) 0.76 of that.
            EXPECT_NEAR(rows.back()[0], 0.40 + 0.2 * 0.58, 1e-12) << c.name;
            // Raw output 0 is the smoothed nose, 0.40 + 0.116 = 0.516. Display smoothing then
            // gives 0.40 + 0.116 × 0.76 = 0.48816.
            EXPECT_NEAR(result->forwardHead, 0.40 + 0.2 * 0.58 * 0.76, 1e-6) << c.name;
        } else {
            // A fresh window: the slots and the estimates are this frame's own.
            EXPECT_NEAR(rows.back()[0], 0.60, 1e-12) << c.name;
            EXPECT_NEAR(result->forwardHead, 0.60, 1e-6) << c.name;
        }
    }
}

// The frame at 5 s comes before the one at 10 s and keeps the window, but it becomes the reference
// for later gaps. The frame at 6.5 s is 1.5 s after it and so starts a fresh window, even though
// it is still earlier than 10 s.
TEST_F(TemporalModel, NegativeGapBecomesTheNewReference) {
    const auto model = load(QStringLiteral("temporal_85"));
    ASSERT_TRUE(model->predict(postureWithNoseAt(0.40), baseline, kFrameWidth, kFrameHeight, at(10)));
    ASSERT_TRUE(model->predict(postureWithNoseAt(0.40), baseline, kFrameWidth, kFrameHeight, at(5)));
    // 1.5 s after the earlier timestamp: a new window.
    ASSERT_TRUE(model->predict(postureWithNoseAt(0.60), baseline, kFrameWidth, kFrameHeight, at(6.5)));
    const auto rows = model->windowRows();
    EXPECT_EQ(rows.front(), rows.back());
}

// The nose moves 0.20 → 0.50 → 0.10 → 0.10. Each output's shown value moves toward the raw one at
// a rising or falling rate per output, chosen by whether raw ≥ shown. For output 0 at frame 1 that
// is 0.20 + (raw − 0.20) × 0.76.
TEST_F(TemporalModel, DisplaySmoothingRisesAndFallsAtItsOwnRates) {
    const auto model = load(QStringLiteral("temporal_85"));
    std::vector<double> shown;
    const double noses[] = {0.20, 0.50, 0.10, 0.10};
    for (int k = 0; k < 4; ++k) {
        const auto result =
            model->predict(postureWithNoseAt(noses[k]), baseline, kFrameWidth, kFrameHeight, at(0.2 * k));
        ASSERT_TRUE(result);
        const QJsonObject line = traceLines().back();
        const std::vector<double> raw = doubles(line[QStringLiteral("raw_scores")]);
        const std::vector<double> smoothed = doubles(line[QStringLiteral("smoothed_scores")]);
        // The returned scores equal the traced smoothed scores exactly.
        EXPECT_EQ(smoothed, scores(*result));
        if (k == 0) {
            // The first frame has no shown value, so smoothed equals raw.
            EXPECT_EQ(smoothed, raw);
        } else {
            const double rising[] = {0.76, 0.74, 0.74, 0.70, 0.78, 0.78};
            const double falling[] = {0.48, 0.44, 0.44, 0.40, 0.52, 0.50};
            for (int i = 0; i < 6; ++i) {
                const double alpha = raw[i] >= shown[i] ? rising[i] : falling[i];
                EXPECT_NEAR(smoothed[i], shown[i] + (raw[i] - shown[i]) * alpha, 1e-12) << "frame " << k << " " << i;
            }
        }
        shown = smoothed;
    }
    // The constant output never moves; frame 1 rose and frame 2 fell.
    EXPECT_NEAR(shown[5], 0.25, 1e-6);
}

// Before any usable joint, predictions return nothing and the window stays empty. After one seen
// frame, a faint frame reuses the remembered slots, so forwardHead does not move.
TEST_F(TemporalModel, NothingUntilAJointIsSeenThenMemoryCarriesOn) {
    const auto model = load(QStringLiteral("temporal_146"));
    std::vector<TrackedJoint> faint = jointsAt(framePosture());
    for (TrackedJoint& j : faint) j.confidence = 0.05;
    EXPECT_FALSE(model->predict(faint, baseline, kFrameWidth, kFrameHeight, at(0)));
    EXPECT_TRUE(model->windowRows().empty());
    const auto seen = model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, at(0.2));
    ASSERT_TRUE(seen);
    const auto remembered = model->predict(faint, baseline, kFrameWidth, kFrameHeight, at(0.4));
    ASSERT_TRUE(remembered);
    EXPECT_NEAR(remembered->forwardHead, seen->forwardHead, 1e-9);
}

// One prediction writes one line with mode 0600. ts is cut to whole seconds with a Z suffix, while
// epoch_s keeps the milliseconds. baseline_id is the UUID in upper case without braces. The array
// sizes follow the 146-wide layout: 7 joint pairs, 14 raw values and 146 input values.
TEST_F(TemporalModel, TraceLineHoldsThePrediction) {
    const auto model = load(QStringLiteral("temporal_146"));
    ASSERT_TRUE(model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, kStart));
    auto lines = traceLines();
    ASSERT_EQ(lines.size(), 1u);
    struct stat status {};
    ASSERT_EQ(::stat(tracePath().toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const QJsonObject& line = lines[0];
    EXPECT_EQ(line[QStringLiteral("ts")].toString(), QStringLiteral("2026-01-31T09:05:07Z"));
    EXPECT_DOUBLE_EQ(line[QStringLiteral("epoch_s")].toDouble(), 1769850307.25);
    EXPECT_EQ(line[QStringLiteral("model_label")].toString(), QStringLiteral("synthetic-146"));
    EXPECT_EQ(line[QStringLiteral("baseline_id")].toString(), baseline.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(line[QStringLiteral("raw_window_count")].toInt(), 20);
    EXPECT_EQ(line[QStringLiteral("joints")].toArray().size(), 7);
    EXPECT_EQ(line[QStringLiteral("joints")].toArray()[0].toArray().size(), 2);
    EXPECT_EQ(doubles(line[QStringLiteral("neutral_feature")]), neutralFeature(baseline, 146));
    EXPECT_EQ(line[QStringLiteral("latest_raw")].toArray().size(), 14);
    EXPECT_EQ(line[QStringLiteral("latest_input_frame")].toArray().size(), 146);
    EXPECT_EQ(line[QStringLiteral("raw_scores")].toArray().size(), 6);
    EXPECT_EQ(line[QStringLiteral("smoothed_scores")].toArray().size(), 6);

    ASSERT_TRUE(model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, at(0.2)));
    lines = traceLines();
    ASSERT_EQ(lines.size(), 2u);
    // The file holds one compact line per prediction.
    QFile file(tracePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Two predictions give two newline-ended lines with no spaces, so each object is written in
    // compact form.
    EXPECT_EQ(text.count('\n'), 2);
    EXPECT_FALSE(text.contains(' '));
}

// The five-slot layout shrinks every array: 5 pairs, a neutral feature of 25 values, 10 raw values
// and a 90-value input row.
TEST_F(TemporalModel, FiveSlotTraceHoldsFivePairs) {
    const auto model = load(QStringLiteral("temporal_90"));
    ASSERT_TRUE(model->predict(jointsAt(framePosture()), baseline, kFrameWidth, kFrameHeight, kStart));
    const QJsonObject line = traceLines().at(0);
    EXPECT_EQ(line[QStringLiteral("joints")].toArray().size(), 5);
    EXPECT_EQ(line[QStringLiteral("neutral_feature")].toArray().size(), 25);
    EXPECT_EQ(line[QStringLiteral("latest_raw")].toArray().size(), 10);
    EXPECT_EQ(line[QStringLiteral("latest_input_frame")].toArray().size(), 90);
}

// The label is chosen in this order: the label key when it is a string, even an empty one, then
// the converter version, then shortDescription. The resource name is used when the file is
// missing, is not JSON or not an array, is empty, has any non-object element, or names nothing
// usable.
TEST(TemporalModelInfo, LabelFromTheMetadataFile) {
    struct Case {
        const char* name;
        std::optional<QByteArray> metadata;
        const char* label;
    };
    const Case cases[] = {
        {"label key wins over the description",
         R"([{"shortDescription":"desc","userDefinedMetadata":{"alignetta.model_label":"v6 label","com.github.apple.coremltools.version":"7.1"}}])",
         "v6 label"},
        {"converter version", R"([{"shortDescription":"desc","userDefinedMetadata":{"com.github.apple.coremltools.version":"7.1"}}])",
         "7.1"},
        {"empty user metadata", R"([{"shortDescription":"desc","userDefinedMetadata":{}}])", "desc"},
        {"no user metadata", R"([{"shortDescription":"desc"}])", "desc"},
        {"an empty label counts", R"([{"shortDescription":"desc","userDefinedMetadata":{"alignetta.model_label":""}}])",
         ""},
        {"label not a string", R"([{"userDefinedMetadata":{"alignetta.model_label":3}}])", "posture_model_v6"},
        {"not an array", R"({"shortDescription":"desc"})", "posture_model_v6"},
        {"empty array", "[]", "posture_model_v6"},
        {"array of non-objects", R"([{"shortDescription":"desc"},1])", "posture_model_v6"},
        {"not JSON", "shortDescription", "posture_model_v6"},
        {"no metadata.json", std::nullopt, "posture_model_v6"},
    };
    for (const Case& c : cases) {
        TemporaryDirectory dir;
        if (c.metadata) {
            QFile file(dir.filePath(QStringLiteral("metadata.json")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.metadata);
        }
        // Static, with no model file needed; resourceName is always the name passed in.
        const auto info = TemporalPostureModel::loadModelInfo(QStringLiteral("posture_model_v6"), dir.path());
        EXPECT_EQ(info.resourceName, QStringLiteral("posture_model_v6")) << c.name;
        EXPECT_EQ(info.loadedLabel.toStdString(), c.label) << c.name;
    }
}

// The default constructor looks for <models dir>/posture_model_v6/posture_model_v6.onnx. With no
// file there the model is simply unavailable.
TEST(TemporalModelResource, LooksInTheModelsFolder) {
    TemporaryDirectory models;
    // Set before construction, since the constructor resolves the folder.
    qputenv("ALIGNETTA_MODELS_DIR", models.path().toLocal8Bit());
    {
        TemporalPostureModel absent;  // the model is optional: no file, no model
        EXPECT_FALSE(absent.isAvailable());
    }
    const QString folder = models.filePath(QStringLiteral("posture_model_v6"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(kModels + QStringLiteral("/temporal_90/temporal_90.onnx"),
                            folder + QStringLiteral("/posture_model_v6.onnx")));
    ASSERT_TRUE(QFile::copy(kModels + QStringLiteral("/temporal_90/metadata.json"),
                            folder + QStringLiteral("/metadata.json")));
    TemporalPostureModel model;
    // Unset right after constructing, so later tests do not see it. The model stays available,
    // which shows the path was resolved during construction.
    qunsetenv("ALIGNETTA_MODELS_DIR");
    ASSERT_TRUE(model.isAvailable());
    EXPECT_EQ(model.inputDim(), 90);
    ASSERT_TRUE(model.modelInfo());
    EXPECT_EQ(model.modelInfo()->resourceName, QStringLiteral("posture_model_v6"));
    EXPECT_EQ(model.modelInfo()->loadedLabel, QStringLiteral("synthetic-90"));
}
