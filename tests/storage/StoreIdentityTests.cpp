/*
 * Tests how the store derives the device ID and the history scope from user defaults, how it
 * buckets times into hours, and where it puts its database file. The identity tests call
 * storeidentity functions on a fixture's defaults and check which keys were read or rewritten. The
 * launch test opens a StorageService to see how it rewrites the scope. The location tests redirect
 * the XDG data folder, switch off Qt's test mode, and read the backup extended attribute of the
 * file.
 */
#include "StoreFileFixture.h"

#include "platform/Paths.h"
#include "platform/StoredForms.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/xattr.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

const QString kDeviceKey = QLatin1String(storeidentity::deviceIDKey);
const QString kScopeKey = QLatin1String(storeidentity::currentHistoryScopeIDKey);
const QString kStickyKey = QLatin1String(storeidentity::stickyAuthenticatedStateKey);

}  // namespace

TEST(StoreIdentity, DeviceIDIsTrimmedAsStoredOrCreatedLowerCase) {
    StoreFileFixture fixture;
    fixture.defaults.setString(kDeviceKey, "  AbC-Device\n");
    // The ID is trimmed when read, but the stored text is left exactly as it was.
    EXPECT_EQ(storeidentity::deviceID(fixture.defaults), "AbC-Device");
    EXPECT_EQ(fixture.defaults.string(kDeviceKey), "  AbC-Device\n");

    // A null or whitespace-only value counts as missing: a new lowercase UUID is generated and
    // stored in its place.
    for (const QString& blank : {QString(), QStringLiteral(" \t\n")}) {
        fixture.defaults.setString(kDeviceKey, blank);
        const QString created = storeidentity::deviceID(fixture.defaults);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                        .match(created)
                        .hasMatch())
            << created.toStdString();
        EXPECT_EQ(fixture.defaults.string(kDeviceKey), created);
    }
    // A removed key is treated the same way.
    fixture.defaults.remove(kDeviceKey);
    const QString created = storeidentity::deviceID(fixture.defaults);
    EXPECT_EQ(fixture.defaults.string(kDeviceKey), created);
}

