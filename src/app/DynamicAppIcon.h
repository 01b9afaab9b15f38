#pragma once

#include "model/UserSettings.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <optional>
#include <vector>

namespace alignetta {

// The application icon in the user's reminder palette: a rounded square
// filled with the palette's three-stop gradient, the logo drawn at 120 % of
// the square and cut by it, with a soft drop shadow, a light rim and a
// shading overlay on the logo. Rendered at 512 x 512 and installed as the
// windows' icon (the desktop entry keeps its static icon). Main thread only;
// every failure leaves the current icon as it is, without a log line.
class DynamicAppIcon {
public:
    DynamicAppIcon() = delete;

    static constexpr int canvasSize = 512;
    static constexpr int installedSize = 128;

    // The square and the logo rectangle in the canvas (Qt coordinates; both
    // are centred, so they read the same from either corner).
    static QRectF backgroundSquare();
    static qreal cornerRadius();
    static QRectF logoRect();

    // The colour of a stop text: non-alphanumeric characters trimmed from both
    // ends, then exactly six hexadecimal digits; anything else is none.
    static std::optional<QColor> stopColor(const QString& text);

    // None with fewer than two valid stops. A null `logo` gives the gradient
    // square alone.
    static std::optional<QImage> render(const QStringList& stopTexts, const QImage& logo);

    // The palette's stops and our logo.
    static std::optional<QImage> render(const UserSettings& settings);

    // Renders and sets the application's window icon (128 x 128).
    static void apply(const UserSettings& settings);
};

}  // namespace alignetta
