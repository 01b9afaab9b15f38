/*
 * Keeps the launch metrics as a JSON array in one file in the temporary folder and lets two
 * recorders append to it. Each append reads the whole file, decodes it, adds one record and writes
 * the result back atomically. All of this runs under one process-wide mutex, so appends made on
 * the two recorders' queues never interleave. A missing or undecodable file starts a fresh list.
 * Also supplies a monotonic clock and a fixed three-decimal formatter for the measurements.
 */
#include "appstate/LaunchProfiler.h"

#include "platform/PrivateFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <chrono>
#include <mutex>

namespace alignetta {

namespace {
// Serialises the whole-file read-modify-writes of both recorders.
std::mutex& fileLock() {
    // A function-local static is built on first use with thread-safe initialisation, so both
    // recorders get this one mutex.
    static std::mutex lock;
    return lock;
}
}  // namespace

QString LaunchMetricsFile::path() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("alignetta-launch-metrics.json"));
}

std::optional<std::vector<LaunchMetric>> LaunchMetricsFile::decode(const QByteArray& content) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // A parse error or a top level that is not an array yields none; an empty array yields an
    // empty list, not none.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    std::vector<LaunchMetric> metrics;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue duration = object.value(QStringLiteral("durationSeconds"));
        // One bad element rejects the whole content, so append starts a fresh list instead of
        // keeping part of an old one.
        if (!value.isObject() || !name.isString() || !duration.isDouble()) return std::nullopt;
        metrics.push_back({name.toString(), duration.toDouble()});
    }
    return metrics;
}

QByteArray LaunchMetricsFile::encode(const std::vector<LaunchMetric>& metrics) {
    QJsonArray array;
    for (const LaunchMetric& metric : metrics)
        array.append(QJsonObject{{QStringLiteral("name"), metric.name},
                                 {QStringLiteral("durationSeconds"), metric.durationSeconds}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

void LaunchMetricsFile::append(const QString& name, double durationSeconds) {
    const QString file = path();
    // The path is computed outside the lock; only the read, append and write need to be
    // serialised.
    std::lock_guard lock(fileLock());
    std::vector<LaunchMetric> metrics;
    if (const auto content = privatefile::readOwnFile(file)) {
        if (auto decoded = decode(*content)) metrics = std::move(*decoded);
    }
    // A file holding [{"a",0.5}] followed by append("b",1.2) is written back as
    // [{"a",0.5},{"b",1.2}].
    metrics.push_back({name, durationSeconds});
    privatefile::writeOwnFileAtomically(file, encode(metrics));
}

void LaunchMetricsFile::remove() {
    // Taking the lock places the removal wholly before or after any append, so a running append
    // cannot write back records from before the reset.
    std::lock_guard lock(fileLock());
    privatefile::removeFile(path());
}

const std::shared_ptr<DispatchQueue>& LaunchProfiler::queue() {
    static const auto instance = std::make_shared<DispatchQueue>(QStringLiteral("com.nimbleworx.Alignetta.launch-profiler"));
    return instance;
}

QString LaunchProfiler::metricsFilePath() { return LaunchMetricsFile::path(); }

void LaunchProfiler::reset() { LaunchMetricsFile::remove(); }

void LaunchProfiler::appendMetric(const QString& name, double durationSeconds) {
    LaunchMetricsFile::append(name, durationSeconds);
}

void LaunchProfiler::record(const QString& name, double durationSeconds) {
    // Capturing by reference is sound because sync blocks until the block has run, while name and
    // durationSeconds still exist.
    queue()->sync([&] { appendMetric(name, durationSeconds); });
}

const std::shared_ptr<DispatchQueue>& AppStateLaunchProfiler::queue() {
    static const auto instance =
        std::make_shared<DispatchQueue>(QStringLiteral("com.nimbleworx.Alignetta.appstate-launch-profiler"));
    return instance;
}

QString AppStateLaunchProfiler::metricsFilePath() { return LaunchMetricsFile::path(); }

void AppStateLaunchProfiler::appendMetric(const QString& name, double durationSeconds) {
    queue()->sync([&] { LaunchMetricsFile::append(name, durationSeconds); });
}

double launchClockSeconds() {
    using namespace std::chrono;
    // The steady clock's epoch is arbitrary, so only differences such as end minus start mean
    // anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// For example, 1.23456 gives "1.235" and 2 gives "2.000".
QString formatLaunchSeconds(double seconds) {
    return QString::number(seconds, 'f', 3);  // always a full stop, whatever the locale
}

}  // namespace alignetta