TEST(StoreIdentity, SavedSignInStateDecodesOnlyAUserWithAStringId) {
    // Only a JSON object whose user member is an object with a string id that is non-blank after
    // trimming yields an ID, trimmed and lowercased; for example, "  AbCd-12\n" gives abcd-12.
    // Wrong types, arrays, blank ids, non-JSON and empty input all give nullopt.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases = {
        {R"({"user": {"id": "  AbCd-12\n", "email": "a@b.c"}})", QStringLiteral("abcd-12")},
        {R"({"user": {"id": "x"}, "other": 1})", QStringLiteral("x")},
        {R"({"user": {"email": "a@b.c"}})", std::nullopt},
        {R"({"id": "x"})", std::nullopt},
        {R"({"user": {"id": 42}})", std::nullopt},
        {R"({"user": {"id": null}})", std::nullopt},
        {R"({"user": "x"})", std::nullopt},
        {R"({"user": {"id": " \n "}})", std::nullopt},
        {R"(["x"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(storeidentity::decodeSignedInUserID(json), expected) << json.toStdString();
}

TEST(StoreIdentity, ScopeFollowsTheStoredKeyThenTheSignedInUserThenTheDevice) {
    StoreFileFixture fixture(QStringLiteral("dev-9"));
    UserDefaults& defaults = fixture.defaults;

    // With no scope key and no sign-in, the scope is "local:" plus the device ID, and nothing is
    // stored.
    EXPECT_EQ(storeidentity::currentHistoryScopeID(defaults), "local:dev-9");
    EXPECT_FALSE(defaults.contains(kScopeKey));

    defaults.setData(kStickyKey, R"({"user": {"id": " USER-1 "}})");
    // A signed-in user's lowercased ID becomes the scope and is saved under the scope key.
    EXPECT_EQ(storeidentity::currentHistoryScopeID(defaults), "user-1");
    EXPECT_EQ(defaults.string(kScopeKey), "user-1");

    defaults.setString(kScopeKey, "  Scope-A ");
    // A non-blank stored key wins over the sign-in. It is returned trimmed, and the stored text is
    // not rewritten.
    EXPECT_EQ(storeidentity::currentHistoryScopeID(defaults), "Scope-A");
    EXPECT_EQ(defaults.string(kScopeKey), "  Scope-A ");

    // A malformed saved state counts as signed out.
    defaults.setString(kScopeKey, "   ");
    defaults.setData(kStickyKey, R"({"user": {}})");
    EXPECT_EQ(storeidentity::currentHistoryScopeID(defaults), "local:dev-9");
    // The blank stored key is neither used nor replaced.
    EXPECT_EQ(defaults.string(kScopeKey), "   ");
}

TEST(StoreIdentity, LaunchWithASavedSignInOverwritesTheScope) {
    StoreFileFixture fixture;
    fixture.defaults.setString(kScopeKey, "local:device-1");
    fixture.defaults.setData(kStickyKey, R"({"user": {"id": "ABC"}})");
    auto store = fixture.open();
    // Opening a store with a saved sign-in replaces even a non-blank stored scope with the user's
    // lowercased ID. currentHistoryScopeID alone would keep the stored key.
    EXPECT_EQ(fixture.defaults.string(kScopeKey), "abc");
    EXPECT_EQ(store->currentHistoryScopeID(), "abc");

    // Signed out: the key is left alone.
    StoreFileFixture signedOut;
    signedOut.defaults.setString(kScopeKey, "user-2");
    auto other = signedOut.open();
    EXPECT_EQ(signedOut.defaults.string(kScopeKey), "user-2");
}

TEST(StoreIdentity, HourStartDropsMinutesInTheCurrentZone) {
    const QDateTime late(QDate(2024, 3, 1), QTime(10, 59, 59, 999));
    // Minutes, seconds and milliseconds are dropped: 10:59:59.999 becomes 10:00.
    EXPECT_EQ(StorageService::hourStart(late), QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    const QDateTime onTheHour(QDate(2024, 3, 1), QTime(11, 0));
    EXPECT_EQ(StorageService::hourStart(onTheHour), onTheHour);
    // An empty list of samples gives no hours.
    EXPECT_TRUE(StorageService::affectedHourStarts({}).empty());
}

TEST(StoreIdentity, HourStartNewYorkGivesOneHourForTheRepeatedHour) {
    // The test is skipped unless the process runs in that zone, because hourStart works in the
    // current zone.
    if (stored::currentTimeZone().id() != "America/New_York") GTEST_SKIP() << "runs under TZ=America/New_York";
    // 2024-11-03 01:30 occurs at 05:30Z and again at 06:30Z.
    const QDateTime first = QDateTime::fromString("2024-11-03T05:30:00Z", Qt::ISODate);
    const QDateTime second = QDateTime::fromString("2024-11-03T06:30:00Z", Qt::ISODate);
    // The two instants are an hour apart in UTC but share one local wall-clock hour, and so one
    // bucket.
    EXPECT_EQ(StorageService::hourStart(first), StorageService::hourStart(second));
    PostureSample a;
    a.timestamp = first;
    PostureSample b;
    b.timestamp = second;
    EXPECT_EQ(StorageService::affectedHourStarts({a, b}).size(), 1u);
}

TEST(StoreLocation, DefaultLocationIsCreatedAndExcludedFromBackups) {
    // Test mode pins the data folder; this test points it at a folder of its own.
    TemporaryDirectory data;
    // The previous value is kept so it can be restored at the end. A null value means the variable
    // was unset.
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    {
        StoreFileFixture fixture;
        // nullopt asks for the default location: the application's folder under the data folder,
        // created if it is missing.
        StorageService store(std::nullopt, fixture.defaults);
        EXPECT_EQ(store.dbPath(), data.path() + "/Alignetta/posture.db");
        EXPECT_TRUE(QFileInfo::exists(store.dbPath()));
        EXPECT_TRUE(store.isDatabaseAvailable());
        char value[16] = {};
        // The backup flag is the extended attribute user.xdg.robots.backup, which should hold
        // "false".
        const ssize_t size = getxattr(QFile::encodeName(store.dbPath()).constData(), "user.xdg.robots.backup", value,
                                      sizeof value);
        if (size < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
            // File systems without user attributes (older tmpfs) keep no flag.
        } else {
            EXPECT_EQ(QByteArray(value, int(size)), "false");
        }
    }
    // Restoration still runs after a failed expectation, because EXPECT does not return early.
    QStandardPaths::setTestModeEnabled(true);
    if (previous.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", previous);
}

TEST(StoreLocation, AGivenPathIsUsedAsItIs) {
    StoreFileFixture fixture;
    const QString missingFolder = fixture.directory.filePath("missing/posture.db");
    // A given path is used unchanged and its folder is not created, so the store ends up without a
    // database.
    StorageService store(missingFolder, fixture.defaults);
    EXPECT_EQ(store.dbPath(), missingFolder);
    EXPECT_FALSE(QDir(fixture.directory.filePath("missing")).exists());
    EXPECT_FALSE(store.isDatabaseAvailable());

    StorageService given(fixture.databasePath, fixture.defaults);
    EXPECT_TRUE(given.isDatabaseAvailable());
    // An explicitly given path gets no backup attribute, so getxattr fails.
    char value[16];
    EXPECT_LT(getxattr(QFile::encodeName(fixture.databasePath).constData(), "user.xdg.robots.backup", value,
                       sizeof value),
              0);
}
