#pragma once

namespace alignetta {

// What the views need of the debug window controller: opening the debug lab
// window. The controller lives above the views (it hosts their cards), so
// they reach it through this interface, held by AppState. Main thread.
class DebugWindowPresenter {
public:
    virtual ~DebugWindowPresenter() = default;
    virtual void showDebugWindow() = 0;
};

}  // namespace alignetta
