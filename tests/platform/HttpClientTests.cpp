/*
 * Tests of QtHttpClient against an in-process LoopbackHttpServer that records every request it
 * receives. Each fixture test gets a fresh server and client, and request() aims an HttpRequest at
 * a path on that server. The tests check what goes on the wire (method, decoded query, header
 * replacement, body). They also check that error statuses arrive as responses while transport
 * problems become HttpError kinds, which thread runs completions, that concurrent and nested
 * sendAndWait calls behave, that cookies are handled, and that destroying the client cancels work.
 * The last test covers how the server picks among routes that differ only by query.
 */
#include "platform/HttpClient.h"

#include "support/LoopbackHttpServer.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <future>
#include <thread>

using namespace alignetta;
using alignetta::test::LoopbackHttpServer;
using alignetta::test::LoopbackResponse;
using alignetta::test::RecordedRequest;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    // Only the method and URL are set; headers, body and timeout keep HttpRequest's defaults.
    HttpRequest request(const QByteArray& method, const QString& pathAndQuery) {
        HttpRequest r;
        r.method = method;
        r.url = server.url(pathAndQuery);
        return r;
    }

    LoopbackHttpServer server;
    QtHttpClient client;
};

TEST_F(HttpClientTest, SendsMethodPathQueryHeadersAndBodyAndReturnsTheAnswer) {
    server.route("POST", "/rest/v1/items", [](const RecordedRequest&) {
        LoopbackResponse response = LoopbackResponse::json(201, R"([{"id":1}])");
        response.withHeader("Content-Range", "0-0/1");
        return response;
    });
    // "%2A" is the percent-encoded '*', which the server decodes, so queryValue("select") later
    // reads "*".
    HttpRequest r = request("POST", "/rest/v1/items?on_conflict=id&select=%2A");
    r.setHeader("Content-Type", "application/json").setHeader("apikey", "key-1").setHeader("APIKEY", "key-2");
    r.body = R"({"a":"\u00e9"})";

    const HttpResult result = client.sendAndWait(r);

    // The streamed message is built only when the assertion fails, so error() is read only when
    // there is no response.
    ASSERT_TRUE(result.hasResponse()) << result.error()->detail().toStdString();
    EXPECT_EQ(result.response().status, 201);
    EXPECT_EQ(result.response().body, R"([{"id":1}])");
    EXPECT_EQ(result.response().header("content-range"), "0-0/1");
    EXPECT_TRUE(result.response().isSuccess());

    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest received = server.requests().front();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.path, "/rest/v1/items");
    EXPECT_EQ(received.queryValue("on_conflict"), "id");
    EXPECT_EQ(received.queryValue("select"), "*");
    EXPECT_EQ(received.header("apikey"), "key-2");  // setHeader replaces, whatever the case
    EXPECT_EQ(received.header("Content-Type"), "application/json");
    EXPECT_EQ(received.body, R"({"a":"\u00e9"})");
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersNotFailures) {
    struct Case {
        QByteArray method;
        int status;
        QByteArray body;
    };
    // These include a 401 with a JSON body and a 204 with an empty body; none of them may turn
    // into an error result.
    const std::vector<Case> cases = {
        {"GET", 404, "missing"}, {"DELETE", 409, "conflict"}, {"PATCH", 500, "boom"},
        {"GET", 401, "{\"message\":\"JWT expired\"}"}, {"PUT", 204, ""},
    };
    for (const Case& c : cases) {
        server.respond(c.method, "/x", LoopbackResponse::text(c.status, c.body));
        HttpRequest r = request(c.method, "/x");
        // Only the methods other than GET and DELETE carry a body here.
        if (c.method != "GET" && c.method != "DELETE") r.body = "payload";
        const HttpResult result = client.sendAndWait(r);
        ASSERT_TRUE(result.hasResponse()) << c.method.constData() << " " << c.status;
        EXPECT_EQ(result.response().status, c.status);
        EXPECT_EQ(result.response().body, c.body);
        EXPECT_EQ(server.requests().back().method, c.method);
    }
}

TEST_F(HttpClientTest, UnmatchedRouteIs404) {
    const HttpResult result = client.sendAndWait(request("GET", "/nothing"));
    ASSERT_TRUE(result.hasResponse());
    EXPECT_EQ(result.response().status, 404);
}

TEST_F(HttpClientTest, FailuresOfTheExchangeAreErrors) {
    LoopbackResponse drop;
    drop.dropConnection = true;
    server.respond("GET", "/drop", drop);
    LoopbackResponse slow = LoopbackResponse::text(200, "late");
    slow.delayMs = 3000;
    server.respond("GET", "/slow", slow);

    // The port belongs to a server destroyed at the end of the block, so nothing should be
    // listening there and connecting is expected to be refused.
    quint16 closedPort = 0;
    {
        LoopbackHttpServer other;
        closedPort = other.port();
    }

    struct Case {
        const char* name;
        QUrl url;
        int timeoutMs;
        HttpError::Kind kind;
    };
    // For "slow", the route waits 3000 ms while the request allows 100 ms, so the timeout fires
    // first. The last three URLs use a non-HTTP scheme, no scheme at all, or no host.
    const std::vector<Case> cases = {
        {"dropped", server.url("/drop"), 5000, HttpError::Kind::network},
        {"slow", server.url("/slow"), 100, HttpError::Kind::timedOut},
        {"refused", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)), 5000, HttpError::Kind::network},
        {"ftp", QUrl("ftp://127.0.0.1/x"), 5000, HttpError::Kind::invalidRequest},
        {"relative", QUrl("/x"), 5000, HttpError::Kind::invalidRequest},
        {"no host", QUrl("https:///x"), 5000, HttpError::Kind::invalidRequest},
    };
    for (const Case& c : cases) {
        HttpRequest r;
        r.url = c.url;
        r.timeout = std::chrono::milliseconds(c.timeoutMs);
        const HttpResult result = client.sendAndWait(r);
        ASSERT_FALSE(result.hasResponse()) << c.name;
        EXPECT_EQ(result.error()->kind(), c.kind) << c.name;
        EXPECT_FALSE(result.error()->description().isEmpty());
    }
}

