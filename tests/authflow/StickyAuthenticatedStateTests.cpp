/*
 * Tests the two settings-backed stores. StickyAuthenticatedStateStore keeps the last signed-in
 * user as compact JSON under one key. AppReviewSessionStore keeps a flag that persists in the
 * settings file. Both share one UserDefaults file in a temporary directory.
 */
#include "authflow/StickyAuthenticatedState.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using namespace alignetta::authflow;

class StickyStateTest : public ::testing::Test {
protected:
    alignetta::test::TemporaryDirectory temp;
    alignetta::UserDefaults defaults{temp.filePath("Alignetta.conf")};
    StickyAuthenticatedStateStore sticky{defaults};
    AppReviewSessionStore appReview{defaults};
    QUuid id = QUuid::fromString(QStringLiteral("8D3F0C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6"));
};

TEST_F(StickyStateTest, SavesCompactJsonWithLowerCaseIdentifier) {
    // The upper-case UUID is written lower-case while the e-mail keeps its case, and saving the
    // same user twice gives byte-identical data, so the key order is stable.
    sticky.save(AuthUser(id, QString("Person@Example.com")));
    EXPECT_EQ(defaults.data(kStickyAuthenticatedStateKey),
              QByteArray(R"({"user":{"email":"Person@Example.com","id":"8d3f0c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6"}})"));
    const QByteArray first = *defaults.data(kStickyAuthenticatedStateKey);
    sticky.save(AuthUser(id, QString("Person@Example.com")));
    EXPECT_EQ(defaults.data(kStickyAuthenticatedStateKey), first);
}

TEST_F(StickyStateTest, UserWithoutEmailHasOnlyAnId) {
    sticky.save(AuthUser(id, std::nullopt));
    EXPECT_EQ(defaults.data(kStickyAuthenticatedStateKey),
              QByteArray(R"({"user":{"id":"8d3f0c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6"}})"));
    ASSERT_TRUE(sticky.load().has_value());
    EXPECT_FALSE(sticky.load()->user.email.has_value());
}

TEST_F(StickyStateTest, ClearLeavesNoSignedInUser) {
    sticky.save(AuthUser(id, QString("a@b.c")));
    sticky.clear();
    EXPECT_FALSE(defaults.contains(kStickyAuthenticatedStateKey));
    EXPECT_FALSE(sticky.load().has_value());
    // Data that is not JSON loads as no user instead of throwing.
    defaults.setData(kStickyAuthenticatedStateKey, "not json");
    EXPECT_FALSE(sticky.load().has_value());
}

TEST_F(StickyStateTest, AppReviewFlagSurvivesANewInstanceUntilCleared) {
    EXPECT_FALSE(appReview.isActive());
    appReview.activate();
    {
        // A second UserDefaults opened on the same file sees the flag, so activate writes through
        // to the file and not only to memory.
        alignetta::UserDefaults reopened(temp.filePath("Alignetta.conf"));
        EXPECT_TRUE(AppReviewSessionStore(reopened).isActive());
    }
    appReview.clear();
    EXPECT_FALSE(defaults.contains(kAppReviewSessionActiveKey));
    EXPECT_FALSE(appReview.isActive());
}
