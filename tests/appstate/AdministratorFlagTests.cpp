/*
 * Tests AdministratorFlag, which reports through a callback whether the signed-in user is an
 * administrator, once or twice per refresh. The first value comes from what is known locally:
 * configuration, sign-in state, the app-review account, built-in addresses and cached ids. The
 * second comes after a backend lookup of the user's account type. A fake HTTP client answers from
 * a queue or holds the completion, so tests control when, and whether, the lookup answers. The
 * refresh helper collects every published value and pumps events until the second one when a
 * lookup was answered.
 */
#include "appstate/AdministratorFlag.h"

#include "authflow/AppReviewAccount.h"
#include "support/TemporaryDirectory.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace alignetta;
using authflow::AuthSessionSnapshot;
using authflow::AuthState;
using authflow::AuthUser;
using test::processEventsUntil;

namespace {

// Answers every request with the next canned result; a request left
// unanswered (no result queued) is held until answerHeld().
class FakeHttpClient final : public HttpClient {
public:
    // Each request is recorded. With no canned result, the completion is parked in held and
    // nothing answers.
    void send(HttpRequest request, Completion completion) override {
        requests.push_back(request);
        if (results.empty()) {
            held.push_back(std::move(completion));
            return;
        }
        // Results are taken front first, and the completion runs inside send before it returns.
        HttpResult result = results.front();
        results.erase(results.begin());
        completion(std::move(result));
    }
    void answerHeld(const HttpResult& result) {
        // Every held completion gets the same result, and held is emptied afterwards so none is
        // answered twice.
        for (auto& completion : held) completion(result);
        held.clear();
    }
    std::vector<HttpRequest> requests;
    std::vector<HttpResult> results;
    std::vector<Completion> held;

protected:
    bool isCompletionThread() const override { return false; }
};

// A response with the given status, no headers and the body; for example, jsonAnswer(200, "[]") is
// an empty list of rows.
HttpResult jsonAnswer(int status, const QByteArray& body) { return HttpResponse{status, {}, body}; }

const QUuid kUserID = QUuid::fromString(QStringLiteral("{6f1c2a9e-0b7d-4c5e-9a3b-1d2e3f4a5b6c}"));
const QUuid kReviewID = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

class AdministratorFlagTest : public ::testing::Test {
protected:
    // Stores both the app-review account's id and its address, so the flag can recognise that
    // account by either one.
    AdministratorFlagTest() {
        defaults.setString(authflow::kAppReviewUserIDKey, kReviewID.toString(QUuid::WithoutBraces));
        defaults.setString(authflow::kAppReviewEmailAddressKey, QStringLiteral("review@example.com"));
    }

    // An authenticated state with access token "token-1", which the lookup must send as its bearer
    // token.
    AuthState signedIn(QUuid id, std::optional<QString> email) {
        return AuthState::authenticated(AuthUser(id, std::move(email)), AuthSessionSnapshot(QStringLiteral("token-1"), {}, {}));
    }

    // Every value the flag took, in order, after the lookup (if any) answered.
    std::vector<bool> refresh(const AuthState& state, std::optional<AuthProjectConfiguration> configuration) {
        // When a request was made and answered right away from the queue, the answer still
        // publishes on a later turn, so events are pumped until there are two values. With no
        // request, or a held one, only the immediate value is returned.
        std::vector<bool> published;
        const size_t requestsBefore = http->requests.size();
        flag.refresh(state, configuration, [&](bool value) { published.push_back(value); });
        if (http->requests.size() > requestsBefore && http->held.empty()) {
            processEventsUntil([&] { return published.size() == 2; });
        }
        return published;
    }

