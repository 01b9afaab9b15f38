#pragma once

// Stand-ins for pieces of the application that are still being built, each
// the least that lets the application start. Each names what it stands in
// for; the issue that builds the real piece replaces it here and in
// AppDelegate.

#include "app/state/AppState.h"

#include <QObject>

#include <memory>

namespace alignetta {

// Stands in for the menu-bar controller (tray icon, popover, windows): holds
// the application state and hands each request flag back, so requests cycle
// as they will with the real controller.
class StandInMenuBarController final : public QObject {
    Q_OBJECT
public:
    explicit StandInMenuBarController(AppState& appState);

private:
    AppState& appState_;
};

// Stands in for the debug tooling (debug lab service and debug window
// controller): nothing is built.
struct StandInDebugTooling {};

}  // namespace alignetta
