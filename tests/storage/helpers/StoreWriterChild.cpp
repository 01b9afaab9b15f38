// A monitoring-like writer for the crash test: appends numbered samples to a
// store without pause and reports each point at which everything appended
// so far is committed, until it is killed. With "session" it first opens the
// samples' session row and stores a reminder after every batch, as a
// monitoring session does.
//
//   alignetta_store_writer_child <database> <defaults file> <first sample number> [session]
#include "model/PostureSample.h"
#include "model/ReminderEvent.h"
#include "model/Session.h"
#include "platform/TimeOrderedUuid.h"
#include "platform/UserDefaults.h"
#include "storage/StorageService.h"

#include <QCoreApplication>
#include <QUuid>

#include <cstdio>

using namespace alignetta;

namespace {

// Sample number n is stamped half a second after number n - 1.
const QDateTime kFirstSampleTime = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
const QUuid kSessionId(QStringLiteral("{3f1c2b7e-0d4a-4c55-8f0e-2a9b6c1d7e01}"));

PostureSample numberedSample(qint64 number) {
    PostureSample sample;
    sample.timestamp = kFirstSampleTime.addMSecs(number * 500);
    sample.id = timeOrderedUuid(sample.timestamp);
    sample.sessionId = kSessionId;
    sample.postureStrain = number % 90;
    sample.forwardHeadScore = double(number % 60);
    sample.bodyLeanScore = double(number % 40);
    sample.shoulderRoundingScore = double(number % 30);
    sample.neckAngleScore = double(number % 50);
    sample.estimatedNeckLoadLbs = 10 + double(number % 30);
    sample.severity = SeverityLevel::forStrain(sample.postureStrain);
    sample.landmarkConfidence = 0.9;
    return sample;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <database> <defaults file> <first sample number> [session]\n", argv[0]);
        return 2;
    }
    UserDefaults defaults(QString::fromLocal8Bit(argv[2]));
    StorageService store(QString::fromLocal8Bit(argv[1]), defaults);
    if (!store.isDatabaseAvailable()) {
        std::fprintf(stderr, "the store could not open its database\n");
        return 1;
    }
    qint64 next = QByteArray(argv[3]).toLongLong();
    const bool withSession = argc == 5 && QByteArray(argv[4]) == "session";
    if (withSession) {
        Session session;
        session.id = kSessionId;
        session.startedAt = kFirstSampleTime.addSecs(-1);
        session.calibrationId = QUuid::createUuid();
        store.saveSession(session);
    }
    for (;;) {
        // A full batch goes to the buffer's queue on its own; the flush waits
        // for it and writes the few samples after it.
        for (int i = 0; i < 57; ++i) store.appendSample(numberedSample(next++));
        store.flushSamples();
        if (withSession) {
            const PostureSample last = numberedSample(next - 1);
            ReminderEvent reminder;
            reminder.id = QUuid::createUuid();
            reminder.sessionId = kSessionId;
            reminder.timestamp = last.timestamp;
            reminder.postureStrainAtTrigger = last.postureStrain;
            reminder.neckLoadAtTrigger = last.estimatedNeckLoadLbs;
            store.saveReminderEvent(reminder);
        }
        std::printf("committed %lld\n", static_cast<long long>(next));
        std::fflush(stdout);
    }
}
