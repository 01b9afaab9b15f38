/*
 * Routes every quit request to the handler set through setHandler; with none installed, or an
 * empty one set, request ends the Qt event loop instead.
 */
#include "appstate/TerminationRequest.h"

#include <QCoreApplication>

namespace alignetta::termination {

namespace {
std::function<void()>& installedHandler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void setHandler(std::function<void()> handler) { installedHandler() = std::move(handler); }

void request() {
    if (const auto& handler = installedHandler()) {
        handler();
    } else {
        QCoreApplication::quit();
    }
}

}  // namespace alignetta::termination
