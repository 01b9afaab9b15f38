/*
 * Stores labelled debug captures in one folder as pairs of files, a JPEG and a JSON record that
 * share a time-stamped stem, and keeps per-calibration aggregate statistics beside them.
 * saveCapture writes both files and then recomputes the aggregates for that calibration. Reading
 * scans every JSON record in the folder, leaves out aggregates files and any record that cannot be
 * opened or decoded, and keeps only records of the requested calibration. Failures surface as
 * DebugLabError in the file domain. The clock is injectable, so stems and computedAt can be
 * controlled.
 */
#include "debug/DebugLabService.h"

#include "debug/DebugLabError.h"
#include "debug/JpegExport.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/StoredForms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

// An empty support directory yields an empty folder, which ensureDirectory later rejects.
QString defaultFolder() {
    const QString data = paths::applicationSupportDirectory();
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("labelling_data"));
}

// Every file error has code 0; only the description varies.
DebugLabError fileError(const QString& description) {
    return {QLatin1String(DebugLabError::fileDomain), 0, description};
}

bool isCaptureRecordName(const QString& name) {
    // Needs a dot after the first character, a lower-case json extension and no aggregates prefix.
    // Example: "a.json" passes, ".json" does not.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && QStringView(name).mid(dot + 1) == QLatin1String("json") &&
           !name.startsWith(QLatin1String(DebugLabService::aggregatesPrefix));
}

}  // namespace

// The nine metrics summarised for each class in the aggregates, in this order.
const std::vector<QString>& DebugLabService::metricKeys() {
    static const std::vector<QString> keys = {
        QStringLiteral("verticalCompression"),      QStringLiteral("shoulderSlope"),
        QStringLiteral("noseShoulderOffsetX"),      QStringLiteral("noseShoulderOffsetY"),
        QStringLiteral("interOcularShoulderRatio"), QStringLiteral("asymmetricRoll"),
        QStringLiteral("forwardHeadScore"),         QStringLiteral("shoulderRoundingScore"),
        QStringLiteral("neckAngleScore"),
    };
    return keys;
}

// A null clock falls back to the shared system clock, and no folder falls back to labelling_data
// under the support directory.
DebugLabService::DebugLabService(std::optional<QString> folder, std::shared_ptr<const Clock> clock)
    : folder_(folder ? *folder : defaultFolder()), clock_(clock ? std::move(clock) : SystemClock::shared()) {}

// The name is the prefix, the upper-case calibration id, then .json, inside the folder.
QString DebugLabService::aggregatesPath(const QUuid& calibrationId) const {
    return QDir(folder_).filePath(QLatin1String(aggregatesPrefix) + stored::uuidUpperText(calibrationId) +
                                  QStringLiteral(".json"));
}

void DebugLabService::ensureDirectory() const {
    if (folder_.isEmpty()) throw fileError(QStringLiteral("There is no data folder for the labelled captures."));
    const QFileInfo info(folder_);
    // An existing entry, or a symlink even if it is dangling, counts as present and is not created
    // again.
    if (info.exists() || info.isSymLink()) return;
    if (!paths::ensurePrivateDirectory(folder_)) {
        throw fileError(QStringLiteral("The folder “%1” couldn’t be created.").arg(info.fileName()));
    }
}

void DebugLabService::writeFile(const QString& path, const QByteArray& data) const {
    // Any failure of the write becomes a file error that names the file and the folder.
    if (!privatefile::writeOwnFileAtomically(path, data)) {
        throw fileError(QStringLiteral("The file “%1” couldn’t be saved in the folder “%2”.")
                            .arg(QFileInfo(path).fileName(), QFileInfo(folder_).fileName()));
    }
}

