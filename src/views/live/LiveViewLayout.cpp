/*
 * Turns the space under the page title into the page's measures. compute has no side effects, and
 * columnWidth later clamps the column to an actual width.
 */
#include "views/live/LiveViewLayout.h"

#include <algorithm>

namespace alignetta {

LiveViewLayout LiveViewLayout::compute(const QSizeF& size) {
    LiveViewLayout layout;
    layout.compact = size.width() < compactWidthLimit;
    layout.maximumPreviewHeight = layout.compact ? 240 : 324;
    layout.horizontalPadding = layout.compact ? 12 : 22;
    // For 1000 x 800: not compact, padding 22, preview height 240, content width 956, preview
    // width min(388.8, 956) = 388.8.
    layout.previewHeight = std::min(layout.maximumPreviewHeight, std::max(minimumPreviewHeight, 0.3 * size.height()));
    layout.contentWidth =
        std::min(maximumContentWidth, std::max(minimumContentWidth, size.width() - 2 * layout.horizontalPadding));
    layout.previewWidth = std::min(previewAspect * layout.previewHeight, layout.contentWidth);
    layout.columnSpacing = layout.compact ? 10 : 12;
    return layout;
}

qreal LiveViewLayout::columnWidth(qreal width) const {
    // Never negative, even when the padding exceeds the width.
    return std::max<qreal>(0, std::min(contentWidth, width - 2 * horizontalPadding));
}

}  // namespace alignetta
