/*
 * Keeps the process-wide screen provider, which defaults to the Qt one when none is installed. The
 * Qt provider answers from a snapshot of QGuiApplication's screens, retaken on every call made on
 * the GUI thread. Calls from other threads get the last snapshot, which is empty if none was taken
 * yet.
 */
#include "platform/ScreenProvider.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <mutex>

namespace alignetta {

namespace {

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const ScreenProvider>& installedProvider() {
    static std::shared_ptr<const ScreenProvider> provider;
    return provider;
}

struct ScreenSnapshot {
    std::optional<ScreenInfo> main;
    std::vector<ScreenInfo> all;
    std::vector<QString> builtInIdentifiers;
};

bool isPanelConnector(const QString& name) {
    // Matched as a case-insensitive prefix, so "eDP-1" counts as a panel and "HDMI-1" does not.
    for (const char* prefix : {"eDP", "LVDS", "DSI"}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    }
    return false;
}

// Reads Qt's screens on the GUI thread and remembers them for other threads.
ScreenSnapshot readScreens() {
    static std::mutex mutex;
    static ScreenSnapshot cached;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    std::lock_guard lock(mutex);
    // Without a QGuiApplication, or off its thread, the cache is returned unchanged. The lock
    // covers both the rebuild and the copy returned, so no reader sees the cache mid-assignment.
    if (app && QThread::currentThread() == app->thread()) {
        ScreenSnapshot fresh;
        const auto qtScreens = QGuiApplication::screens();
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (qsizetype i = 0; i < qtScreens.size(); ++i) {
            const QScreen* screen = qtScreens[i];
            ScreenInfo info;
            // The identifier is the QScreen's address in hex. The display number is the screen's
            // position plus one, so the first screen listed is display 1.
            info.identifier = QString::number(reinterpret_cast<quintptr>(screen), 16);
            info.displayID = static_cast<std::uint32_t>(i + 1);
            info.frame = QRectF(screen->geometry());
            if (isPanelConnector(screen->name())) fresh.builtInIdentifiers.push_back(info.identifier);
            if (screen == primary) fresh.main = info;
            fresh.all.push_back(std::move(info));
        }
        cached = std::move(fresh);
    }
    return cached;
}

}  // namespace

std::shared_ptr<const ScreenProvider> ScreenProvider::current() {
    std::lock_guard lock(providerMutex());
    auto& provider = installedProvider();
    // Made on first need and again after setCurrent(nullptr), under the same lock as setCurrent,
    // so concurrent first calls share one instance.
    if (!provider) provider = std::make_shared<QtScreenProvider>();
    return provider;
}

void ScreenProvider::setCurrent(std::shared_ptr<const ScreenProvider> provider) {
    std::lock_guard lock(providerMutex());
    installedProvider() = std::move(provider);
}

std::optional<ScreenInfo> QtScreenProvider::mainScreen() const { return readScreens().main; }

std::vector<ScreenInfo> QtScreenProvider::screens() const { return readScreens().all; }

bool QtScreenProvider::isBuiltInDisplay(std::uint32_t displayID) const {
    // One snapshot serves both loops, so the screen list and the built-in list match. A display
    // number not in the list gives false.
    const auto current = readScreens();
    for (const auto& screen : current.all) {
        if (screen.displayID == displayID) {
            for (const auto& identifier : current.builtInIdentifiers) {
                if (identifier == screen.identifier) return true;
            }
        }
    }
    return false;
}

}  // namespace alignetta
