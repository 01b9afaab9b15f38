/*
 * Assembles the Derived Metrics table's rows and cell texts from whichever inputs exist: the
 * calibration profile, debug snapshot, posture sample and live analysis snapshot. Three row
 * builders set the placeholder policy. Calibrated rows format the profile's statistics,
 * uncalibrated rows show dashes in the calibration cells, and score rows carry only a live value.
 * derivedMetricRows reads each value through member pointers, so a missing input yields an empty
 * value rather than a failure. DerivedMetricCells::of turns one row into the texts, delta tone and
 * opacity the table view paints, and derivedMetricColumns fixes the layout.
 */
#include "debug/DerivedMetricRows.h"

#include "debug/DebugNumberFormat.h"

#include <cmath>

namespace alignetta {

namespace {

// The cell placeholders. "?" means the calibration cells wait for a profile, and the dash means
// the cell does not apply to the row. The filled or hollow circle marks whether a signal is there.
const QString kQuestion = QStringLiteral("?");
const QString kDash = QStringLiteral("\u2014");
const QString kFilled = QStringLiteral("\u25CF");
const QString kHollow = QStringLiteral("\u25CB");

// One metric's calibration statistics, plus the profile's flag for whether that metric was
// available during calibration.
struct Statistics {
    double avg, min, max, stdDev;
    bool available;
};

// Starts every text cell at "?" and fills all three only when a profile exists. The live value and
// delta pass through untouched, so a row can show live data with no calibration. With a profile,
// the signal mark follows its availability flag, not the live value.
DebugMetricRow calibrated(const char* id, const QString& name, const QString& help,
                          const std::optional<CalibrationMetricProfile>& profile,
                          Statistics (*stats)(const CalibrationMetricProfile&), std::optional<double> live,
                          std::optional<double> delta) {
    DebugMetricRow row{QString::fromLatin1(id), name, help, kQuestion, kQuestion, live, delta, kQuestion};
    if (profile) {
        const Statistics s = stats(*profile);
        row.calibrationAvgStdDev = debugformat::meanAndDeviation(s.avg, s.stdDev);
        row.calibrationRange = debugformat::range(s.min, s.max);
        row.signalIndicator = s.available ? kFilled : kHollow;
    }
    return row;
}

// The calibration cells are always dashes. The signal mark is filled exactly when a live value
// exists, so a live reading of 0.0 still counts as present.
DebugMetricRow uncalibrated(const char* id, const QString& name, const QString& help, std::optional<double> live,
                            std::optional<double> delta) {
    return {QString::fromLatin1(id), name, help, kDash, kDash, live, delta, live ? kFilled : kHollow};
}

// Scores never carry a delta, so their delta cell stays empty. Their signal mark is a dash
// whatever the value.
DebugMetricRow score(const char* id, const QString& name, const QString& help, std::optional<double> live) {
    return {QString::fromLatin1(id), name, help, kDash, kDash, live, std::nullopt, kDash};
}

// A field of an optional container: absent with the container.
template <typename Container, typename Field>
std::optional<double> field(const std::optional<Container>& container, Field Container::*member) {
    // An absent container gives none; a present one gives its field as an optional double.
    if (!container) return std::nullopt;
    return (*container).*member;
}

}  // namespace

std::vector<DebugMetricRow> derivedMetricRows(const std::optional<CalibrationMetricProfile>& profile,
                                              const std::optional<DebugMetricSnapshot>& metrics,
                                              const std::optional<PostureSample>& sample,
                                              const std::optional<LiveAnalysisSnapshot>& snapshot) {
    using P = CalibrationMetricProfile;
    using M = DebugMetricSnapshot;
    // The snapshot's members are themselves optional, so a snapshot that is present may still give
    // none for a metric it did not measure.
    auto metric = [&](std::optional<double> M::*member) -> std::optional<double> {
        return metrics ? (*metrics).*member : std::nullopt;
    };
    // This order is the table's order: four calibrated rows, the four nose-to-ear rows, two more
    // calibrated rows, then six scores. Each id is a short key that the table view does not draw.
    return {
        calibrated("vc", QStringLiteral("Vertical Compression"), QStringLiteral("Ear level vs. shoulder height"),
                   profile,
                   [](const P& p) {
                       return Statistics{p.verticalCompressionAvg, p.verticalCompressionMin, p.verticalCompressionMax,
                                         p.verticalCompressionStdDev, p.verticalCompressionAvailable};
                   },
                   metric(&M::verticalCompression), metric(&M::verticalCompressionDelta)),
        calibrated("ss", QStringLiteral("Shoulder Slope"), QStringLiteral("Left\u2013right shoulder tilt angle"), profile,
                   [](const P& p) {
                       return Statistics{p.shoulderSlopeAvg, p.shoulderSlopeMin, p.shoulderSlopeMax,
                                         p.shoulderSlopeStdDev, p.shoulderSlopeAvailable};
                   },
                   metric(&M::shoulderSlope), metric(&M::shoulderSlopeDelta)),
        calibrated("ncx", QStringLiteral("Nose\u2013Shoulder Offset X"),
                   QStringLiteral("Lateral nose position vs. shoulder midpoint"), profile,
                   [](const P& p) {
                       // Both nose offset rows read one shared availability flag, so with a
                       // profile the X and Y rows always show the same signal mark.
                       return Statistics{p.noseToCentroidXAvg, p.noseToCentroidXMin, p.noseToCentroidXMax,
                                         p.noseToCentroidXStdDev, p.noseToCentroidAvailable};
                   },
                   metric(&M::noseToCentroidX), metric(&M::noseToCentroidXDelta)),
        calibrated("ncy", QStringLiteral("Nose\u2013Shoulder Offset Y"),
                   QStringLiteral("Vertical nose position vs. shoulder midpoint"), profile,
                   [](const P& p) {
                       return Statistics{p.noseToCentroidYAvg, p.noseToCentroidYMin, p.noseToCentroidYMax,
                                         p.noseToCentroidYStdDev, p.noseToCentroidAvailable};
                   },
                   metric(&M::noseToCentroidY), metric(&M::noseToCentroidYDelta)),
        uncalibrated("nlx", QStringLiteral("Nose vs Left Ear X"), QStringLiteral("Horizontal nose offset from the left ear"),
                     metric(&M::noseToLeftEarX), metric(&M::noseToLeftEarXDelta)),
        uncalibrated("nly", QStringLiteral("Nose vs Left Ear Y"), QStringLiteral("Vertical nose offset from the left ear"),
                     metric(&M::noseToLeftEarY), metric(&M::noseToLeftEarYDelta)),
        uncalibrated("nrx", QStringLiteral("Nose vs Right Ear X"),
                     QStringLiteral("Horizontal nose offset from the right ear"), metric(&M::noseToRightEarX),
                     metric(&M::noseToRightEarXDelta)),
        uncalibrated("nry", QStringLiteral("Nose vs Right Ear Y"),
                     QStringLiteral("Vertical nose offset from the right ear"), metric(&M::noseToRightEarY),
                     metric(&M::noseToRightEarYDelta)),
        calibrated("ios", QStringLiteral("Ear / Shoulder Ratio"), QStringLiteral("Ear spacing relative to shoulder width"),
                   profile,
                   [](const P& p) {
                       return Statistics{p.interOcularShoulderRatioAvg, p.interOcularShoulderRatioMin,
                                         p.interOcularShoulderRatioMax, p.interOcularShoulderRatioStdDev,
                                         p.interOcularShoulderRatioAvailable};
                   },
                   metric(&M::interOcularShoulderRatio), metric(&M::interOcularShoulderRatioDelta)),
        calibrated("ar", QStringLiteral("Asymmetric Roll"), QStringLiteral("Left\u2013right shoulder height difference"),
                   profile,
                   [](const P& p) {
                       return Statistics{p.asymmetricRollAvg, p.asymmetricRollMin, p.asymmetricRollMax,
                                         p.asymmetricRollStdDev, p.asymmetricRollAvailable};
                   },
                   metric(&M::asymmetricRoll), metric(&M::asymmetricRollDelta)),
        score("fh", QStringLiteral("[Deprecated] Forward Head Lean v1"),
              QStringLiteral("Legacy ear-growth-only monitoring component (0\u2013100)"),
              field(sample, &PostureSample::forwardHeadScore)),
        score("fh2", QStringLiteral("Forward Head Lean"),
              QStringLiteral("Current torso-normalized monitoring component (0\u2013100)"),
              field(snapshot, &LiveAnalysisSnapshot::rawForwardHeadV2Score)),
        score("bl1", QStringLiteral("[Deprecated] Body Lean v1"),
              QStringLiteral("Legacy ear-vs-shoulder ratio component (0\u2013100)"),
              field(sample, &PostureSample::bodyLeanScore)),
        score("bl2", QStringLiteral("Body Lean"),
              QStringLiteral("Current shared ear/shoulder forward-growth component (0\u2013100)"),
              field(snapshot, &LiveAnalysisSnapshot::rawBodyLeanV2Score)),
        score("sr", QStringLiteral("Shoulder Hunch Score"), QStringLiteral("Monitoring component (0\u2013100)"),
              field(sample, &PostureSample::shoulderRoundingScore)),
        score("na", QStringLiteral("Head Tilt Score"), QStringLiteral("Monitoring component (0\u2013100)"),
              field(sample, &PostureSample::neckAngleScore)),
    };
}

// A delta of -0.07 gets a red tone because 0.07 > 0.05, while exactly 0.05 stays green. A row with
// no delta keeps tone none and empty delta text.
DerivedMetricCells DerivedMetricCells::of(const DebugMetricRow& row, bool sessionActive) {
    DerivedMetricCells cells;
    cells.liveMissing = !row.liveValue;
    cells.live = row.liveValue ? debugformat::fixed(*row.liveValue, 3) : kDash;
    if (row.delta) {
        cells.delta = debugformat::signedFixed3(*row.delta);
        cells.deltaTone = std::abs(*row.delta) > 0.05 ? DeltaTone::red : DeltaTone::green;
    }
    // Half opacity marks a value the running session should have sent but did not. With no session
    // a missing value is expected, so it is drawn at full opacity.
    cells.opacity = (!row.liveValue && sessionActive) ? 0.5 : 1.0;
    return cells;
}

// The widths sum to 620. The table view's help-text wrap width is derived from the name column's
// 180, so the two must change together.
const std::vector<DerivedMetricColumn>& derivedMetricColumns() {
    static const std::vector<DerivedMetricColumn> columns = {
        {QStringLiteral("Metric"), 180, Qt::AlignLeft},
        {QStringLiteral("Cal avg \u00B1 \u03C3"), 120, Qt::AlignRight},
        {QStringLiteral("Cal range"), 120, Qt::AlignRight},
        {QStringLiteral("Live"), 80, Qt::AlignRight},
        {QStringLiteral("\u0394"), 80, Qt::AlignRight},
        {QStringLiteral("Sig"), 40, Qt::AlignHCenter},
    };
    return columns;
}

}  // namespace alignetta
