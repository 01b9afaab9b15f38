#pragma once

#include "platform/DispatchQueue.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace alignetta {

// The launch metrics list: alignetta-launch-metrics.json in the temporary
// folder (QDir::tempPath(), so TMPDIR moves it), a JSON array of
// {"name": String, "durationSeconds": Double (unrounded)}. Each launch empties
// it first, so afterwards it holds that launch's measurements in the order
// they were taken.
//
// Two recorders append to it: LaunchProfiler (start-up phases, the launch
// compaction, the sign-in start) and AppStateLaunchProfiler (today's summary).
// Each runs its appends synchronously on its own serial queue, and both take
// the one file lock of LaunchMetricsFile, so every whole-file
// read-modify-write sees the previous one. Every file error is swallowed: a
// missing, foreign, linked or undecodable file counts as an empty list and
// is replaced by a fresh owner-only file; a failed write loses that record.
struct LaunchMetric {
    QString name;
    double durationSeconds = 0;

    friend bool operator==(const LaunchMetric&, const LaunchMetric&) = default;
};

namespace LaunchMetricsFile {
// <temporary folder>/alignetta-launch-metrics.json
QString path();
// Reads, appends and writes back under the shared lock.
void append(const QString& name, double durationSeconds);
// Deletes the file (a link planted there is removed, never followed).
void remove();
// The records of a file's content; absent when it is not a JSON array of
// records (decoding fails as a whole, like the list's decoder).
std::optional<std::vector<LaunchMetric>> decode(const QByteArray& content);
QByteArray encode(const std::vector<LaunchMetric>& metrics);
}  // namespace LaunchMetricsFile

// The start-up recorder. Callers run reset and appendMetric synchronously on
// queue(), as the start-up sequence does.
namespace LaunchProfiler {
// "com.nimbleworx.Alignetta.launch-profiler"
const std::shared_ptr<DispatchQueue>& queue();
QString metricsFilePath();
void reset();
void appendMetric(const QString& name, double durationSeconds);
// appendMetric run synchronously on queue().
void record(const QString& name, double durationSeconds);
}  // namespace LaunchProfiler

// The application state's recorder: the same file and format, through its own
// queue "com.nimbleworx.Alignetta.appstate-launch-profiler".
namespace AppStateLaunchProfiler {
const std::shared_ptr<DispatchQueue>& queue();
QString metricsFilePath();
// Runs synchronously on queue().
void appendMetric(const QString& name, double durationSeconds);
}  // namespace AppStateLaunchProfiler

// Seconds on a monotonic clock, for the start and end of a measurement.
double launchClockSeconds();

// "%.3f" of the seconds, locale-free (the log lines' format).
QString formatLaunchSeconds(double seconds);

}  // namespace alignetta
