// Saves labelled captures into a folder without pause and reports each one
// ("saved <n>"), until it is killed.
//
//   alignetta_lab_writer_child <folder> <calibration id>
#include "debug/DebugLabService.h"

#include <QCoreApplication>
#include <QUuid>

#include <cstdio>

using namespace alignetta;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exactly two arguments must follow the program name, the folder and the calibration id. Any
    // other count exits with status 2 before a service is made or anything is written.
    if (argc != 3) return 2;
    DebugLabService lab(QString::fromLocal8Bit(argv[1]));
    const QUuid calibrationId(QString::fromLatin1(argv[2]));
    PixelBuffer frame = PixelBuffer::create(640, 480);
    // The loop has no exit of its own, so the process only ends when it is stopped from outside.
    for (long n = 0;; ++n) {
        // One byte changes on each pass, cycling through the 640 x 480 x 4 bytes, so consecutive
        // captures carry different pixel data.
        frame.data()[n % (640 * 480 * 4)] = static_cast<std::uint8_t>(n);
        DebugMetricSnapshot metrics;
        metrics.timestamp = QDateTime::currentDateTimeUtc();
        metrics.frameConfidence = 0.9;
        metrics.verticalCompression = double(n % 7);
        PostureSample sample;
        sample.forwardHeadScore = double(n % 50);
        // Odd n is labelled slouching and even n notSlouching, so the labels alternate from one
        // capture to the next.
        lab.saveCapture(metrics, sample, n % 2 ? PostureLabel::slouching : PostureLabel::notSlouching,
                        QStringLiteral("note %1").arg(n), std::nullopt, std::nullopt, std::nullopt, calibrationId,
                        frame);
        std::printf("saved %ld\n", n);
        // Flushing after each line lets a reader of the output see "saved n" as soon as that save
        // has returned.
        std::fflush(stdout);
    }
}