    test::TemporaryDirectory dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    std::shared_ptr<FakeHttpClient> http = std::make_shared<FakeHttpClient>();
    AdministratorFlag flag{defaults, {QStringLiteral("boss@example.com")}, http};
    AuthProjectConfiguration configuration{QUrl(QStringLiteral("https://backend.example.com")), QStringLiteral("anon")};
};

TEST_F(AdministratorFlagTest, DecidesFromConfigurationStateCacheAndTheBackendsAnswer) {
    struct Case {
        const char* name;
        bool configured;
        std::optional<AuthState> state;  // none: a plain signed-in user
        QStringList cached;
        std::optional<HttpResult> answer;  // none: no lookup expected
        std::vector<bool> expected;
        QStringList cacheAfter;
    };
    // The user id without braces, the form the cache stores.
    const QString id = kUserID.toString(QUuid::WithoutBraces);
    // Values read as immediate, then after the lookup. A cached id matches whatever its letter
    // case and gives true at once. A network error or an error status repeats the value and keeps
    // the cache. Only an exact lower-case internal_employee in the first row makes an
    // administrator; any other answer removes the id. A built-in address stays true even when the
    // backend returns nothing.
    const std::vector<Case> cases = {
        {"no configuration, even a built-in address", false, signedIn(kUserID, QStringLiteral("boss@example.com")), {}, {}, {false}, {}},
        {"signed out", true, AuthState::signedOut(), {id}, {}, {false}, {id}},
        {"app-review by id, even when cached", true, signedIn(kReviewID, {}), {kReviewID.toString(QUuid::WithoutBraces)}, {}, {false},
         {kReviewID.toString(QUuid::WithoutBraces)}},
        {"app-review by address", true, signedIn(kUserID, QStringLiteral("  REVIEW@example.com\n")), {id}, {}, {false}, {id}},
        {"cached id, backend unreachable", true, {}, {id.toUpper()}, HttpResult(HttpError(HttpError::Kind::network)), {true, true},
         {id.toUpper()}},
        {"backend says internal_employee", true, {}, {}, jsonAnswer(200, R"([{"account_type":"internal_employee"}])"), {false, true}, {id}},
        {"another type removes the cached id", true, {}, {id}, jsonAnswer(200, R"([{"account_type":"Internal_Employee"}])"), {true, false}, {}},
        {"only the first row counts", true, {}, {}, jsonAnswer(200, R"([{"account_type":"tester"},{"account_type":"internal_employee"}])"),
         {false, false}, {}},
        {"an empty list", true, {}, {id}, jsonAnswer(200, "[]"), {true, false}, {}},
        {"an error status leaves the cache", true, {}, {id}, jsonAnswer(401, R"({"message":"JWT expired"})"), {true, true}, {id}},
        {"an undecodable row leaves the cache", true, {}, {id}, jsonAnswer(200, R"([{"account_type":7}])"), {true, true}, {id}},
        {"a built-in address stays administrator", true, signedIn(kUserID, QStringLiteral(" Boss@Example.com ")), {},
         jsonAnswer(200, "[]"), {true, true}, {}},
    };
    // Each case sets or removes the cache, queues at most one answer, and refreshes a plain
    // signed-in user unless it names a state. It then checks the published values, whether exactly
    // one lookup was made, and the cache afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cached.isEmpty()) defaults.remove(AdministratorFlag::cachedAdminAccountIDsKey);
        else defaults.setStringArray(AdministratorFlag::cachedAdminAccountIDsKey, c.cached);
        // Cleared per case so the request count reflects only this refresh.
        http->requests.clear();
        if (c.answer) http->results = {*c.answer};
        const AuthState state = c.state.value_or(signedIn(kUserID, QStringLiteral("someone@example.com")));
        EXPECT_EQ(refresh(state, c.configured ? std::optional(configuration) : std::nullopt), c.expected);
        EXPECT_EQ(http->requests.size(), c.answer ? 1u : 0u);
        EXPECT_EQ(defaults.stringArray(AdministratorFlag::cachedAdminAccountIDsKey).value_or(QStringList()), c.cacheAfter);
        // Unused results are dropped so they cannot answer the next case's lookup.
        http->results.clear();
    }
}

TEST_F(AdministratorFlagTest, AsksAccountFlagsForTheUserWithTheSessionsToken) {
    // An empty answer is queued so the lookup completes and the request can be inspected.
    http->results = {jsonAnswer(200, "[]")};
    refresh(signedIn(kUserID, {}), configuration);
    ASSERT_EQ(http->requests.size(), 1u);
    const HttpRequest& request = http->requests.front();
    EXPECT_EQ(request.method, "GET");
    // The filter carries the user id without braces and in upper case, and only account_type is
    // selected.
    EXPECT_EQ(request.url.toString(QUrl::FullyDecoded),
              QStringLiteral("https://backend.example.com/rest/v1/account_flags?select=account_type&user_id=eq.") +
                  kUserID.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(httpHeaderValue(request.headers, "apikey"), "anon");
    EXPECT_EQ(httpHeaderValue(request.headers, "Authorization"), "Bearer token-1");
    EXPECT_EQ(httpHeaderValue(request.headers, "Accept"), "application/json");
    // The lookup's timeout is sixty seconds.
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
}

TEST_F(AdministratorFlagTest, ALaterRefreshDiscardsTheAnswerOfTheEarlierLookup) {
    // The first refresh's lookup is held. A second refresh then supersedes it, so answering the
    // held request with an administrator row reaches neither callback, and each keeps only its
    // immediate false.
    std::vector<bool> first;
    flag.refresh(signedIn(kUserID, {}), configuration, [&](bool value) { first.push_back(value); });
    ASSERT_EQ(http->held.size(), 1u);
    std::vector<bool> second;
    flag.refresh(AuthState::signedOut(), configuration, [&](bool value) { second.push_back(value); });
    http->answerHeld(jsonAnswer(200, R"([{"account_type":"internal_employee"}])"));
    // Two event turns give any late delivery of the superseded answer a chance to show up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(second, std::vector<bool>{false});
}

TEST(AdministratorFlagBuild, BuiltInAddressesComeFromTheInformationKeyAndAreEmptyByDefault) {
    EXPECT_TRUE(AdministratorFlag::builtInAdminEmails(BundleInfo(QJsonObject(), {})).isEmpty());
    const BundleInfo info(QJsonObject{{QString::fromLatin1(infokeys::adminEmails), QStringLiteral(" A@x.org, ,b@Y.org ")}}, {});
    EXPECT_EQ(AdministratorFlag::builtInAdminEmails(info), (QSet<QString>{QStringLiteral("a@x.org"), QStringLiteral("b@y.org")}));
}

}  // namespace
