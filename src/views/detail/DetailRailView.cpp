/*
 * Builds the rail's buttons once and positions them with DetailRailLayout::compute from a single
 * value, expansion_, which runs from 0 (collapsed) to 1 (expanded). toggleExpanded animates that
 * value, and every animation frame and every resize runs applyLayout. applyLayout gives each
 * button its frame and part rectangles in rail coordinates, and the buttons shift these into their
 * own coordinates and paint themselves. Clicks leave as signals, and the highlighted row changes
 * only through setSelection.
 */
#include "views/detail/DetailRailView.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta {

namespace {

// Length of one expand or collapse, however much of the distance is left to cover.
constexpr int kAnimationMs = 180;

// Smallest whole-pixel rectangle that contains the frame: (10.3, 4.6, 20, 20) becomes (10, 4, 21,
// 21).
QRect pixelFrame(const QRectF& frame) { return frame.toAlignedRect(); }

}  // namespace

// ---- DetailRailView ------------------------------------------------------

DetailRailView::DetailRailView(QWidget* parent)
    : QWidget(parent), header_(new DetailRailButton(DetailRailButton::Kind::header, nullptr, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // One button per row, in the order of detailRailRows(). buttonFor, setSelection and
    // applyLayout all pair rows_[i] with the i-th row or layout row, so the two orders must match.
    for (const DetailRailRow& row : detailRailRows()) {
        // A row without a destination becomes the Quit button.
        auto* button = new DetailRailButton(
            row.destination ? DetailRailButton::Kind::destination : DetailRailButton::Kind::quit, &row, this);
        rows_.push_back(button);
        // The lambda keeps a reference to the row inside detailRailRows(), so that list must
        // outlive the buttons.
        connect(button, &QAbstractButton::clicked, this, [this, &row] {
            if (row.destination) {
                emit selectionRequested(*row.destination);
            } else {
                emit quitRequested();
            }
        });
    }
    connect(header_, &QAbstractButton::clicked, this, &DetailRailView::toggleExpanded);
    animation_.setDuration(kAnimationMs);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    // Each frame moves expansion_ and lays out the whole rail again, so width, title opacity and
    // part positions change together.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        expansion_ = value.toReal();
        applyLayout();
    });
    // Marks the initial destination's row before the owner sets a selection.
    setSelection(selection_);
    header_->setToolTip(detailRailHeaderHelp(false));
    header_->setAccessibleName(detailRailHeaderHelp(false));
    // Starts at the collapsed width, and the first resize then runs applyLayout.
    setFixedWidth(int(DetailRailLayout::kCollapsedWidth));
}

DetailRailButton* DetailRailView::buttonFor(DetailWindowDestination destination) const {
    const auto& rows = detailRailRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Quit's row has no destination and cannot match, so the result is nullptr only when no
        // row names the destination.
        if (rows[i].destination == destination) return rows_[i];
    }
    return nullptr;
}

void DetailRailView::setSelection(DetailWindowDestination destination) {
    selection_ = destination;
    const auto& rows = detailRailRows();
    // A row is selected exactly when its destination equals the argument, so Quit's row is always
    // cleared.
    for (std::size_t i = 0; i < rows.size(); ++i) rows_[i]->setSelected(rows[i].destination == destination);
}

void DetailRailView::toggleExpanded() {
    expanded_ = !expanded_;
    header_->setToolTip(detailRailHeaderHelp(expanded_));
    header_->setAccessibleName(detailRailHeaderHelp(expanded_));
    // Restarting from the current expansion_ lets a toggle during a running animation turn back
    // from where it is, for example from 0.4 down to 0, instead of jumping to an end.
    animation_.stop();
    animation_.setStartValue(expansion_);
    animation_.setEndValue(expanded_ ? 1.0 : 0.0);
    animation_.start();
}

void DetailRailView::finishAnimation() {
    // Stopping first keeps a late valueChanged from overwriting the end value set next.
    animation_.stop();
    expansion_ = expanded_ ? 1.0 : 0.0;
    applyLayout();
}

// The width is whatever applyLayout last fixed, so the hint follows the animation.
QSize DetailRailView::sizeHint() const { return {width(), 400}; }

void DetailRailView::resizeEvent(QResizeEvent*) { applyLayout(); }

