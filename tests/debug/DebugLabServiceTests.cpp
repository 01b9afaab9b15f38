/*
 * Tests the debug lab's capture store: how JPEG export sizes frames and which error codes it uses,
 * a save that writes a scaled image, a JSON record and a per-calibration aggregates file with
 * owner-only permissions, a listing that filters and orders records, per-key population
 * statistics, and records that stay readable when a writer is killed mid-save. Most tests run on
 * LabFixture, whose folder does not exist until the lab creates it. Its manual clock sets the time
 * the lab stamps on stems and aggregates. The save helper moves that clock on by a second after
 * each save, and the failure tests check the domain, code and description that a DebugLabError
 * carries.
 */
#include "debug/DebugLabError.h"
#include "debug/DebugLabService.h"
#include "debug/JpegExport.h"
#include "platform/ChildProcess.h"
#include "platform/StoredForms.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <sys/stat.h>
#include <thread>

using namespace alignetta;
using namespace alignetta::test;
using namespace std::chrono_literals;

namespace {

// A lab on a fresh folder that does not exist yet, with a manual clock.
struct LabFixture : ::testing::Test {
    // The temporary directory must be declared before folder and lab, since members are built in
    // declaration order and each takes its path from the one before. Folder names a child that is
    // not created here, so tests can see the lab create it with mode 0700.
    TemporaryDirectory directory;
    QString folder = directory.filePath("labelling_data");
    // The lab reads this clock rather than the system time: the aggregates' computedAt equals its
    // start, and in UTC the stem's time part 091502 comes from it, not from the capture's own
    // timestamp.
    std::shared_ptr<ManualScheduler> clock =
        std::make_shared<ManualScheduler>(QDateTime(QDate(2026, 3, 4), QTime(9, 15, 2, 250), Qt::UTC));
    DebugLabService lab{folder, clock};
    QUuid calibration = QUuid::createUuid();

    // noseToCentroidX and its delta come back in the record as noseShoulderOffsetX and
    // noseShoulderOffsetXDelta, while noseToLeftEarX is left out. The optional verticalCompression
    // lets a test pass NaN or nothing.
    static DebugMetricSnapshot metrics(const QDateTime& at, std::optional<double> verticalCompression = 0.4) {
        DebugMetricSnapshot m;
        m.timestamp = at;
        m.frameConfidence = 0.8;
        m.verticalCompression = verticalCompression;
        m.faceArea = 0.06;
        m.shoulderSlope = -0.02;
        m.noseToCentroidX = 0.011;
        m.noseToCentroidY = 0.3;
        m.noseToLeftEarX = 0.5;  // not stored
        m.verticalCompressionDelta = 0.05;
        m.noseToCentroidXDelta = -0.004;
        return m;
    }

    // Only the three scores are expected in a record; postureStrain is set so a test can see it is
    // not written.
    static PostureSample sample(double forwardHead) {
        PostureSample s;
        s.forwardHeadScore = forwardHead;
        s.shoulderRoundingScore = 10;
        s.neckAngleScore = 20;
        s.postureStrain = 70;
        return s;
    }

    // Saves with no note, session tag, azimuth or distance tag, on a 64x48 frame unless another is
    // given.
    void save(PostureLabel label, const QDateTime& at, std::optional<PostureSample> s = sample(30),
              std::optional<double> verticalCompression = 0.4, PixelBuffer frame = PixelBuffer::create(64, 48)) {
        lab.saveCapture(metrics(at, verticalCompression), s, label, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, calibration, frame);
        // The next helper save is stamped one second after this one on the lab's clock.
        clock->advance(1000ms);
    }

