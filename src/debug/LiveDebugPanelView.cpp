/*
 * Shows the live debug sections in a vertical scroll area whose content widget paints them
 * directly. The view owns a LiveSnapshotDisplayState and starts it on show. On each change of that
 * state, the content widget re-measures, resizes and repaints. PanelContent reads the snapshot
 * both to paint and to compute its height, so both paths must lay out lines with the same spacing.
 */
#include "debug/LiveDebugPanelView.h"

#include "appstate/AppState.h"
#include "debug/DebugPainting.h"
#include "debug/LiveDebugPanelContent.h"
#include "views/kit/Theme.h"

#include <QPainter>

namespace alignetta {

namespace {

constexpr int kPadding = 16;         // the default padding around the stack
constexpr int kSectionSpacing = 16;  // between sections
constexpr int kLineSpacing = 6;      // between a title and its rows, and between rows
constexpr int kLineHeight = 13;

// Paints the sections of the snapshot, or the empty-state text.
class PanelContent final : public QWidget {
public:
    // Keeps a reference to the view's display state, which is declared before content_ and so
    // exists before this widget is built.
    explicit PanelContent(const LiveSnapshotDisplayState& state, QWidget* parent = nullptr)
        : QWidget(parent), state_(state) {}

    QSize sizeHint() const override { return {LiveDebugPanelView::kMinimumWidth, contentHeight()}; }
    // Repeats the full height, so the scroll area scrolls instead of squeezing the rows.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const qreal width = this->width() - 2 * kPadding;
        if (!state_.snapshot()) {
            painter.setFont(debugpaint::subheadline());
            painter.setPen(debugpaint::secondary());
            // The empty text sits two paddings down in a 40-pixel band, inside the 80-pixel height
            // that contentHeight reserves for it.
            painter.drawText(QRectF(kPadding, kPadding + kPadding, width, 40), Qt::AlignHCenter | Qt::TextWordWrap,
                             livedebug::emptyText());
            return;
        }
        qreal y = kPadding;
        for (const auto& section : livedebug::sections(*state_.snapshot())) {
            debugpaint::text(painter, QRectF(kPadding, y, width, kLineHeight), section.title,
                             debugpaint::caption(QFont::DemiBold), debugpaint::secondary());
            y += kLineHeight + kLineSpacing;
            for (const auto& row : section.rows) {
                const QRectF line(kPadding, y, width, kLineHeight);
                debugpaint::text(painter, line, row.label, debugpaint::caption(), debugpaint::secondary());
                // The label and the value share one line rect, the label on the left and the value
                // aligned right.
                debugpaint::text(painter, line, row.value, debugpaint::caption(), kit::colors::label,
                                 Qt::AlignRight | Qt::AlignVCenter);
                y += kLineHeight + kLineSpacing;
            }
            if (section.summary) {
                debugpaint::text(painter, QRectF(kPadding, y, width, kLineHeight), *section.summary,
                                 debugpaint::caption(), debugpaint::secondary());
                y += kLineHeight + kLineSpacing;
            }
            // Swaps the last line's spacing for the section spacing; contentHeight relies on the
            // same step.
            y += kSectionSpacing - kLineSpacing;
        }
    }

private:
    int contentHeight() const {
        if (!state_.snapshot()) return kMinimumHeightOfEmpty;
        int height = 2 * kPadding;
        for (const auto& section : livedebug::sections(*state_.snapshot())) {
            const int lines = 1 + int(section.rows.size()) + (section.summary ? 1 : 0);
            // Each section counts its title, rows and summary line. The eight sections hold 27
            // lines, giving 27 × 13 + 19 × 6 + 8 × 16 + 32 − 16 = 609 pixels.
            height += lines * kLineHeight + (lines - 1) * kLineSpacing + kSectionSpacing;
        }
        return height - kSectionSpacing;
    }
    static constexpr int kMinimumHeightOfEmpty = 80;

    const LiveSnapshotDisplayState& state_;
};

}  // namespace

LiveDebugPanelView::LiveDebugPanelView(AppState& appState, QWidget* parent)
    : QScrollArea(parent), appState_(appState), content_(new PanelContent(displayState_)) {
    debugpaint::applyPageStyle(this);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    debugpaint::preparePageScrollArea(this, content_);
    // updateGeometry lets the scroll area see the new size hint, adjustSize applies it and update
    // repaints. Passing content_ as the context ends the connection together with that widget.
    connect(&displayState_, &LiveSnapshotDisplayState::changed, content_, [this] {
        content_->updateGeometry();
        content_->adjustSize();
        content_->update();
    });
}

void LiveDebugPanelView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    displayState_.start(appState_.sessionService());  // subscribes on the first show only
}

}  // namespace alignetta