void DetailRailView::applyLayout() {
    const DetailRailLayout layout = DetailRailLayout::compute(expansion_, height());
    // Rounded to whole pixels, so 72.5 becomes 73.
    const int width = int(std::lround(layout.width));
    // setFixedWidth resizes the rail, and that resize runs applyLayout again. Setting the width
    // only when it changes lets that second pass find the width equal and stop.
    if (this->width() != width) setFixedWidth(width);
    // The button covers the logo too, which overhangs the collapsed header.
    header_->setParts(layout.header.united(layout.logo), layout.logo, layout.productName, {}, layout.titleOpacity);
    // Reads layout.rows by the button's index, so the layout must hold an entry for every button,
    // in the same order.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const DetailRailLayout::Row& row = layout.rows[i];
        rows_[i]->setParts(row.frame, row.icon, row.title, row.indicator, layout.titleOpacity);
    }
    update();
}

void DetailRailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A 10 % black wash over the rail's whole area, under the buttons.
    painter.fillRect(rect(), kit::black(0.1));
}

// ---- DetailRailButton ----------------------------------------------------

DetailRailButton::DetailRailButton(Kind kind, const DetailRailRow* row, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), row_(row) {
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not move keyboard focus onto the rail.
    setFocusPolicy(Qt::TabFocus);
    // The header has no row, so it gets no text here; the rail sets its tooltip and accessible
    // name.
    if (row_) {
        setText(row_->title);
        setToolTip(row_->title);
        setAccessibleName(row_->title);
    }
}

void DetailRailButton::setSelected(bool selected) {
    selected_ = selected;
    update();
}

void DetailRailButton::setParts(const QRectF& frame, const QRectF& icon, const QRectF& title, const QRectF& indicator,
                                qreal titleOpacity) {
    const QRect pixels = pixelFrame(frame);
    setGeometry(pixels);
    // Parts are shifted by the rounded frame's origin rather than the exact one, so they line up
    // with where the widget really sits. With a frame at x 10.3 the button sits at 10, and an icon
    // at rail x 22 lands at local x 12.
    const QPointF origin = pixels.topLeft();
    icon_ = icon.translated(-origin);
    // An empty title becomes a null rectangle, which paintEvent reads as no title to draw.
    title_ = title.isEmpty() ? QRectF() : title.translated(-origin);
    indicator_ = indicator.translated(-origin);
    titleOpacity_ = titleOpacity;
    update();
}

void DetailRailButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Local bounds of the button, used for the selection plate and the focus ring.
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));

    if (kind_ == Kind::header) {
        // The logo is a template image drawn in white; it may overhang its
        // 44-point frame when collapsed.
        kit::paintSymbol(painter, kit::Symbol::settingsLogo, icon_, Qt::white);
        if (!title_.isEmpty() && titleOpacity_ > 0) {
            painter.setOpacity(titleOpacity_);
            painter.setFont(kit::font(17, QFont::DemiBold));
            painter.setPen(kit::colors::label);
            painter.drawText(title_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             QStringLiteral("Alignetta"));
        }
    } else {
        // Only the selected row gets the tinted plate and the accent indicator capsule.
        if (selected_) {
            kit::fillRoundedRect(painter, bounds, DetailRailLayout::kSelectionRadius,
                                 kit::withOpacity(kit::colors::accent, 0.16));
            kit::fillCapsule(painter, indicator_, kit::colors::accent);
        }
        const QColor color = selected_ ? kit::colors::accent : kit::colors::secondaryLabel;
        const qreal iconSize = row_->iconSize;
        // A square of the row's iconSize centred in the icon slot. A slot of (8, 10, 44, 44) with
        // iconSize 20 gives (20, 22, 20, 20).
        const QRectF symbolBox(icon_.center().x() - iconSize / 2, icon_.center().y() - iconSize / 2, iconSize,
                               iconSize);
        // While the button is pressed, the symbol is drawn at 70 % of its colour's opacity.
        kit::paintSymbol(painter, row_->symbol, symbolBox, isDown() ? kit::withOpacity(color, 0.7) : color);
        if (!title_.isEmpty() && titleOpacity_ > 0) {
            painter.setOpacity(titleOpacity_);
            painter.setFont(kit::font(14, QFont::DemiBold));
            painter.setPen(color);
            // A title too long for its slot is cut with an ellipsis on the right.
            const QString title = QFontMetricsF(painter.font()).elidedText(row_->title, Qt::ElideRight, title_.width());
            painter.drawText(title_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
            // Opacity is reset so the focus ring below is drawn fully opaque.
            painter.setOpacity(1);
        }
    }
    if (kit::showsFocusRing(*this)) {
        // Inset by one pixel so the 1.5-wide stroke stays inside the button.
        kit::strokeRoundedRect(painter, bounds.adjusted(1, 1, -1, -1), DetailRailLayout::kSelectionRadius,
                               kit::withOpacity(kit::colors::accent, 0.8), 1.5);
    }
}

}  // namespace alignetta