QString DebugLabService::newStem() const {
    // Uses local time from the injected clock in the C locale, so the stem is yyyyMMdd_HHmmss, an
    // underscore and 8 lower-case hex characters. The random part keeps two captures in the same
    // second apart.
    const QDateTime local = clock_->now().toTimeZone(stored::currentTimeZone());
    const QString random = QUuid::createUuid().toString(QUuid::Id128).toLower().left(8);
    return QLocale::c().toString(local, QStringLiteral("yyyyMMdd_HHmmss")) + u'_' + random;
}

void DebugLabService::saveCapture(const DebugMetricSnapshot& metrics, const std::optional<PostureSample>& sample,
                                  PostureLabel label, const std::optional<QString>& note,
                                  const std::optional<QString>& sessionTag,
                                  std::optional<CameraAzimuthTag> cameraAzimuthTag,
                                  std::optional<DistanceBandTag> distanceBandTag, const QUuid& calibrationId,
                                  const PixelBuffer& pixelBuffer) {
    // Fails before any file is written if the folder is missing and cannot be made.
    ensureDirectory();
    const QString stem = newStem();
    const QDir folder(folder_);

    // The image is encoded and written first; if either step throws, no JSON record is written.
    const QByteArray jpeg = jpegexport::encode(pixelBuffer);
    writeFile(folder.filePath(stem + QStringLiteral(".jpg")), jpeg);

    LabeledCapture capture;
    capture.id = QUuid::createUuid();
    capture.capturedAt = metrics.timestamp;
    capture.label = label;
    capture.note = note;
    capture.sessionTag = sessionTag;
    capture.cameraAzimuthTag = cameraAzimuthTag;
    capture.distanceBandTag = distanceBandTag;
    capture.calibrationId = calibrationId;
    // The record stores the image name relative to the folder, not a full path.
    capture.imagePath = stem + QStringLiteral(".jpg");
    capture.frameConfidence = metrics.frameConfidence;
    capture.verticalCompression = metrics.verticalCompression;
    capture.faceArea = metrics.faceArea;
    capture.shoulderSlope = metrics.shoulderSlope;
    // The nose-to-centroid metrics are saved under the noseShoulderOffset names.
    capture.noseShoulderOffsetX = metrics.noseToCentroidX;
    capture.noseShoulderOffsetY = metrics.noseToCentroidY;
    capture.interOcularShoulderRatio = metrics.interOcularShoulderRatio;
    capture.asymmetricRoll = metrics.asymmetricRoll;
    capture.headPitchProxy = metrics.headPitchProxy;
    // Without a sample, the three score fields keep their defaults from LabeledCapture.
    if (sample) {
        capture.forwardHeadScore = sample->forwardHeadScore;
        capture.shoulderRoundingScore = sample->shoulderRoundingScore;
        capture.neckAngleScore = sample->neckAngleScore;
    }
    capture.verticalCompressionDelta = metrics.verticalCompressionDelta;
    capture.faceAreaDelta = metrics.faceAreaDelta;
    capture.shoulderSlopeDelta = metrics.shoulderSlopeDelta;
    capture.noseShoulderOffsetXDelta = metrics.noseToCentroidXDelta;
    capture.noseShoulderOffsetYDelta = metrics.noseToCentroidYDelta;
    capture.interOcularShoulderRatioDelta = metrics.interOcularShoulderRatioDelta;
    capture.asymmetricRollDelta = metrics.asymmetricRollDelta;
    capture.headPitchProxyDelta = metrics.headPitchProxyDelta;
    writeFile(folder.filePath(stem + QStringLiteral(".json")), capture.encode());

    // Aggregates are rebuilt from disk after every save, including the record just written.
    recomputeAggregates(calibrationId);
}