    // Lists files only, hidden ones included and sorted by name, so a folder named like a record
    // never shows up here.
    QStringList files() const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // EXPECT is used because a failing ASSERT cannot return from a function with a value; an
    // unreadable file yields an empty object, and the caller's key checks fail instead.
    QJsonObject readObject(const QString& name) const {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Creates the folder first because the lab may not have made it yet; a failing ASSERT ends
    // only this helper, not the calling test.
    void writeRaw(const QString& name, const QByteArray& content) const {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Capture timestamps come from a fixed 08:00 UTC base, separate from the clock, so record
    // times and stem times can be told apart: at(0) is stored with the time part T08:00:00.000Z.
    QDateTime at(int seconds) const {
        return QDateTime(QDate(2026, 3, 4), QTime(8, 0), Qt::UTC).addSecs(seconds);
    }
};

// Keeps only the permission bits of the mode so they compare directly with 0700 and 0600.
mode_t permissions(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

}  // namespace

// The longer side is capped at 512 with the ratio kept, and smaller frames keep their size. For
// example, 640x480 scales by 512/640 to 512x384, 1000x10 gives 512x5 from 5.12, and 1025x3 gives
// 512x1 from about 1.5.
TEST(JpegExport, ScalesDownToFiveHundredTwelveNeverUp) {
    struct Case {
        int w, h, expectedW, expectedH;
    };
    for (const Case c : {Case{640, 480, 512, 384}, Case{1000, 10, 512, 5}, Case{400, 300, 400, 300},
                         Case{512, 300, 512, 300}, Case{480, 640, 384, 512}, Case{1025, 3, 512, 1}}) {
        EXPECT_EQ(jpegexport::scaledSize(c.w, c.h), QSize(c.expectedW, c.expectedH)) << c.w << "x" << c.h;
    }
}

// An empty buffer fails with code 1. A 2000x1 frame scales its height to 0.256, which leaves no
// row, and fails with code 3. Both errors use the domain "DebugLabService".
TEST(JpegExport, ImageFailuresCarryTheirCodes) {
    struct Case {
        PixelBuffer frame;
        int code;
        const char* description;
    };
    const Case cases[] = {
        {PixelBuffer(), 1, "Cannot get pixel buffer base address"},
        // A side that rounds to nothing.
        {PixelBuffer::create(2000, 1), 3, "Cannot create scaled context"},
    };
    // Each case must throw; reaching ADD_FAILURE means the frame was encoded.
    for (const Case& c : cases) {
        try {
            jpegexport::encode(c.frame);
            ADD_FAILURE() << "encoded";
        } catch (const DebugLabError& error) {
            EXPECT_EQ(error.domain(), "DebugLabService");
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.description(), c.description);
        }
    }
}

TEST_F(LabFixture, SaveWritesAScaledJpegAndARecordOwnerOnly) {
    PixelBuffer frame = PixelBuffer::create(640, 480);
    // Blue-green-red-alpha: a red frame.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Pixels are four bytes in blue, green, red, alpha order, so index 2 at 255 makes the
            // frame red.
            std::uint8_t* p = frame.row(y) + x * 4;
            p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
        }
    lab.saveCapture(metrics(at(0)), sample(30), PostureLabel::slouching, QStringLiteral("slumped"),
                    QStringLiteral("desk"), CameraAzimuthTag::right20, DistanceBandTag::far, calibration, frame);

    // The new folder is owner-only. Each of the three files (the JPEG, its record and the
    // aggregates file) is owner read-write only.
    EXPECT_EQ(permissions(folder), 0700u);
    const QStringList names = files();
    ASSERT_EQ(names.size(), 3) << names.join(", ").toStdString();
    const QString aggregates = QStringLiteral("label_aggregates_") + stored::uuidUpperText(calibration) + ".json";
    EXPECT_TRUE(names.contains(aggregates));
    for (const QString& name : names) EXPECT_EQ(permissions(QDir(folder).filePath(name)), 0600u) << qPrintable(name);

