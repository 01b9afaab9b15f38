// The debug tables' texts: number formats (locale-free), the sixteen derived
// rows and their cells, the input tab's cards, joint rows and slider rules,
// the comparison cells and the live panel's sections.
#include "debug/DebugInputMetrics.h"
#include "debug/DebugNumberFormat.h"
#include "debug/DerivedMetricRows.h"
#include "debug/LiveDebugPanelContent.h"
#include "debug/SlouchComparisonModel.h"
#include "monitoring/RecordingStore.h"
#include "storage/SettingsService.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QProcess>

#include <clocale>
#include <cstdlib>

using namespace alignetta;

namespace {

// Puts the process's C library and Qt into a German locale for one test,
// building the C locale into a private folder when the system lacks it.
class GermanLocale {
public:
    // The Qt default locale is switched first, and the old one is kept for the destructor. The C
    // library is then tried with an installed de_DE.UTF-8; only if that fails is the locale built
    // with localedef into the private folder and found through LOCPATH.
    GermanLocale() {
        previousQt_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // setlocale returns null when the locale is not installed.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            active_ = true;
            return;
        }
        const QString target = folder_.filePath(QStringLiteral("de_DE.UTF-8"));
        const int status = QProcess::execute(QStringLiteral("localedef"),
                                             {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                              QStringLiteral("UTF-8"), target});
        // Either a zero exit status or the built locale existing counts as success;
        // cLibraryIsGerman stays false unless setlocale then succeeds.
        if (status == 0 || QFileInfo::exists(target)) {
            qputenv("LOCPATH", folder_.path().toLocal8Bit());
            active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        }
    }
    // LC_NUMERIC goes back to "C", not to whatever was set before, and LOCPATH is removed whether
    // or not this object set it.
    ~GermanLocale() {
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
        QLocale::setDefault(previousQt_);
    }
    // Whether printf itself now writes a decimal comma.
    bool cLibraryIsGerman() const { return active_; }

private:
    // Holds a locale built here. It is removed with the object, after the destructor body has
    // switched the C library back.
    test::TemporaryDirectory folder_;
    QLocale previousQt_;
    bool active_ = false;
};

// Every format must print a full stop as its decimal separator, both in the C locale and after
// both the C library and Qt are switched to German.
TEST(DebugNumberFormat, WritesThePrintfFormsWithAFullStopInAnyLocale) {
    struct Case {
        QString text;
        const char* expected;
    };
    // In these cases the mean and deviation join with ± and the range uses an en dash, each to
    // three places. signedFixed3 always writes a sign, so -0.0001 reads "-0.000" and 0 reads
    // "+0.000".
    auto check = [](const char* where) {
        const Case cases[] = {
            {debugformat::meanAndDeviation(0.412, 0.018), "0.412 \u00B1 0.018"},
            {debugformat::range(0.38, 0.447), "[0.380\u20130.447]"},
            {debugformat::range(-0.0204, 1), "[-0.020\u20131.000]"},
            {debugformat::fixed(0.1235, 3), "0.123"},  // the binary value lies below the half
            {debugformat::fixed(-2.5, 0), "-2"},       // ties go to even, as printf does
            {debugformat::signedFixed3(0.031), "+0.031"},
            {debugformat::signedFixed3(-0.007), "-0.007"},
            {debugformat::signedFixed3(0), "+0.000"},
            {debugformat::signedFixed3(-0.0001), "-0.000"},
        };
        for (const Case& c : cases) EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << where;
    };
    check("C locale");
    GermanLocale german;
    char printed[32];
    // Confirms that the C library's own %f now writes a decimal comma. When localedef could not
    // provide the locale, only Qt is switched, and the second check then proves less.
    std::snprintf(printed, sizeof printed, "%.3f", 0.5);
    if (german.cLibraryIsGerman()) EXPECT_STREQ(printed, "0,500");  // the locale really is German
    check("German locale");
}

// ---- derived rows -----------------------------------------------------------

std::vector<DebugMetricRow> rowsOf(const std::optional<CalibrationMetricProfile>& profile,
                                   const std::optional<DebugMetricSnapshot>& metrics,
                                   const std::optional<PostureSample>& sample = std::nullopt,
                                   const std::optional<LiveAnalysisSnapshot>& snapshot = std::nullopt) {
    // Passes no sample or live snapshot unless a test gives them.
    return derivedMetricRows(profile, metrics, sample, snapshot);
}