std::vector<LabeledCapture> DebugLabService::readCaptures(const QUuid& calibrationId) const {
    const QDir folder(folder_);
    // Throws only when the folder is absent or unreadable; an empty folder yields an empty list.
    if (!QFileInfo(folder_).isDir() || !folder.isReadable()) {
        throw fileError(QStringLiteral("The folder “%1” couldn’t be opened.").arg(QFileInfo(folder_).fileName()));
    }
    std::vector<LabeledCapture> captures;
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!isCaptureRecordName(name)) continue;
        QFile file(folder.filePath(name));
        // A file that cannot be opened is skipped without an error.
        if (!file.open(QIODevice::ReadOnly)) continue;
        try {
            LabeledCapture capture = LabeledCapture::decode(file.readAll());
            // Only DebugLabError is caught here; records that belong to other calibrations are
            // dropped.
            if (capture.calibrationId == calibrationId) captures.push_back(std::move(capture));
        } catch (const DebugLabError&) {
            // Unreadable records are left out, never deleted.
        }
    }
    return captures;
}

std::vector<LabeledCapture> DebugLabService::captures(std::optional<PostureLabel> label, const QUuid& calibrationId) {
    ensureDirectory();
    std::vector<LabeledCapture> result = readCaptures(calibrationId);
    // With a label given, captures with the other label are removed.
    if (label) std::erase_if(result, [&](const LabeledCapture& capture) { return capture.label != *label; });
    // Newest first. The stable sort keeps name order among captures with equal timestamps.
    std::stable_sort(result.begin(), result.end(), [](const LabeledCapture& a, const LabeledCapture& b) {
        return a.capturedAt > b.capturedAt;
    });
    return result;
}

MetricStatsByKey DebugLabService::classStatistics(const std::vector<LabeledCapture>& captures) {
    MetricStatsByKey statistics;
    for (const QString& key : metricKeys()) {
        std::vector<double> values;
        for (const LabeledCapture& capture : captures) {
            // A capture counts only toward the metrics it has a value for, so sampleCount can
            // differ between keys.
            if (auto value = capture.metric(key)) values.push_back(*value);
        }
        MetricClassStats stats;
        stats.sampleCount = std::int64_t(values.size());
        // With no values, only sampleCount 0 is set; the other fields keep the MetricClassStats
        // defaults.
        if (!values.empty()) {
            const double n = double(values.size());
            double sum = 0;
            for (double value : values) sum += value;
            // Population statistics: the variance divides by n. Example: values 1, 2 and 3 give
            // avg 2, squares 2 and stdDev sqrt(2/3), about 0.816.
            const double avg = sum / n;
            double squares = 0;
            for (double value : values) squares += (value - avg) * (value - avg);
            stats.avg = avg;
            stats.min = *std::min_element(values.begin(), values.end());
            stats.max = *std::max_element(values.begin(), values.end());
            stats.stdDev = std::sqrt(squares / n);
        }
        statistics[key] = stats;
    }
    return statistics;
}

void DebugLabService::recomputeAggregates(const QUuid& calibrationId) {
    ensureDirectory();
    std::vector<LabeledCapture> slouching;
    std::vector<LabeledCapture> notSlouching;
    for (LabeledCapture& capture : readCaptures(calibrationId)) {
        (capture.label == PostureLabel::slouching ? slouching : notSlouching).push_back(std::move(capture));
    }
    LabelAggregates aggregates;
    aggregates.calibrationScopeId = calibrationId;
    aggregates.computedAt = clock_->now();
    aggregates.totalCaptures = std::int64_t(slouching.size() + notSlouching.size());
    aggregates.classes.slouching = classStatistics(slouching);
    aggregates.classes.notSlouching = classStatistics(notSlouching);
    writeFile(aggregatesPath(calibrationId), aggregates.encode());
}

LabelAggregates DebugLabService::loadAggregates(const QUuid& calibrationId) {
    const QString path = aggregatesPath(calibrationId);
    const QFileInfo info(path);
    // A missing file is computed first. An existing one is read as stored, without recomputing.
    if (!info.exists() && !info.isSymLink()) recomputeAggregates(calibrationId);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw fileError(QStringLiteral("The file “%1” couldn’t be opened.").arg(info.fileName()));
    }
    // Decode failures propagate to the caller.
    return LabelAggregates::decode(file.readAll());
}

}  // namespace alignetta
