#pragma once

#include "appstate/AppState.h"

namespace alignetta::test {

// Application shell hooks that do nothing, for an AppState under test.
class QuietShell final : public ApplicationShellHooks {
public:
    void updateDockVisibility(bool) override {}
    void applyDynamicAppIcon(const UserSettings&) override {}
};

// A login item that is never registered and accepts every change.
class NoLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    bool registerItem() override { return true; }
    bool unregisterItem() override { return true; }
};

}  // namespace alignetta::test
