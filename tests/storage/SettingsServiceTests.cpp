/*
 * Tests SettingsService, which loads the user_settings row from a StorageService, keeps the
 * current value in memory and publishes each change. SettingsServiceTest gives each test a store
 * on a fresh file, and storedRows reads the table back on a second connection. Recorder logs every
 * settingsWillChange signal and every published value in one list, in order. Tests use it to check
 * that a save comes before any announcement and that a failed save announces nothing.
 */
#include "StoreFileFixture.h"

#include "platform/DatabaseError.h"
#include "storage/SettingsService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace alignetta;
using namespace alignetta::test;

namespace {

struct SettingsServiceTest : ::testing::Test {
    StoreFileFixture fixture;
    // Initialised after fixture, because members are initialised in declaration order and open()
    // needs the fixture's path and defaults.
    std::shared_ptr<StorageService> store = fixture.open();

    std::vector<UserSettings> storedRows() {
        return fixture.inspect()->read([](Database& db) {
            std::vector<UserSettings> rows;
            for (const Row& row : db.query("SELECT * FROM user_settings")) rows.push_back(UserSettings::fromRow(row));
            return rows;
        });
    }
};

// Everything a subscriber and the will-change signal saw, in order.
struct Recorder {
    std::vector<QString> events;
    std::vector<UserSettings> values;
    Cancellable subscription;

    explicit Recorder(SettingsService& service) {
        QObject::connect(&service, &SettingsService::settingsWillChange, [this] { events.push_back("will change"); });
        // The publisher calls back at once with the current value, so events always starts with
        // "value".
        subscription = service.settingsPublisher().subscribe([this](const UserSettings& value) {
            events.push_back("value");
            values.push_back(value);
        });
    }
};

}  // namespace

TEST_F(SettingsServiceTest, StartsFromTheStoredRowWithTheBestBackend) {
    fixture.inspect()->write([](Database& db) {
        db.execute("UPDATE user_settings SET detectionModelQuality = 'Standard', reminderThresholdStrain = 44, "
                   "reminderCustomHex = 'nonsense'");
    });
    SettingsService service(store);
    // The stored 'Standard' comes back as best: loading forces the best backend whatever the row
    // says.
    EXPECT_EQ(service.settings().detectionModelQuality, DetectionBackend::best);
    EXPECT_EQ(service.settings().reminderThresholdStrain, 44);
    // Loading does not check colours.
    EXPECT_EQ(service.settings().reminderCustomHex, "nonsense");
}

TEST_F(SettingsServiceTest, UpdateMendsColoursForcesBestAndPublishesOnlyAfterSaving) {
    SettingsService service(store);
    Recorder recorder(service);
    ASSERT_EQ(recorder.values.size(), 1u);  // the current value on subscribing

    UserSettings changed = service.settings();
    changed.reminderCustomHex = "#12345G";
    changed.reminderCustomHexSecondary = "abc";
    changed.detectionModelQuality = DetectionBackend::standard;
    changed.reminderCooldownSeconds = 90;
    service.update(changed);

    // The order is: the value sent on subscribing, then the will-change signal, then the saved
    // value.
    EXPECT_EQ(recorder.events, (std::vector<QString>{"value", "will change", "value"}));
    const UserSettings published = recorder.values.back();
    // "#12345G" has a non-hex digit and is replaced by #FF9D70. "abc" passes as three digits
    // without a hash, so it is kept.
    EXPECT_EQ(published.reminderCustomHex, "#FF9D70");
    EXPECT_EQ(published.reminderCustomHexSecondary, "abc");
    EXPECT_EQ(published.detectionModelQuality, DetectionBackend::best);
    EXPECT_EQ(published.reminderCooldownSeconds, 90);
    EXPECT_EQ(service.settings().rowValues(), published.rowValues());
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rowValues(), published.rowValues());
}

TEST_F(SettingsServiceTest, AFailedSaveChangesAndPublishesNothing) {
    SettingsService service(store);
    const UserSettings before = service.settings();
    Recorder recorder(service);
    // Dropping the table makes every later write through the store fail.
    fixture.inspect()->write([](Database& db) { db.execute("DROP TABLE user_settings"); });

    UserSettings changed = before;
    changed.reminderThresholdStrain = 70;
    EXPECT_THROW(service.update(changed), DatabaseError);
    EXPECT_THROW(service.resetToDefaults(), DatabaseError);
    EXPECT_EQ(service.settings().rowValues(), before.rowValues());
    // Only the value sent on subscribing appears: neither failed call emitted will-change or a new
    // value.
    EXPECT_EQ(recorder.events, std::vector<QString>{"value"});
}

