/*
 * Unit tests for the auth value types. They cover parsing provider raw values, JSON coding and
 * equality for AuthUser and AuthSessionSnapshot, comparison of AuthState cases, and the fixed
 * user-facing error texts. Every value is built directly, with no backend or storage. Each coding
 * test checks both a round trip and the inputs that must be rejected.
 */
#include "authflow/AuthModels.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace alignetta::authflow;

namespace {
// The text is upper-case; comparisons use the parsed QUuid value, so letter case in the text does
// not matter.
const QUuid kUserID = QUuid::fromString(QStringLiteral("8D3F0C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6"));
}

TEST(AuthProviderTest, RawValuesMatchExactly) {
    EXPECT_EQ(authProviderFromRawValue("github"), AuthProvider::github);
    EXPECT_EQ(authProviderFromRawValue("apple"), AuthProvider::apple);
    // Matching is exact and case-sensitive with no trimming: a leading space, different capitals
    // or an empty string all give no provider.
    for (const char* text : {"Apple", "GitHub", "GOOGLE", " google", ""})
        EXPECT_FALSE(authProviderFromRawValue(text).has_value()) << text;
    QStringList raws;
    for (AuthProvider provider : allAuthProviders()) raws << rawValue(provider);
    // allAuthProviders yields a fixed order, pinned here as apple, google, github.
    EXPECT_EQ(raws, QStringList({"apple", "google", "github"}));
}

TEST(AuthUserTest, EqualityAndCoding) {
    // An absent e-mail and an empty one are different values, so equality compares the optional
    // itself, not just its text.
    EXPECT_NE(AuthUser(kUserID, std::nullopt), AuthUser(kUserID, QString("")));
    EXPECT_EQ(AuthUser(kUserID, QString("a@b.c")), AuthUser(kUserID, QString("a@b.c")));
    EXPECT_EQ(qHash(AuthUser(kUserID, QString("a@b.c"))), qHash(AuthUser(kUserID, QString("a@b.c"))));

    const QJsonObject withoutEmail = AuthUser(kUserID, std::nullopt).toJson();
    // With no e-mail, toJson leaves the "email" key out instead of writing null, which is why only
    // "id" remains.
    EXPECT_EQ(withoutEmail.keys(), QStringList({"id"}));
    EXPECT_EQ(AuthUser::fromJson(withoutEmail), AuthUser(kUserID, std::nullopt));
    const AuthUser user(kUserID, QString("a@b.c"));
    EXPECT_EQ(AuthUser::fromJson(user.toJson()), user);

    // Keys the type does not know, such as "role", are ignored when decoding.
    const QJsonObject extra{{"id", kUserID.toString(QUuid::WithoutBraces)}, {"role", "x"}};
    EXPECT_EQ(AuthUser::fromJson(extra), AuthUser(kUserID, std::nullopt));
}

TEST(AuthUserTest, DecodingRejectsMissingOrWrongValues) {
    // Each object is invalid for one reason: no id, an id that is not a UUID or not a string, or
    // an email that is not a string. An explicit null email throws, whereas a missing email
    // decodes as none.
    const QJsonObject bad[] = {
        {},
        {{"id", "not-a-uuid"}},
        {{"id", 12}},
        {{"id", kUserID.toString(QUuid::WithoutBraces)}, {"email", 3}},
        {{"id", kUserID.toString(QUuid::WithoutBraces)}, {"email", QJsonValue::Null}},
    };
    for (const QJsonObject& object : bad)
        EXPECT_THROW(AuthUser::fromJson(object), AuthDecodingError) << QJsonDocument(object).toJson().constData();
}

TEST(AuthSessionSnapshotTest, IsExpiredAtTheExpiryAndNotBefore) {
    // Expiry is inclusive: at exactly the expiry instant the snapshot counts as expired, one
    // second earlier it does not.
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const AuthSessionSnapshot snapshot("token", QString("refresh"), expiry);
    EXPECT_TRUE(snapshot.isExpired(expiry));
    EXPECT_FALSE(snapshot.isExpired(expiry.addSecs(-1)));
    EXPECT_TRUE(snapshot.isExpired(expiry.addSecs(1)));
    // A snapshot with no expiry date is not expired when called with the default time.
    EXPECT_FALSE(AuthSessionSnapshot("token", std::nullopt, std::nullopt).isExpired());
}

TEST(AuthSessionSnapshotTest, CodingWritesOnlyPresentKeys) {
    EXPECT_EQ(AuthSessionSnapshot("token", std::nullopt, std::nullopt).toJson().keys(), QStringList({"accessToken"}));
    // The 123 ms part must survive coding, so expiry is kept to millisecond precision.
    const AuthSessionSnapshot full("token", QString("refresh"),
                                   QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC));
    EXPECT_EQ(AuthSessionSnapshot::fromJson(full.toJson()), full);
    // accessToken is the one required key, and an expiresAt that is a boolean is rejected rather
    // than ignored.
    EXPECT_THROW(AuthSessionSnapshot::fromJson(QJsonObject{{"refreshToken", "r"}}), AuthDecodingError);
    EXPECT_THROW(AuthSessionSnapshot::fromJson(QJsonObject{{"accessToken", "t"}, {"expiresAt", true}}), AuthDecodingError);
}

TEST(AuthStateTest, EqualityComparesCaseAndPayload) {
    const AuthUser user(kUserID, QString("a@b.c"));
    EXPECT_NE(AuthState::failed("one"), AuthState::failed("two"));
    EXPECT_NE(AuthState::signedOut(), AuthState::loading());
    // A default-constructed state equals loading.
    EXPECT_EQ(AuthState(), AuthState::loading());
    EXPECT_NE(AuthState::authenticated(user, AuthSessionSnapshot("a", std::nullopt, std::nullopt)),
              AuthState::authenticated(user, AuthSessionSnapshot("b", std::nullopt, std::nullopt)));
    EXPECT_EQ(AuthState::awaitingEmailCode("a@b.c"), AuthState::awaitingEmailCode("a@b.c"));
    EXPECT_EQ(AuthState::awaitingExternalCallback().kind(), AuthState::Case::awaitingExternalCallback);
    // Pins loading at ordinal 3 of the Case enumeration, so reordering the enumerators breaks this
    // test.
    EXPECT_EQ(static_cast<int>(AuthState::loading().kind()), 3);
}

TEST(AuthFlowErrorTest, FixedDescriptions) {
    EXPECT_EQ(errorDescription(AuthFlowError::emailCodeVerificationFailed), "That code did not work or has expired.");
    EXPECT_EQ(errorDescription(AuthFlowError::notAuthenticated),
              "This action requires an active session. Please sign in first.");
    EXPECT_EQ(errorDescription(AuthFlowError::invalidCallbackURL),
              "The callback URL did not match the expected Alignetta auth route.");
    // AuthStorageError compares equal by code, and its description contains the code's name.
    EXPECT_EQ(AuthStorageError(AuthStorageError::Code::decryptFailed), AuthStorageError(AuthStorageError::Code::decryptFailed));
    EXPECT_TRUE(AuthStorageError(AuthStorageError::Code::decryptFailed).description().contains("decryptFailed"));
}