// Sixteen rows come in a fixed id order. With no input each shows a dash and no delta at full
// opacity. Rows 0 to 3, 8 and 9 show "?" in both statistics cells and the indicator, rows 4 to 7
// show dashes with an open circle, and score rows 10 to 15 show only dashes.
TEST(DerivedMetricRows, WithoutAnyInputEveryRowShowsItsPlaceholders) {
    const auto rows = rowsOf(std::nullopt, std::nullopt);
    ASSERT_EQ(rows.size(), 16u);
    const QStringList ids = {"vc", "ss", "ncx", "ncy", "nlx", "nly", "nrx", "nry",
                             "ios", "ar", "fh", "fh2", "bl1", "bl2", "sr", "na"};
    for (int i = 0; i < 16; ++i) {
        const DebugMetricRow& row = rows[std::size_t(i)];
        EXPECT_EQ(row.id, ids[i]);
        EXPECT_FALSE(row.liveValue) << row.id.toStdString();
        EXPECT_FALSE(row.delta) << row.id.toStdString();
        const auto cells = DerivedMetricCells::of(row, false);
        EXPECT_EQ(cells.live, QStringLiteral("\u2014"));
        EXPECT_EQ(cells.delta, QString());
        EXPECT_EQ(cells.opacity, 1.0) << "nothing is dimmed before the session sends metrics";
        const bool calibrated = i < 4 || i == 8 || i == 9;
        const bool uncalibrated = i >= 4 && i < 8;
        const QString statistics = calibrated ? QStringLiteral("?") : QStringLiteral("\u2014");
        EXPECT_EQ(row.calibrationAvgStdDev, statistics) << row.id.toStdString();
        EXPECT_EQ(row.calibrationRange, statistics) << row.id.toStdString();
        EXPECT_EQ(row.signalIndicator, calibrated     ? QStringLiteral("?")
                                       : uncalibrated ? QStringLiteral("\u25CB")
                                                      : QStringLiteral("\u2014"))
            << row.id.toStdString();
    }
    EXPECT_EQ(rows[2].displayName, QStringLiteral("Nose\u2013Shoulder Offset X"));
    EXPECT_EQ(rows[10].helpText, QStringLiteral("Legacy ear-growth-only monitoring component (0\u2013100)"));
}

// The profile fills the statistics even when its available flag is false; the flag only picks the
// indicator, a filled circle for true and an open one for false. Unset fields read as zero, so a
// lone average of 0.01 shows "0.010 ± 0.000" and a lone maximum of 0.5 shows "[0.000–0.500]".
TEST(DerivedMetricRows, AProfileFillsTheStatisticsWhateverItsAvailabilityFlags) {
    CalibrationMetricProfile profile;
    profile.verticalCompressionAvg = 0.412;
    profile.verticalCompressionStdDev = 0.018;
    profile.verticalCompressionMin = 0.38;
    profile.verticalCompressionMax = 0.447;
    profile.verticalCompressionAvailable = true;
    profile.noseToCentroidXAvg = 0.01;
    profile.noseToCentroidYMax = 0.5;
    profile.noseToCentroidAvailable = false;
    const auto rows = rowsOf(profile, std::nullopt);
    EXPECT_EQ(rows[0].calibrationAvgStdDev, QStringLiteral("0.412 \u00B1 0.018"));
    EXPECT_EQ(rows[0].calibrationRange, QStringLiteral("[0.380\u20130.447]"));
    EXPECT_EQ(rows[0].signalIndicator, QStringLiteral("\u25CF"));
    EXPECT_EQ(rows[2].calibrationAvgStdDev, QStringLiteral("0.010 \u00B1 0.000"));
    EXPECT_EQ(rows[3].calibrationRange, QStringLiteral("[0.000\u20130.500]"));
    EXPECT_EQ(rows[2].signalIndicator, QStringLiteral("\u25CB"));
    EXPECT_EQ(rows[3].signalIndicator, QStringLiteral("\u25CB"));
    EXPECT_EQ(rows[4].calibrationAvgStdDev, QStringLiteral("\u2014")) << "uncalibrated rows keep their dash";
}

