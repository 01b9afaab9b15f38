/*
 * Builds the comparison window: a fixed header bar, on which the capture counts are painted beside
 * a "Refresh" button, over a stacked body. The body shows either the centred empty-state text on
 * page 0 or, on page 1, a scrolled, hand-painted table that reads the view's own model by
 * reference. Reloads run when the view is shown and whenever the aggregates-updated notification
 * arrives. "Refresh" only posts that notification, so a click and a save reload the view the same
 * way. Each reload picks the body page from the model and repaints both the table and the header.
 */
#include "debug/SlouchComparisonView.h"

#include "debug/DebugPainting.h"
#include "platform/NotificationCenter.h"
#include "views/kit/PlateButton.h"
#include "views/kit/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace alignetta {

namespace {

// The 24 matches the 12-pixel top and bottom margins that the constructor gives the header layout.
constexpr int kHeaderBarHeight = 27 + 24;

// The empty state's two centred lines.
class EmptyState final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The two text boxes sit around the vertical middle: the headline spans middle−20 to middle−2
    // and the subheadline spans middle+2 to middle+18, leaving a 4-pixel gap. For example, a
    // height of 300 puts them at 130–148 and 152–168.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const qreal middle = height() / 2.0;
        debugpaint::text(painter, QRectF(0, middle - 20, width(), 18), QStringLiteral("No labeled captures yet."),
                         debugpaint::headline(), debugpaint::secondary(), Qt::AlignCenter);
        debugpaint::text(painter, QRectF(0, middle + 2, width(), 16),
                         QStringLiteral("Use the Snapshot button in the Debug window."), debugpaint::subheadline(),
                         debugpaint::secondary(), Qt::AlignCenter);
    }
};

}  // namespace

// ---- SlouchComparisonTableView ----------------------------------------------

SlouchComparisonTableView::SlouchComparisonTableView(const SlouchComparisonModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {}

// Width is the name column, two 140-wide value columns and 12 on each side: 160+280+24 = 464.
// Height is 8 at the top, the header, its 1-pixel divider, then each row plus its 1-pixel divider,
// then 8 at the bottom. With nine keys that is 8+22+1+9·35+8 = 354.
QSize SlouchComparisonTableView::sizeHint() const {
    const int rows = int(SlouchComparisonModel::metricKeys().size());
    return {kNameWidth + 2 * 140 + 24, 8 + kHeaderHeight + 1 + rows * (kRowHeight + 1) + 8};
}

// Only the value columns shrink, to 100 each (160+200+24 = 384). The height stays the full
// preferred height, so rows keep kRowHeight.
QSize SlouchComparisonTableView::minimumSizeHint() const { return {kNameWidth + 2 * 100 + 24, sizeHint().height()}; }

// The layout steps down y in the same order that sizeHint adds it up: header, divider, then one
// row and one divider per metric key.
void SlouchComparisonTableView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal left = 12;
    const qreal total = width() - 24;
    // Whatever width is left after the side margins and the name column is split evenly between
    // the two labels, and it is clamped at 0 for very narrow widgets. For example, a width of 464
    // gives a total of 440 and columns of (440−160)/2 = 140.
    const qreal column = std::max<qreal>(0, (total - kNameWidth) / 2);
    qreal y = 8;
    const QFont headerFont = debugpaint::caption(QFont::DemiBold);
    debugpaint::text(painter, QRectF(left, y, kNameWidth, kHeaderHeight), QStringLiteral("Metric"), headerFont,
                     debugpaint::secondary());
    debugpaint::text(painter, QRectF(left + kNameWidth, y, column, kHeaderHeight), QStringLiteral("Slouching"),
                     headerFont, debugpaint::secondary(), Qt::AlignCenter);
    debugpaint::text(painter, QRectF(left + kNameWidth + column, y, column, kHeaderHeight),
                     QStringLiteral("Not Slouching"), headerFont, debugpaint::secondary(), Qt::AlignCenter);
    y += kHeaderHeight;
    debugpaint::divider(painter, left, y, total);
    y += 1;
    for (const QString& key : SlouchComparisonModel::metricKeys()) {
        debugpaint::text(painter, QRectF(left, y, kNameWidth, kRowHeight), SlouchComparisonModel::metricDisplayName(key),
                         debugpaint::caption(), kit::colors::label);
        qreal x = left + kNameWidth;
        // The columns run slouching first and then not slouching, to match the header titles drawn
        // above.
        for (PostureLabel label : {PostureLabel::slouching, PostureLabel::notSlouching}) {
            const auto cell = model_.cell(label, key);
            // The two lines take 27 pixels (a 14-pixel line, a 1-pixel gap and a 12-pixel line),
            // centred in the 34-pixel row, so they start 3.5 pixels below the row top.
            const qreal top = y + (kRowHeight - 27) / 2.0;
            // Only a cell with statistics gets the label colour. The placeholder line stays
            // secondary.
            debugpaint::text(painter, QRectF(x, top, column, 14), cell.line1, debugpaint::caption(),
                             cell.hasStatistics ? kit::colors::label : debugpaint::secondary(), Qt::AlignCenter);
            debugpaint::text(painter, QRectF(x, top + 15, column, 12), cell.line2, debugpaint::caption2(),
                             debugpaint::secondary(), Qt::AlignCenter);
            x += column;
        }
        y += kRowHeight;
        // Row dividers pass 0.4, while the divider under the header uses the default.
        debugpaint::divider(painter, left, y, total, 0.4);
        y += 1;
    }
}

