#pragma once

#include <QImage>

namespace alignetta {

// The application's logo, "alignetta_logo": a seated figure with an upright
// spine and level shoulders in charcoal, on a transparent square. Drawn with
// QPainter at any size, so every place that shows it gets a sharp picture
// without shipping a bitmap.
class AppLogo {
public:
    AppLogo() = delete;

    static constexpr const char* resourceName = "alignetta_logo";

    // A square image of `pixels` x `pixels` with transparent margins.
    static QImage image(int pixels);
};

}  // namespace alignetta
