/*
 * Turns one calibration's stored label aggregates into the texts of a table that compares
 * slouching with not slouching. loadAggregates must run first: it asks the scope callback for the
 * calibration, loads through the lab service and keeps the result. The count, header and cell
 * methods all read that kept copy. With no scope, or after a failed load, every count is 0 and
 * every cell is empty.
 */
#include "debug/SlouchComparisonModel.h"

#include "debug/DebugNumberFormat.h"

#include <exception>
#include <map>

namespace alignetta {

const std::vector<QString>& SlouchComparisonModel::metricKeys() {
    // The lab service's own order of computation.
    return DebugLabService::metricKeys();
}

QString SlouchComparisonModel::metricDisplayName(const QString& key) {
    static const std::map<QString, QString> names = {
        {QStringLiteral("verticalCompression"), QStringLiteral("Vertical Compression")},
        {QStringLiteral("shoulderSlope"), QStringLiteral("Shoulder Slope")},
        {QStringLiteral("noseShoulderOffsetX"), QStringLiteral("Nose-Shoulder Offset X")},
        {QStringLiteral("noseShoulderOffsetY"), QStringLiteral("Nose-Shoulder Offset Y")},
        {QStringLiteral("interOcularShoulderRatio"), QStringLiteral("Ear/Shoulder Ratio")},
        {QStringLiteral("asymmetricRoll"), QStringLiteral("Asymmetric Roll")},
        {QStringLiteral("forwardHeadScore"), QStringLiteral("Forward Head Lean Score")},
        {QStringLiteral("shoulderRoundingScore"), QStringLiteral("Shoulder Hunch Score")},
        {QStringLiteral("neckAngleScore"), QStringLiteral("Head Tilt Score")},
    };
    const auto found = names.find(key);
    // A key without a display name is shown as the key itself.
    return found == names.end() ? key : found->second;
}

SlouchComparisonModel::SlouchComparisonModel(std::function<std::optional<QUuid>()> calibrationScope,
                                             DebugLabServiceProtocol& labService)
    : calibrationScope_(std::move(calibrationScope)), labService_(labService) {}

void SlouchComparisonModel::loadAggregates() {
    const std::optional<QUuid> scope = calibrationScope_();
    if (!scope) {
        aggregates_.reset();
        return;
    }
    try {
        // Any std::exception from the load also clears the earlier aggregates, so numbers from a
        // previous load are not shown.
        aggregates_ = labService_.loadAggregates(*scope);
    } catch (const std::exception&) {
        aggregates_.reset();  // shown as the empty state, on purpose without a message
    }
}

// The returned pointer points into aggregates_ and stays valid only until the next loadAggregates.
const MetricStatsByKey* SlouchComparisonModel::statistics(PostureLabel label) const {
    if (!aggregates_) return nullptr;
    return label == PostureLabel::slouching ? &aggregates_->classes.slouching : &aggregates_->classes.notSlouching;
}

namespace {
// A label's capture count is taken from its verticalCompression entry; a missing entry counts as
// 0.
std::int64_t verticalCompressionCount(const MetricStatsByKey* stats) {
    if (!stats) return 0;
    const auto found = stats->find(QStringLiteral("verticalCompression"));
    return found == stats->end() ? 0 : found->second.sampleCount;
}
}  // namespace

std::int64_t SlouchComparisonModel::slouchingCount() const {
    return verticalCompressionCount(statistics(PostureLabel::slouching));
}

std::int64_t SlouchComparisonModel::notSlouchingCount() const {
    return verticalCompressionCount(statistics(PostureLabel::notSlouching));
}

QString SlouchComparisonModel::headerText() const {
    // For example "Slouching: 12 | Not Slouching: 9".
    return QStringLiteral("Slouching: %1 | Not Slouching: %2").arg(slouchingCount()).arg(notSlouchingCount());
}

SlouchComparisonModel::Cell SlouchComparisonModel::cell(PostureLabel label, const QString& key) const {
    const MetricStatsByKey* stats = statistics(label);
    if (!stats) return cell(std::nullopt);
    const auto found = stats->find(key);
    return cell(found == stats->end() ? std::nullopt : std::optional(found->second));
}

SlouchComparisonModel::Cell SlouchComparisonModel::cell(const std::optional<MetricClassStats>& stats) {
    // A cell is filled only with a positive count and all four values present: the first text
    // holds the mean and deviation, the second the range plus " n=" and the count. Otherwise the
    // cell gets an em dash, "n=" with the count (0 when the stats are missing) and a false flag.
    if (stats && stats->sampleCount > 0 && stats->avg && stats->stdDev && stats->min && stats->max) {
        return {debugformat::meanAndDeviation(*stats->avg, *stats->stdDev),
                debugformat::range(*stats->min, *stats->max) + QStringLiteral(" n=") +
                    QString::number(stats->sampleCount),
                true};
    }
    return {QStringLiteral("\u2014"), QStringLiteral("n=") + QString::number(stats ? stats->sampleCount : 0), false};
}

}  // namespace alignetta