// With only noseToLeftEarY set, that row gets a filled circle and "0.200" while the X row keeps
// its open circle. The missing value is drawn at half opacity only when the second argument says
// metrics are arriving.
TEST(DerivedMetricRows, AMissingLiveValueIsDimmedOnlyOnceTheSessionSendsMetrics) {
    DebugMetricSnapshot metrics;
    metrics.noseToLeftEarY = 0.2;
    const auto rows = rowsOf(std::nullopt, metrics);
    EXPECT_EQ(rows[4].signalIndicator, QStringLiteral("\u25CB"));
    EXPECT_EQ(rows[5].signalIndicator, QStringLiteral("\u25CF"));
    EXPECT_EQ(DerivedMetricCells::of(rows[4], false).opacity, 1.0);
    EXPECT_EQ(DerivedMetricCells::of(rows[4], true).opacity, 0.5);
    EXPECT_EQ(DerivedMetricCells::of(rows[4], true).live, QStringLiteral("\u2014"));
    EXPECT_EQ(DerivedMetricCells::of(rows[5], true).opacity, 1.0);
    EXPECT_EQ(DerivedMetricCells::of(rows[5], true).live, QStringLiteral("0.200"));
}

// A delta of magnitude up to 0.05 is green and anything beyond it is red, in both directions;
// 0.0501 already turns red.
TEST(DerivedMetricRows, TheDeltaTurnsRedBeyondFiveHundredths) {
    using Tone = DerivedMetricCells::DeltaTone;
    const std::pair<double, Tone> cases[] = {
        {0.05, Tone::green}, {-0.05, Tone::green}, {0.0501, Tone::red}, {-0.0501, Tone::red}, {0, Tone::green}};
    for (const auto& [delta, tone] : cases) {
        DebugMetricSnapshot metrics;
        metrics.verticalCompression = 0.4;
        metrics.verticalCompressionDelta = delta;
        const auto cells = DerivedMetricCells::of(rowsOf(std::nullopt, metrics)[0], true);
        EXPECT_EQ(cells.deltaTone, tone) << delta;
    }
    // A delta is written with its sign even when the row has no live value.
    DebugMetricSnapshot metrics;
    metrics.verticalCompressionDelta = 0.031;
    EXPECT_EQ(DerivedMetricCells::of(rowsOf(std::nullopt, metrics)[0], true).delta, QStringLiteral("+0.031"));
}

// Score rows 10 to 15 take their values from the sample, except rows 11 and 13, which use the live
// snapshot's raw v2 scores and stay empty without a snapshot. None of these rows has a delta, and
// each indicator is a dash.
TEST(DerivedMetricRows, ScoresComeFromTheSampleOrTheLiveSnapshotBeforeAnyMetrics) {
    PostureSample sample;
    sample.forwardHeadScore = 11;
    sample.bodyLeanScore = 13;
    sample.shoulderRoundingScore = 15;
    sample.neckAngleScore = 16;
    LiveAnalysisSnapshot snapshot;
    snapshot.rawForwardHeadV2Score = 12;
    snapshot.rawBodyLeanV2Score = 14;
    const auto onlySample = rowsOf(std::nullopt, std::nullopt, sample);
    const auto both = rowsOf(std::nullopt, std::nullopt, sample, snapshot);
    const std::pair<int, double> scoreRows[] = {{10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16}};
    for (const auto& [index, value] : scoreRows) {
        const bool fromSnapshot = index == 11 || index == 13;
        EXPECT_EQ(onlySample[std::size_t(index)].liveValue, fromSnapshot ? std::nullopt : std::optional(value));
        EXPECT_EQ(both[std::size_t(index)].liveValue, value);
        EXPECT_FALSE(both[std::size_t(index)].delta);
        EXPECT_EQ(both[std::size_t(index)].signalIndicator, QStringLiteral("\u2014"));
    }
}

// ---- input tab ----------------------------------------------------------------

LiveAnalysisSnapshot snapshotWith(double confidence, std::vector<TrackedJoint> joints = {}) {
    // The snapshot has good signal and the direct-shoulders mode, so only the confidence and the
    // joints vary.
    LiveAnalysisSnapshot snapshot;
    snapshot.sample.landmarkConfidence = confidence;
    snapshot.signalQuality = SignalQuality::good;
    snapshot.detectionMode = DetectionMode::directShoulders;
    snapshot.landmarks = std::move(joints);
    return snapshot;
}

QStringList titles(const std::vector<debuginput::MetricCard>& cards) {
    QStringList list;
    for (const auto& card : cards) list << card.title;
    return list;
}