TEST_F(SettingsServiceTest, ResetToDefaultsStoresExactlyTheDefaultRow) {
    SettingsService service(store);
    UserSettings changed = service.settings();
    // The id is changed too, yet the reset still leaves one row under the singleton ID.
    changed.id = QUuid::createUuid();
    changed.showDebuggingTool = true;
    service.update(changed);

    service.resetToDefaults();
    const UserSettings defaults = UserSettings::makeDefault(UserSettings::singletonID());
    EXPECT_EQ(service.settings().rowValues(), defaults.rowValues());
    const auto rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rowValues(), defaults.rowValues());

    // A subscriber that comes later gets the latest value at once.
    std::optional<UserSettings> received;
    auto subscription = service.settingsPublisher().subscribe([&](const UserSettings& value) { received = value; });
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->rowValues(), defaults.rowValues());
}

TEST(SettingsService, WithoutDatabaseStartsFromDefaultsAndCannotChange) {
    StoreFileFixture fixture;
    // The parent folder does not exist and is not created, so the store has no database.
    auto store = std::make_shared<StorageService>(fixture.directory.filePath("missing/posture.db"), fixture.defaults);
    SettingsService service(store);
    EXPECT_EQ(service.settings().rowValues(), UserSettings::makeDefault(UserSettings::singletonID()).rowValues());

    Recorder recorder(service);
    UserSettings changed = service.settings();
    changed.reminderThresholdStrain = 70;
    const auto expectUnavailable = [](const std::function<void()>& body) {
        try {
            body();
            ADD_FAILURE() << "no error";
        } catch (const StorageError& error) {
            EXPECT_EQ(error, StorageError::databaseUnavailable());
        }
    };
    expectUnavailable([&] { service.update(changed); });
    expectUnavailable([&] { service.resetToDefaults(); });
    // 25 is the default threshold, left unchanged by the refused update.
    EXPECT_EQ(service.settings().reminderThresholdStrain, 25);
    EXPECT_EQ(recorder.values.size(), 1u);
}

TEST(SettingsService, HexColoursNeedThreeSixOrEightDigitsAfterAnOptionalHash) {
    // Valid inputs have 3, 6 or 8 hex digits, with or without one leading hash. 4, 7 and 9 digits
    // fail, as do surrounding spaces, a doubled hash, a lone hash and the empty string.
    const std::vector<std::pair<QString, bool>> cases = {
        {"#FFF", true},      {"FFF", true},      {"#ffF", true},      {"#FF9D70", true}, {"#FF9D70CC", true},
        {"#FFFF", false},    {"#", false},       {"", false},         {"##FFF", false},  {" #FFF", false},
        {"#FFF ", false},    {"#FF9D7G", false}, {"#FFFFFFF", false}, {"#FFFFFFFFF", false},
        {"#ＦＦＦ", false},  // full-width letters are no hex digits
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(SettingsService::isValidHexColor(text), valid) << text.toStdString();
}

TEST_F(SettingsServiceTest, ReadersOnOtherThreadsSeeWholeValues) {
    SettingsService service(store);
    // Two values whose fields must never be mixed.
    UserSettings first = service.settings();
    first.reminderThresholdStrain = 30;
    first.reminderCooldownSeconds = 130;
    first.reminderCustomHex = "#111111";
    UserSettings second = first;
    second.reminderThresholdStrain = 60;
    second.reminderCooldownSeconds = 160;
    second.reminderCustomHex = "#666666";
    service.update(first);

    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    // Reads until done is set, counting any value that matches neither whole setting. Such a value
    // would show that a read mixed fields from two updates.
    std::thread reader([&] {
        while (!done) {
            const UserSettings seen = service.settings();
            const bool isFirst = seen.reminderThresholdStrain == 30 && seen.reminderCooldownSeconds == 130 &&
                                 seen.reminderCustomHex == "#111111";
            const bool isSecond = seen.reminderThresholdStrain == 60 && seen.reminderCooldownSeconds == 160 &&
                                  seen.reminderCustomHex == "#666666";
            if (!isFirst && !isSecond) ++mixed;
        }
    });
    // Alternates second, first, second and so on for 100 updates while the reader runs.
    for (int i = 0; i < 100; ++i) service.update(i % 2 ? first : second);
    done = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}
