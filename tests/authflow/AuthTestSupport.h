#pragma once

#include "FakeAuthBackend.h"

#include "authflow/FileAuthLocalStorage.h"
#include "authflow/SupabaseAuthClient.h"

#include "support/TemporaryDirectory.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace alignetta::test {

template <typename R>
struct ResultBox {
    std::optional<R> value;
};

// Waits for a completion taking one argument of type R.
template <typename R, typename Start>
R awaitValue(Start start, int timeoutMs = 5000) {
    auto box = std::make_shared<ResultBox<R>>();
    start([box](R result) { box->value.emplace(std::move(result)); });
    processEventsUntil([&] { return box->value.has_value(); }, timeoutMs);
    if (!box->value) throw std::runtime_error("the operation did not complete");
    return std::move(*box->value);
}

// Runs the main loop for a while, so that queued work and stray events happen.
inline void settle(int ms = 50) {
    QElapsedTimer timer;
    timer.start();
    processEventsUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

// A backend, a session folder and clients bound to both, sharing the
// backend's clock.
struct AuthClientHarness {
    FakeAuthBackend backend;
    TemporaryDirectory temp;
    std::shared_ptr<authflow::FileAuthLocalStorage> storage = std::make_shared<authflow::FileAuthLocalStorage>(
        authflow::FileAuthLocalStorage::inDirectory(temp.filePath(QStringLiteral("sessions"))));
    QUrl callback{QStringLiteral("alignetta://auth/callback")};

    authflow::SupabaseAuthClientOptions options(bool autoRefresh = false) {
        authflow::SupabaseAuthClientOptions options;
        options.storage = storage;
        options.storageKey = QStringLiteral("sb-test-auth-token");
        options.autoRefreshToken = autoRefresh;
        options.now = [this] { return backend.now(); };
        options.requestTimeout = std::chrono::seconds(5);
        return options;
    }

    std::unique_ptr<authflow::SupabaseAuthClient> makeClient(bool autoRefresh = false) {
        return std::make_unique<authflow::SupabaseAuthClient>(backend.baseUrl(), QString::fromLatin1(FakeAuthBackend::kAnonKey),
                                                              options(autoRefresh));
    }

    std::optional<QJsonObject> storedSessionJson() const {
        const auto bytes = storage->retrieve(QStringLiteral("sb-test-auth-token"));
        if (!bytes) return std::nullopt;
        return QJsonDocument::fromJson(*bytes).object();
    }

    // Puts a session of the backend's into the store, as an earlier run would have left it.
    void seedStoredSession(const QJsonObject& session) {
        storage->store(QStringLiteral("sb-test-auth-token"), QJsonDocument(session).toJson(QJsonDocument::Compact));
    }
};

}  // namespace alignetta::test
