#pragma once

#include <QSizeF>

namespace alignetta {

// The Live View page's measures for the space under its title (W x H,
// points). Compact below 720 wide. The preview is 0.3 H high, at least 180
// and at most 240 (compact) or 324; 1.62 times as wide as high, never wider
// than the column. The column is at most min(960, max(620, W - 2 x padding))
// wide: an upper limit, so a narrower space simply gets a narrower column.
struct LiveViewLayout {
    static constexpr qreal compactWidthLimit = 720;
    static constexpr qreal minimumHeight = 560;
    static constexpr qreal maximumContentWidth = 960;
    static constexpr qreal minimumContentWidth = 620;
    static constexpr qreal minimumPreviewHeight = 180;
    static constexpr qreal previewAspect = 1.62;
    static constexpr qreal topPadding = 8;
    static constexpr qreal bottomPadding = 16;

    bool compact = false;
    qreal maximumPreviewHeight = 0;
    qreal horizontalPadding = 0;
    qreal previewHeight = 0;
    qreal contentWidth = 0;
    qreal previewWidth = 0;
    qreal columnSpacing = 0;

    static LiveViewLayout compute(const QSizeF& size);
    // The column's actual width in a space `width` wide.
    qreal columnWidth(qreal width) const;
};

}  // namespace alignetta