    const QString jpeg = names.filter(".jpg").value(0);
    const QString stem = jpeg.chopped(4);
    // The stem is eight date digits, an underscore, six time digits, an underscore and eight
    // lower-case hex digits.
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}_[0-9a-f]{8}$").match(stem).hasMatch()) << qPrintable(stem);
    const cv::Mat image = cv::imread(QDir(folder).filePath(jpeg).toStdString());
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, 512);
    EXPECT_EQ(image.rows, 384);
    // The centre of the 512x384 image is row 192, column 256. OpenCV reads channels as blue,
    // green, red, so [2] is red, and the bounds leave room for JPEG loss.
    const cv::Vec3b centre = image.at<cv::Vec3b>(192, 256);
    EXPECT_GT(centre[2], 240);
    EXPECT_LT(centre[0], 15);

    const QJsonObject record = readObject(stem + ".json");
    EXPECT_EQ(record["imagePath"].toString(), jpeg);
    // capturedAt is the metric snapshot's at(0) written in UTC with milliseconds, not the clock
    // time.
    EXPECT_EQ(record["capturedAt"].toString(), "2026-03-04T08:00:00.000Z");
    EXPECT_EQ(record["label"].toString(), "slouching");
    EXPECT_EQ(record["cameraAzimuthTag"].toString(), "right_20");
    EXPECT_EQ(record["distanceBandTag"].toString(), "far");
    EXPECT_EQ(record["noseShoulderOffsetX"].toDouble(), 0.011);
    EXPECT_EQ(record["noseShoulderOffsetXDelta"].toDouble(), -0.004);
    EXPECT_EQ(record["forwardHeadScore"].toDouble(), 30);
    EXPECT_FALSE(record.contains("noseToLeftEarX"));
    EXPECT_FALSE(record.contains("postureStrain"));
    EXPECT_FALSE(record.contains("headPitchProxy"));
    // The stem's hex suffix is not taken from the start of the record's id.
    EXPECT_NE(record["id"].toString().left(8).toLower(), stem.right(8));
}

// With no sample the record has no score keys, and the note, session tag and camera tags left out
// are absent too. The aggregates then count the score key 0 times and verticalCompression once.
TEST_F(LabFixture, SmallFrameKeepsItsSizeAndNoSampleMeansNoScores) {
    save(PostureLabel::notSlouching, at(0), std::nullopt, 0.4, PixelBuffer::create(400, 300));
    const QString jpeg = files().filter(".jpg").value(0);
    const cv::Mat image = cv::imread(QDir(folder).filePath(jpeg).toStdString());
    EXPECT_EQ(image.cols, 400);
    EXPECT_EQ(image.rows, 300);
    const QJsonObject record = readObject(jpeg.chopped(4) + ".json");
    for (const char* key : {"forwardHeadScore", "shoulderRoundingScore", "neckAngleScore", "note", "sessionTag",
                            "cameraAzimuthTag", "distanceBandTag"})
        EXPECT_FALSE(record.contains(QLatin1String(key))) << key;
    const LabelAggregates aggregates = lab.loadAggregates(calibration);
    EXPECT_EQ(aggregates.classes.notSlouching.at("forwardHeadScore").sampleCount, 0);
    EXPECT_EQ(aggregates.classes.notSlouching.at("verticalCompression").sampleCount, 1);
}

// The stem's time is the clock's time in local time: 09:15:02 UTC reads 091502 under UTC and
// 041502 when TZ is America/New_York, five hours behind.
TEST_F(LabFixture, StemUsesTheLocalTimeOfTheSaveNewYork) {
    save(PostureLabel::slouching, at(0));
    const QString stem = files().filter(".jpg").value(0).left(15);
    const bool newYork = qEnvironmentVariable("TZ") == "America/New_York";
    EXPECT_EQ(stem, newYork ? "20260304_041502" : "20260304_091502");
}