// Without a snapshot, the signal, mode and confidence cards read a dash in the secondary tone,
// while the model-quality card still names the backend.
TEST(DebugInputMetrics, CardsFollowTheSnapshotAndTheBackend) {
    using Card = debuginput::MetricCard;
    const auto none = debuginput::metricCards(std::nullopt, DetectionBackend::best);
    EXPECT_EQ(none, (std::vector<Card>{{"Signal", "\u2014", DebugTone::secondary},
                                        {"Mode", "\u2014", DebugTone::secondary},
                                        {"Detection Model Quality", "Best", DebugTone::primary},
                                        {"Overall Confidence", "\u2014", DebugTone::secondary}}));

    // A "Best Model" card goes before the confidence card only for the best backend with an
    // experimental model label set. The mediaPipePose backend also reads "Best" but never gets
    // that card.
    LiveAnalysisSnapshot labelled = snapshotWith(0.6);
    labelled.experimentalModelLabel = QStringLiteral("posture v6");
    const QStringList withModel = {"Signal", "Mode", "Detection Model Quality", "Best Model", "Overall Confidence"};
    const QStringList withoutModel = {"Signal", "Mode", "Detection Model Quality", "Overall Confidence"};
    EXPECT_EQ(titles(debuginput::metricCards(labelled, DetectionBackend::best)), withModel);
    EXPECT_EQ(debuginput::metricCards(labelled, DetectionBackend::best)[3].value, QStringLiteral("posture v6"));
    EXPECT_EQ(titles(debuginput::metricCards(labelled, DetectionBackend::standard)), withoutModel);
    EXPECT_EQ(debuginput::metricCards(labelled, DetectionBackend::standard)[2].value, QStringLiteral("Standard"));
    EXPECT_EQ(titles(debuginput::metricCards(labelled, DetectionBackend::mediaPipePose)), withoutModel);
    EXPECT_EQ(debuginput::metricCards(labelled, DetectionBackend::mediaPipePose)[2].value, QStringLiteral("Best"));
    EXPECT_EQ(titles(debuginput::metricCards(snapshotWith(0.6), DetectionBackend::best)), withoutModel);

    // Degraded signal and the fallback estimate mode both read in yellow.
    LiveAnalysisSnapshot degraded = snapshotWith(0.3);
    degraded.signalQuality = SignalQuality::degraded;
    degraded.detectionMode = DetectionMode::fallbackEstimate;
    const auto cards = debuginput::metricCards(degraded, DetectionBackend::best);
    EXPECT_EQ(cards[0], (Card{"Signal", "Degraded", DebugTone::yellow}));
    EXPECT_EQ(cards[1], (Card{"Mode", "Estimate", DebugTone::yellow}));
}

// Confidence shows two decimal places. A value of 0.5 and above is green, 0.25 up to just below
// 0.5 is yellow, and below 0.25 is red, while exactly 0 reads "0.00" in the secondary tone.
TEST(DebugInputMetrics, ConfidenceColoursAndTexts) {
    const std::tuple<double, const char*, DebugTone> cases[] = {
        {0.5, "0.50", DebugTone::green},  {0.49, "0.49", DebugTone::yellow}, {0.25, "0.25", DebugTone::yellow},
        {0.24, "0.24", DebugTone::red},   {0, "0.00", DebugTone::secondary},
    };
    for (const auto& [confidence, text, tone] : cases) {
        const auto card = debuginput::metricCards(snapshotWith(confidence), DetectionBackend::best).back();
        EXPECT_EQ(card.value, QString::fromLatin1(text));
        EXPECT_EQ(card.tone, tone) << confidence;
    }
}

// Five rows come in a fixed order whatever joints arrive. The first nose wins over the later one
// and its 0.1 confidence reads red, a kind with no joint reads dashes, and the right shoulder's
// 0.8 reads green. Coordinates show three decimal places and confidence two.
TEST(DebugInputMetrics, JointRowsShowTheFirstJointOfEachTrackedKind) {
    using Kind = TrackedJoint::Kind;
    const std::vector<TrackedJoint> joints = {
        {Kind::leftEye, 0.1, 0.1, std::nullopt, 0.9},  {Kind::nose, 0.5, 0.25, std::nullopt, 0.1},
        {Kind::nose, 0.9, 0.9, std::nullopt, 0.9},     {Kind::neck, 0.4, 0.4, std::nullopt, 0.9},
        {Kind::rightShoulder, 0.7, 0.2, std::nullopt, 0.8},
    };
    const auto rows = debuginput::jointRows(snapshotWith(0.5, joints));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (debuginput::JointRow{Kind::nose, "Nose", "0.500", "0.250", "0.10", DebugTone::red}));
    EXPECT_EQ(rows[1], (debuginput::JointRow{Kind::leftEar, "Left Ear", "\u2014", "\u2014", "\u2014", DebugTone::secondary}));
    EXPECT_EQ(rows[4].confidence, QStringLiteral("0.80"));
    EXPECT_EQ(rows[4].confidenceTone, DebugTone::green);
    // Without a snapshot, every row's coordinates are dashes.
    for (const auto& row : debuginput::jointRows(std::nullopt)) EXPECT_EQ(row.x, QStringLiteral("\u2014"));
}