TEST_F(HttpClientTest, CompletionRunsOnTheNetworkThreadAndCannotWaitOnItself) {
    server.respond("GET", "/x", LoopbackResponse::text(200, "ok"));
    // The promise carries two things: whether the callback ran on the test thread with a response,
    // and the nested call's error kind, if there was one.
    std::promise<std::pair<bool, std::optional<HttpError::Kind>>> done;
    QThread* caller = QThread::currentThread();
    client.send(request("GET", "/x"), [&](HttpResult result) {
        const bool onCaller = QThread::currentThread() == caller;
        // This sendAndWait runs inside the completion, that is, on the network thread; the test
        // expects it to return cancelled rather than block forever.
        const HttpResult nested = client.sendAndWait(request("GET", "/x"));
        done.set_value({onCaller && result.hasResponse(), nested.hasResponse() ? std::nullopt : std::optional(nested.error()->kind())});
    });
    // get() blocks the test thread until the callback fulfils the promise.
    const auto [onCallerWithResponse, nestedError] = done.get_future().get();
    EXPECT_FALSE(onCallerWithResponse);
    EXPECT_EQ(nestedError, HttpError::Kind::cancelled);
}

TEST_F(HttpClientTest, ManyThreadsCanSendAtOnce) {
    // The echo route answers with the request's n value, so each thread can tell that it received
    // its own reply.
    server.route("GET", "/echo", [](const RecordedRequest& r) { return LoopbackResponse::text(200, r.queryValue("n").toUtf8()); });
    std::vector<std::thread> threads;
    std::atomic<int> correct{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            const HttpResult result = client.sendAndWait(request("GET", QStringLiteral("/echo?n=%1").arg(i)));
            // The count is atomic because eight threads increment it, and only replies that match
            // the thread's own index are counted.
            if (result.hasResponse() && result.response().body == QByteArray::number(i)) ++correct;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(correct.load(), 8);
}

TEST_F(HttpClientTest, CookiesAreNeitherKeptNorSent) {
    LoopbackResponse withCookie = LoopbackResponse::text(200, "ok");
    withCookie.withHeader("Set-Cookie", "session=abc; Path=/");
    server.respond("GET", "/x", withCookie);
    // The first response sets a cookie; the second request must go out without a Cookie header.
    client.sendAndWait(request("GET", "/x"));
    client.sendAndWait(request("GET", "/x"));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(server.requests()[1].hasHeader("Cookie"));
}

// This is a plain TEST, so the client can be destroyed inside a scope while the server keeps
// running.
TEST(HttpClientShutdownTest, DestroyingTheClientCancelsWhatIsRunning) {
    LoopbackHttpServer server;
    LoopbackResponse slow = LoopbackResponse::text(200, "late");
    slow.delayMs = 5000;
    server.respond("GET", "/slow", slow);
    std::promise<HttpResult> done;
    {
        QtHttpClient client;
        HttpRequest r;
        r.url = server.url("/slow");
        client.send(r, [&](HttpResult result) { done.set_value(std::move(result)); });
        // The test waits until the server has the request, so the client is destroyed while the
        // 5000 ms answer is still pending.
        ASSERT_TRUE(server.waitForRequests(1));
    }
    // The completion still runs once, and its result is the cancellation.
    const HttpResult result = done.get_future().get();
    ASSERT_FALSE(result.hasResponse());
    EXPECT_EQ(result.error()->kind(), HttpError::Kind::cancelled);
}

TEST(LoopbackHttpServerTest, RoutesByMethodPathAndTheMostSpecificQuery) {
    LoopbackHttpServer server;
    QtHttpClient client;
    server.respond("GET", "/t", LoopbackResponse::text(200, "any"));
    server.respond("GET", "/t?user_id=eq.1", LoopbackResponse::text(200, "user"));
    server.respond("GET", "/t?user_id=eq.1&select=*", LoopbackResponse::text(200, "user+select"));
    server.respond("POST", "/t", LoopbackResponse::text(201, "post"));

    // A query route matches when the request has all of its parameters, in any order and with
    // extras allowed, and the route with the most parameters wins. For example,
    // "select=%2A&user_id=eq.1&order=a" picks "user+select", while "user_id=eq.2" falls back to
    // the route with no query.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {"/t", "any"},
        {"/t?user_id=eq.2", "any"},
        {"/t?user_id=eq.1", "user"},
        {"/t?select=%2A&user_id=eq.1&order=a", "user+select"},
    };
    for (const auto& [target, expected] : cases) {
        HttpRequest r;
        r.url = server.url(target);
        EXPECT_EQ(client.sendAndWait(r).response().body, expected) << target.toStdString();
    }
    HttpRequest post;
    post.method = "POST";
    post.url = server.url("/t?user_id=eq.1");
    post.body = "{}";
    post.setHeader("Content-Type", "application/json");
    // The POST route has no query, so it matches although the request carries one. The recorded
    // query keeps the raw string.
    EXPECT_EQ(client.sendAndWait(post).response().body, "post");
    EXPECT_EQ(server.requests().back().query, "user_id=eq.1");

    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