// Both saves run without advancing the clock, so they fall in the same second, yet two JPEGs and
// two records are listed.
TEST_F(LabFixture, TwoSavesInOneSecondGetDifferentStems) {
    lab.saveCapture(metrics(at(0)), std::nullopt, PostureLabel::slouching, {}, {}, {}, {}, calibration,
                    PixelBuffer::create(8, 8));
    lab.saveCapture(metrics(at(1)), std::nullopt, PostureLabel::slouching, {}, {}, {}, {}, calibration,
                    PixelBuffer::create(8, 8));
    EXPECT_EQ(files().filter(".jpg").size(), 2);
    EXPECT_EQ(lab.captures(std::nullopt, calibration).size(), 2u);
}

// A single save writes statistics for both labels, nine keys each. The label without captures has
// all-default stats, and a key with one slouching value has stdDev 0 and min equal to max. The
// fixture's snapshot never sets asymmetricRoll, so its count is 0.
TEST_F(LabFixture, FirstSaveWritesAggregatesForBothLabels) {
    save(PostureLabel::slouching, at(0));
    const LabelAggregates aggregates = lab.loadAggregates(calibration);
    EXPECT_EQ(aggregates.calibrationScopeId, calibration);
    EXPECT_EQ(aggregates.totalCaptures, 1);
    EXPECT_EQ(aggregates.computedAt, QDateTime(QDate(2026, 3, 4), QTime(9, 15, 2, 250), Qt::UTC));
    ASSERT_EQ(aggregates.classes.notSlouching.size(), 9u);
    for (const auto& [key, stats] : aggregates.classes.notSlouching) EXPECT_EQ(stats, MetricClassStats{}) << qPrintable(key);
    ASSERT_EQ(aggregates.classes.slouching.size(), 9u);
    for (const QString& key : {"verticalCompression", "shoulderSlope", "noseShoulderOffsetY", "forwardHeadScore"}) {
        const MetricClassStats& stats = aggregates.classes.slouching.at(key);
        EXPECT_EQ(stats.sampleCount, 1) << qPrintable(key);
        EXPECT_EQ(stats.stdDev, 0.0) << qPrintable(key);
        EXPECT_EQ(stats.min, stats.max);
    }
    EXPECT_EQ(aggregates.classes.slouching.at("asymmetricRoll").sampleCount, 0);
    // The stored file has only the count for a metric without values.
    EXPECT_EQ(readObject(QFileInfo(lab.aggregatesPath(calibration)).fileName())["classes"]
                  .toObject()["notSlouching"]
                  .toObject()["shoulderSlope"]
                  .toObject()
                  .keys(),
              QStringList{"sampleCount"});
}

// Statistics use the population deviation. shoulderSlope 1 to 4 has mean 2.5, and its squared
// deviations 2.25+0.25+0.25+2.25 = 5 divided by 4 give 1.25. neckAngleScore is set only for 1 and
// 2, giving count 2, avg 15, min 10, max 20 and stdDev 5.
TEST(DebugLabStatistics, PopulationStandardDeviationPerKey) {
    std::vector<LabeledCapture> captures;
    for (double v : {1.0, 2.0, 3.0, 4.0}) {
        LabeledCapture c;
        c.shoulderSlope = v;
        if (v < 3) c.neckAngleScore = 10 * v;
        captures.push_back(c);
    }
    const MetricStatsByKey stats = DebugLabService::classStatistics(captures);
    ASSERT_EQ(stats.size(), 9u);
    const MetricClassStats& slope = stats.at("shoulderSlope");
    EXPECT_EQ(slope.sampleCount, 4);
    EXPECT_EQ(slope.avg, 2.5);
    EXPECT_EQ(slope.min, 1.0);
    EXPECT_EQ(slope.max, 4.0);
    EXPECT_DOUBLE_EQ(*slope.stdDev, std::sqrt(1.25));
    EXPECT_EQ(stats.at("neckAngleScore"), (MetricClassStats{2, 15.0, 10.0, 20.0, 5.0}));
    EXPECT_EQ(stats.at("asymmetricRoll"), MetricClassStats{});

    // No captures still yields all nine keys, each with default stats.
    const MetricStatsByKey empty = DebugLabService::classStatistics({});
    ASSERT_EQ(empty.size(), 9u);
    for (const QString& key : DebugLabService::metricKeys()) EXPECT_EQ(empty.at(key), MetricClassStats{});
}