// Percentages print as whole numbers with a sign. 0, 0.4 and -0.4 print as "0%" with no sign,
// while 0.5 prints "+0%".
TEST(DebugInputMetrics, SliderTexts) {
    const std::pair<double, const char*> cases[] = {{0, "0%"},     {0.4, "0%"},     {-0.4, "0%"}, {5, "+5%"},
                                                    {-80, "-80%"}, {200, "+200%"}, {-20, "-20%"}, {0.5, "+0%"}};
    for (const auto& [percent, text] : cases) EXPECT_EQ(debuginput::sensitivityText(percent), text) << percent;
}

// Every draft move is committed at once, so a three-step drag commits three values; the initial
// value passed to the constructor commits nothing.
TEST(DebugSensitivitySliderModel, CommitsEveryMoveAndFollowsOnlyRealChanges) {
    std::vector<double> commits;
    DebugSensitivitySliderModel slider(QStringLiteral("Body Lean Sensitivity"), 0, [&](double v) { commits.push_back(v); });
    EXPECT_TRUE(commits.empty()) << "the initial value is not a change";
    for (double position : {5.0, 10.0, 15.0}) slider.setDraftValue(position);  // a drag
    EXPECT_EQ(commits, (std::vector<double>{5, 10, 15}));
    // The committed value comes back as the stored one and moves nothing.
    EXPECT_FALSE(slider.follow(15));
    // A difference as small as 0.0005 from the committed 15 does not count as a change.
    EXPECT_FALSE(slider.follow(15.0005));
    EXPECT_EQ(slider.draftValue(), 15);
    // A value from elsewhere (a reset to defaults) moves the slider back.
    EXPECT_TRUE(slider.follow(0));
    EXPECT_EQ(slider.draftValue(), 0);
    EXPECT_EQ(slider.valueText(), QStringLiteral("0%"));
    // Following a stored value never commits, so the count stays at the drag's three.
    EXPECT_EQ(commits.size(), 3u);
}

TEST(DebugSensitivitySliderModel, AFailedSaveLeavesTheSliderWhereTheUserPutIt) {
    // A store whose writes throw on demand, placed behind a real SettingsService.
    struct Store final : test::RecordingStore {
        UserSettings stored = UserSettings::makeDefault(UserSettings::singletonID());
        UserSettings loadSettings() override { return stored; }
        void saveSettings(const UserSettings& s) override {
            if (failWrites) throw StorageError::databaseUnavailable();
            stored = s;
        }
    };
    auto store = std::make_shared<Store>();
    SettingsService settings(store);
    // The third sensitivity field is the shoulder hunch one, and commitSensitivity writes that
    // field alone.
    const auto& field = debuginput::sensitivitySettings()[2];
    EXPECT_EQ(field.label, QStringLiteral("Shoulder Hunch Sensitivity"));
    DebugSensitivitySliderModel slider(field.label, 0, [&](double v) {
        debuginput::commitSensitivity(settings, field.field, v);
    });
    slider.setDraftValue(25);
    EXPECT_EQ(settings.settings().shoulderHunchSensitivityPercent, 25);
    EXPECT_FALSE(slider.follow(settings.settings().shoulderHunchSensitivityPercent));  // the publication comes back
    EXPECT_EQ(settings.settings().forwardHeadSensitivityPercent, 0) << "only the slider's own field is written";
    // With writes failing, the service keeps 25 and no exception reaches the slider. Following the
    // unchanged stored value leaves the draft at 40.
    store->failWrites = true;
    slider.setDraftValue(40);
    EXPECT_EQ(settings.settings().shoulderHunchSensitivityPercent, 25);
    EXPECT_FALSE(slider.follow(settings.settings().shoulderHunchSensitivityPercent));
    EXPECT_EQ(slider.draftValue(), 40);
}

