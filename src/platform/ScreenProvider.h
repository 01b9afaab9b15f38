#pragma once

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace alignetta {

// What the application needs to know about one attached screen.
struct ScreenInfo {
    // Identity of the screen within one provider; two infos with the same
    // identifier are the same screen.
    QString identifier;
    // The display number the screen reports, if any.
    std::optional<std::uint32_t> displayID;
    // Frame in device-independent pixels.
    QRectF frame;
    // The panel areas left and right of a camera housing at the top edge;
    // absent on screens without one (every screen Qt reports on Linux).
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
};

// The attached screens. The process-wide instance is the Qt one; tests install
// fakes with setCurrent.
class ScreenProvider {
public:
    virtual ~ScreenProvider() = default;

    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // Every screen, in the system's order.
    virtual std::vector<ScreenInfo> screens() const = 0;
    virtual bool isBuiltInDisplay(std::uint32_t displayID) const = 0;

    static std::shared_ptr<const ScreenProvider> current();
    // nullptr restores the Qt provider.
    static void setCurrent(std::shared_ptr<const ScreenProvider> provider);
};

// Screens as QGuiApplication reports them. Qt screens carry no notch areas.
// Display numbers are positions in the screen list, counted from 1; a display
// is built in when its connector is a laptop panel (eDP, LVDS, DSI). Qt's
// screen list may only be read on the GUI thread: calls from other threads
// answer from the last list read there.
class QtScreenProvider : public ScreenProvider {
public:
    std::optional<ScreenInfo> mainScreen() const override;
    std::vector<ScreenInfo> screens() const override;
    bool isBuiltInDisplay(std::uint32_t displayID) const override;
};

}  // namespace alignetta