TEST_F(LabFixture, ListingSkipsWhatIsNotAReadableCaptureOfTheCalibration) {
    save(PostureLabel::slouching, at(10));
    save(PostureLabel::notSlouching, at(30));
    // Picks one of the two saved records; its name starts with a digit, unlike the aggregates
    // file's name.
    const QString mine = files().filter(QRegularExpression("^\\d.*\\.json$")).value(0);
    const QByteArray record = [&] {
        QFile file(QDir(folder).filePath(mine));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    // Hidden files are listed.
    LabeledCapture hidden = LabeledCapture::decode(record);
    // The hidden copy keeps the id of the record it came from and only gets a new capturedAt, yet
    // the listing counts it as a third capture.
    hidden.capturedAt = at(20);
    writeRaw(".hidden.json", hidden.encode());
    // Left out: another calibration, garbage, a bad label, an aggregates
    // name, an upper-case extension, a folder named like a record.
    LabeledCapture other = hidden;
    other.calibrationId = QUuid::createUuid();
    writeRaw("other.json", other.encode());
    writeRaw("garbage.json", "{\"id\": ");
    // Both label strings are replaced by a form the decoder does not accept, so this record is
    // dropped whichever label it had.
    writeRaw("badlabel.json", QByteArray(record).replace("\"slouching\"", "\"Slouching\"").replace("\"not_slouching\"", "\"Slouching\""));
    writeRaw("label_aggregates_capture.json", record);
    writeRaw("upper.JSON", record);
    QDir(folder).mkdir("folder.json");

    // The listing is ordered by capturedAt, newest first.
    const std::vector<LabeledCapture> all = lab.captures(std::nullopt, calibration);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].capturedAt, at(30));
    EXPECT_EQ(all[1].capturedAt, at(20));
    EXPECT_EQ(all[2].capturedAt, at(10));
    const std::vector<LabeledCapture> upright = lab.captures(PostureLabel::notSlouching, calibration);
    ASSERT_EQ(upright.size(), 1u);
    EXPECT_EQ(upright[0].capturedAt, at(30));

    // Recomputing counts exactly the three listed captures, the hidden copy included.
    lab.recomputeAggregates(calibration);
    EXPECT_EQ(lab.loadAggregates(calibration).totalCaptures, 3);
    // Nothing was deleted.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("garbage.json")));
}

TEST_F(LabFixture, EqualTimesKeepTheirListingOrder) {
    for (const char* name : {"a.json", "b.json", "c.json"}) {
        LabeledCapture c;
        c.id = QUuid::createUuid();
        c.capturedAt = at(0);
        c.calibrationId = calibration;
        c.imagePath = QString::fromLatin1(name);
        writeRaw(QString::fromLatin1(name), c.encode());
    }
    QStringList order;
    for (const LabeledCapture& c : lab.captures(std::nullopt, calibration)) order << c.imagePath;
    // Records with equal capturedAt keep the listing's name order.
    EXPECT_EQ(order, (QStringList{"a.json", "b.json", "c.json"}));
}

// Loading aggregates when the folder does not exist creates the folder with mode 0700 and writes
// an empty aggregates file.
TEST_F(LabFixture, LoadAggregatesCreatesThemOnceAndThenReturnsTheFileAsItIs) {
    ASSERT_FALSE(QFileInfo::exists(folder));
    const LabelAggregates first = lab.loadAggregates(calibration);
    EXPECT_EQ(first.totalCaptures, 0);
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_TRUE(QFileInfo::exists(lab.aggregatesPath(calibration)));

    // A capture added by other means does not change the stored file.
    LabeledCapture c;
    c.id = QUuid::createUuid();
    c.capturedAt = at(0);
    c.calibrationId = calibration;
    writeRaw("added.json", c.encode());
    clock->advance(60s);
    // A later load returns the stored file unchanged even with a new capture on disk and the clock
    // a minute on, so loading does not recompute the file.
    EXPECT_EQ(lab.loadAggregates(calibration), first);
}