// ---- comparison cells ----------------------------------------------------------

TEST(SlouchComparisonCells, StatisticsOrTheirPlaceholder) {
    using Cell = SlouchComparisonModel::Cell;
    // MetricClassStats takes count, avg, min, max and stdDev in that order; complete stats fill
    // both lines and mark the cell as having data.
    MetricClassStats full{3, 0.5, 0.4, 0.6, 0.1};
    EXPECT_EQ(SlouchComparisonModel::cell(full), (Cell{"0.500 \u00B1 0.100", "[0.400\u20130.600] n=3", true}));
    MetricClassStats twelve{12, 0.3, 0.12, 0.45, 0.05};
    EXPECT_EQ(SlouchComparisonModel::cell(twelve).line2, QStringLiteral("[0.120\u20130.450] n=12"));
    // Missing stats read a dash over "n=0". Stats with any field missing show only their count.
    // Neither case is marked as having data.
    EXPECT_EQ(SlouchComparisonModel::cell(std::nullopt), (Cell{"\u2014", "n=0", false}));
    MetricClassStats partial{2, 0.5, std::nullopt, 0.6, 0.1};
    EXPECT_EQ(SlouchComparisonModel::cell(partial), (Cell{"\u2014", "n=2", false}));
    EXPECT_EQ(SlouchComparisonModel::metricDisplayName(QStringLiteral("interOcularShoulderRatio")),
              QStringLiteral("Ear/Shoulder Ratio"));
    // The comparison uses nine metric keys, as many as the lab's statistics.
    EXPECT_EQ(SlouchComparisonModel::metricKeys().size(), 9u);
}

// ---- live debug panel ------------------------------------------------------------

TEST(LiveDebugPanelContent, ThePlaceholderSnapshotReadsZeroJointsEstimatePoor) {
    // What the session sends for a frame whose analysis failed.
    LiveAnalysisSnapshot placeholder;
    // With both v2 flags set, every row in all eight sections reads 0.000 except the "Uses v2"
    // rows, which read 1.000. The last section's summary repeats the summary line.
    placeholder.detectionMode = DetectionMode::fallbackEstimate;
    placeholder.signalQuality = SignalQuality::poor;
    placeholder.forwardHeadUsingV2 = true;
    placeholder.bodyLeanUsingV2 = true;
    EXPECT_EQ(livedebug::summaryLine(placeholder), QStringLiteral("0 joints \u2022 mode: Estimate \u2022 signal: Poor"));
    const auto sections = livedebug::sections(placeholder);
    ASSERT_EQ(sections.size(), 8u);
    for (const auto& section : sections) {
        for (const auto& row : section.rows) {
            EXPECT_EQ(row.value, row.label == QStringLiteral("Uses v2") ? QStringLiteral("1.000") : QStringLiteral("0.000"))
                << section.title.toStdString() << " / " << row.label.toStdString();
        }
    }
    EXPECT_EQ(sections.back().summary, livedebug::summaryLine(placeholder));
    EXPECT_EQ(sections[6].rows[1].label, QStringLiteral("Ear\u2013shoulder Y gap"));
}

// Values keep their sign and round to three places, so -0.0421 reads "-0.042". The v2 flags read
// "0.000" or "1.000", and five landmarks give "5 joints".
TEST(LiveDebugPanelContent, ValuesKeepTheirSignAndTheFlagsReadZeroOrOne) {
    LiveAnalysisSnapshot snapshot;
    snapshot.rawEarMidpointXOffset = -0.0421;
    snapshot.forwardHeadUsingV2 = false;
    snapshot.bodyLeanUsingV2 = true;
    snapshot.detectionMode = DetectionMode::directShoulders;
    snapshot.signalQuality = SignalQuality::good;
    snapshot.landmarks.resize(5);
    const auto sections = livedebug::sections(snapshot);
    EXPECT_EQ(sections[0].rows[2], (livedebug::Row{"Uses v2", "0.000"}));
    EXPECT_EQ(sections[1].rows[2], (livedebug::Row{"Uses v2", "1.000"}));
    EXPECT_EQ(sections[2].rows[0], (livedebug::Row{"Ear X offset", "-0.042"}));
    EXPECT_EQ(livedebug::summaryLine(snapshot), QStringLiteral("5 joints \u2022 mode: Direct \u2022 signal: Good"));
}

}  // namespace