// ---- SlouchComparisonView -----------------------------------------------------

SlouchComparisonView::SlouchComparisonView(const DebugWindowContext& windowContext, QWidget* parent)
    : QWidget(parent), windowContext_(windowContext), model_(windowContext.currentCalibrationScopeID, windowContext.labService) {
    debugpaint::applyPageStyle(this);
    setMinimumSize(400, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderBarHeight);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 12, 12, 12);
    headerLayout->addStretch(1);
    // The header layout's leading stretch pushes the button to the right edge. The header text is
    // painted into the space it leaves free.
    refresh_ = new kit::PlateButton(QStringLiteral("Refresh"), std::nullopt, kit::PlateStyle::translucent(), header);
    headerLayout->addWidget(refresh_);
    layout->addWidget(header);
    // "Refresh" only announces; the observer below reloads.
    connect(refresh_, &QAbstractButton::clicked, this, [this] { windowContext_.postAggregatesUpdated(); });

    // Page 0 is the empty state and page 1 the scroll area. showsTable and reload depend on these
    // indices, so the order of adding them matters.
    body_ = new QStackedWidget(this);
    body_->addWidget(new EmptyState);
    auto* scroll = new QScrollArea;
    table_ = new SlouchComparisonTableView(model_);
    debugpaint::preparePageScrollArea(scroll, table_);
    body_->addWidget(scroll);
    // This reserves the pixel row under the header, where paintEvent draws the divider at y =
    // kHeaderBarHeight.
    layout->addSpacing(1);  // the divider, painted below
    layout->addWidget(body_, 1);

    // The subscription lives as long as aggregatesObserver_. The QPointer turns the callback into
    // a no-op once the view has been deleted.
    aggregatesObserver_ = windowContext_.notificationCenter.addObserver(
        debugLabAggregatesUpdatedNotification(), [self = QPointer<SlouchComparisonView>(this)] {
            if (self) self->reload();
        });
}

// This reads the page on screen, not the model, so it reflects the last reload.
bool SlouchComparisonView::showsTable() const { return body_->currentIndex() == 1; }

// Reloading on every show picks up captures saved while the window was hidden.
void SlouchComparisonView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

// The new aggregates must be loaded before the page is chosen. The table is repainted for its
// cells and the view for the header counts.
void SlouchComparisonView::reload() {
    model_.loadAggregates();
    body_->setCurrentIndex(model_.showsTable() ? 1 : 0);
    table_->update();
    update();
}

// The header text fills the bar between the 12-pixel left margin and the button: the width minus
// 24, the button width and an 8-pixel gap. The divider below it falls into the 1-pixel spacing
// reserved in the constructor.
void SlouchComparisonView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    debugpaint::text(painter, QRectF(12, 0, width() - 24 - refresh_->width() - 8, kHeaderBarHeight),
                     model_.headerText(), debugpaint::caption(), debugpaint::secondary());
    debugpaint::divider(painter, 0, kHeaderBarHeight, width());
}

}  // namespace alignetta