// An empty frame fails before anything is written, so the folder stays empty or absent.
TEST_F(LabFixture, FailedImageWritesNothing) {
    try {
        lab.saveCapture(metrics(at(0)), std::nullopt, PostureLabel::slouching, {}, {}, {}, {}, calibration,
                        PixelBuffer());
        ADD_FAILURE() << "saved";
    } catch (const DebugLabError& error) {
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), "Cannot get pixel buffer base address");
    }
    EXPECT_TRUE(files().isEmpty());
}

// With NaN vertical compression the JPEG is written first and encoding the record then throws.
// Only the image is left behind, with no record and no aggregates file.
TEST_F(LabFixture, NonFiniteMetricLeavesTheJpegAndNoRecord) {
    EXPECT_THROW(save(PostureLabel::slouching, at(0), std::nullopt, std::nan("")), DebugLabError);
    EXPECT_EQ(files().size(), 1);
    EXPECT_TRUE(files()[0].endsWith(".jpg"));
}

// A plain file where the folder should be makes listing throw with domain "File", and loading
// aggregates throws too.
TEST_F(LabFixture, AFileWhereTheFolderShouldBeFailsTheListing) {
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        lab.captures(std::nullopt, calibration);
        ADD_FAILURE() << "listed";
    } catch (const DebugLabError& error) {
        EXPECT_EQ(error.domain(), "File");
    }
    EXPECT_THROW(lab.loadAggregates(calibration), DebugLabError);
}

// A writer killed again and again in the middle of its saves: every record
// and aggregates file under a real name reads whole.
TEST(KilledLabWriter, LeavesNoPartialRecordBehind) {
    TemporaryDirectory directory;
    const QString folder = directory.filePath("labelling_data");
    const QUuid calibration = QUuid::createUuid();
    // Three rounds write into one folder and calibration, each with a new child that saves
    // captures until it is killed.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ChildProcess::Options options;
        options.program = QStringLiteral(ALIGNETTA_LAB_WRITER_CHILD);
        options.arguments = {folder, calibration.toString(QUuid::WithoutBraces)};
        auto writer = ChildProcess::start(options);
        ASSERT_NE(writer, nullptr);
        // The test waits for 3 to 7 newline-ended lines from the child, since bounded(5) yields 0
        // to 4.
        const int wanted = 3 + QRandomGenerator::global()->bounded(5);
        int lines = 0;
        while (lines < wanted) {
            char byte = 0;
            // Each byte must arrive within 30 seconds; a timeout or end of output fails the round.
            ASSERT_EQ(writer->readByte(byte, 30s), ChildProcess::ReadResult::byte);
            if (byte == '\n') ++lines;
        }
        // A random pause under 5 ms moves the kill to a different point in the child's work each
        // round.
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(5000)));
        ::kill(writer->processID(), SIGKILL);
        while (writer->isRunning()) std::this_thread::sleep_for(1ms);

        // Every JSON file under its final name must decode whole, aggregates and capture records
        // alike.
        for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files)) {
            QFile file(QDir(folder).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            if (name.startsWith("label_aggregates_")) {
                EXPECT_NO_THROW(LabelAggregates::decode(content)) << qPrintable(name);
            } else {
                EXPECT_NO_THROW(LabeledCapture::decode(content)) << qPrintable(name);
            }
        }
    }
    // A fresh lab reads the folder left behind; three rounds of at least three lines each give the
    // bound of nine captures.
    DebugLabService lab(folder);
    EXPECT_GE(lab.captures(std::nullopt, calibration).size(), 9u);
}
