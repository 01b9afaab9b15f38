/*
 * Builds both forms of the recalibration prompt. The floating toast wraps a GlowCardContainer
 * whose body is the private MiniRecalibrationBody. It hands its own clock to the card and resets
 * the card's progress start each time it is shown, and it passes mouse events to a TapOrDrag
 * gesture. The notch view paints everything itself. It reads presentationProgress and startedAt
 * from the shared state, repaints when the state emits changed, and takes its width, scale and
 * opacity from NotchPillGeometry. Mouse events pass through the notch view.
 */
#include "views/reminders/MiniRecalibrationViews.h"

#include "views/kit/OpacityLayer.h"
#include "views/kit/RepaintTimeline.h"
#include "views/kit/Shapes.h"
#include "views/kit/Symbols.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/reminders/GlowCardContainer.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/ReminderCardText.h"
#include "views/reminders/ReminderColors.h"
#include "views/reminders/ReminderPainting.h"
#include "views/reminders/ReminderProgress.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta {

namespace {

// The card's body: the title over the detail line, which wraps to at most
// two lines rather than being cut.
class MiniRecalibrationBody final : public QWidget {
public:
    using QWidget::QWidget;

    // Preferred size at a width of 200; the real height comes from heightForWidth at whatever
    // width the container offers.
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    bool hasHeightForWidth() const override { return true; }
    // One detail line, or two when it has to wrap.
    int heightForWidth(int width) const override {
        // wraps compares the detail's single-line width with the width offered: a 230-wide detail
        // in 200 takes two lines.
        const double lines = wraps(width) ? 2 : 1;
        // Title line + 5 + the detail lines, rounded up so the text is never clipped.
        return static_cast<int>(std::ceil(kit::tightLineHeight(titleSize) + 5 + lines * kit::tightLineHeight(detailSize)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double titleHeight = kit::tightLineHeight(titleSize);
        const QRectF bounds = rect();
        const double detailHeight = kit::tightLineHeight(detailSize);
        const QFont detailFont = kit::font(detailSize, QFont::Medium);
        // Same formula as heightForWidth, so the painted block matches the height the container
        // gave. It is centred vertically, with its top clamped at 0 when the widget is shorter.
        const double blockHeight = titleHeight + 5 + (wraps(bounds.width()) ? 2 : 1) * detailHeight;
        const double top = std::max(0.0, (bounds.height() - blockHeight) / 2);
        kit::drawFittedLine(painter, QRectF(0, top, bounds.width(), titleHeight), MiniRecalibrationText::title(),
                            kit::font(titleSize, QFont::Bold, kit::FontDesign::rounded), kit::white(0.98));
        // The rectangle always holds two detail lines; drawWrappedText stops after 2, so a longer
        // detail does not spill further.
        kit::drawWrappedText(painter, QRectF(0, top + titleHeight + 5, bounds.width(), 2 * detailHeight),
                             MiniRecalibrationText::detail(), detailFont, kit::white(0.72), 2);
    }

private:
    // Measures the whole detail on one line in the same font used to paint it.
    static bool wraps(double width) {
        return QFontMetricsF(kit::font(detailSize, QFont::Medium)).horizontalAdvance(MiniRecalibrationText::detail()) >
               width;
    }

    static constexpr double titleSize = 22.5;
    static constexpr double detailSize = 10.5;
};

}  // namespace

// A null clock falls back to the system clock, so clock_ is never null.
MiniRecalibrationToastView::MiniRecalibrationToastView(ReminderColorPalette palette, QString customHex,
                                                       QString customHexSecondary, double duration,
                                                       std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent), clock_(clock ? std::move(clock) : SystemClock::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    GlowCardContainer::Options options;
    options.palette = palette;
    options.customHex = customHex;
    options.customHexSecondary = customHexSecondary;
    options.title = QStringLiteral("Alignetta");
    options.showsHeader = true;
    // A start time for the period before the first show; showEvent replaces it.
    options.progressStartAt = clock_->now();
    options.progressDuration = duration;
    // The same gradient the container would derive from the palette on its own.
    options.progressGradient = ReminderPaletteColors::linearGradient(palette, customHex, customHexSecondary);
    // The card has no header or body trailing item. The container reparents the new body, and it
    // shares this view's clock, so the card and the toast read the same time.
    card_ = new GlowCardContainer(std::move(options), nullptr, nullptr, new MiniRecalibrationBody, clock_, this);
    // The toast is as large as the card widget, shadow margin included.
    resize(card_->size());
}

QRectF MiniRecalibrationToastView::cardRect() const { return card_->cardRect(); }

// Safe to dereference because the constructor sets progressStartAt, and setProgressStartAt only
// replaces it.
QDateTime MiniRecalibrationToastView::startedAt() const { return *card_->options().progressStartAt; }

QSize MiniRecalibrationToastView::sizeHint() const { return card_->sizeHint(); }

// Each show restarts the bottom line from the current time.
void MiniRecalibrationToastView::showEvent(QShowEvent*) { card_->setProgressStartAt(clock_->now()); }

// The gesture is given this widget on press and move, but only the event on release.
void MiniRecalibrationToastView::mousePressEvent(QMouseEvent* event) { gesture_.press(this, *event); }

void MiniRecalibrationToastView::mouseMoveEvent(QMouseEvent* event) { gesture_.move(this, *event); }

void MiniRecalibrationToastView::mouseReleaseEvent(QMouseEvent* event) { gesture_.release(*event); }

// A null clock falls back to the system clock.
NotchMiniRecalibrationView::NotchMiniRecalibrationView(std::shared_ptr<MiniRecalibrationToastState> state,
                                                       ReminderColorPalette palette, QString customHex,
                                                       QString customHexSecondary, double cutoutWidth, double duration,
                                                       std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent),
      state_(std::move(state)),
      palette_(palette),
      customHex_(std::move(customHex)),
      customHexSecondary_(std::move(customHexSecondary)),
      cutoutWidth_(cutoutWidth),
      duration_(duration),
      clock_(clock ? std::move(clock) : SystemClock::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks and drags go to whatever lies under the pill.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // qOverload selects the argument-less update(), so every state change schedules a repaint.
    connect(state_.get(), &MiniRecalibrationToastState::changed, this, qOverload<>(&QWidget::update));
    // A child of this view, owned by it and not kept in a field.
    auto* timeline = new kit::RepaintTimeline(this);
    timeline->setPeriod(BottomProgress::redrawPeriod);
}

// Example: a 200-wide cutout gives a 500-wide pill.
double NotchMiniRecalibrationView::totalWidth() const { return NotchPillGeometry::miniWidth(cutoutWidth_); }

void NotchMiniRecalibrationView::setBandHeight(double height) {
    bandHeight_ = height;
    update();
}

QRectF NotchMiniRecalibrationView::pillRect() const {
    // The default of -1 means the whole widget height is the band.
    const double band = bandHeight_ >= 0 ? bandHeight_ : height();
    // Example: a 600 × 80 widget with a 500-wide pill gives x = 300 − 250 = 50 and y = 40 − 22 =
    // 18.
    return QRectF(width() / 2.0 - totalWidth() / 2, band / 2 - totalHeight / 2, totalWidth(), totalHeight);
}

QRectF NotchMiniRecalibrationView::visiblePillRect() const {
    const QRectF pill = pillRect();
    // Example: cutout 200, pill 500, progress 0 gives a scale of 0.4, so the visible pill is 200
    // wide, the width of the cutout, and centred.
    const double width =
        pill.width() * NotchPillGeometry::horizontalScale(cutoutWidth_, totalWidth(), state_->presentationProgress());
    return QRectF(pill.center().x() - width / 2, pill.top(), width, pill.height());
}

double NotchMiniRecalibrationView::currentOpacity() const {
    return NotchPillGeometry::opacity(state_->presentationProgress());
}

void NotchMiniRecalibrationView::paintEvent(QPaintEvent*) {
    const QRectF pill = pillRect();
    const double scale =
        NotchPillGeometry::horizontalScale(cutoutWidth_, totalWidth(), state_->presentationProgress());
    // Nothing is drawn at a scale of 0 or below, or for a zero-width pill (a cutout of 0).
    if (scale <= 0 || pill.width() <= 0) return;
    const auto colors = ReminderPaletteColors::gradientColors(palette_, customHex_, customHexSecondary_);
    // Everything is painted through one layer at the state's opacity, so the shadows, the text and
    // the line fade together.
    kit::OpacityLayer layer(this, currentOpacity());
    QPainter& painter = layer.painter();
    // Translating to the centre, scaling and translating back squeezes the pill horizontally about
    // its centre and leaves y alone.
    painter.translate(pill.center().x(), 0);
    painter.scale(scale, 1);
    painter.translate(-pill.center().x(), 0);

    const QPainterPath shape = kit::roundedRectPath(pill, 18);
    kit::paintShadow(painter, shape, kit::black(0.26), 16, QPointF(0, 8));
    kit::paintShadow(painter, shape, kit::black(0.14), 5, QPointF(0, 2));
    kit::paintShadow(painter, shape, kit::withOpacity(colors[1], 0.1), 10);
    painter.fillPath(shape, Qt::black);
    kit::strokePath(painter, shape,
                    kit::LinearGradient::topLeadingToBottomTrailing({kit::white(0.1), kit::white(0.03)}).brush(pill), 1);

    // Content row: two lines, a flexible space, the logo.
    const QRectF row = pill.adjusted(16, 6, -16, -8);
    constexpr double logoSize = 22;
    // The logo sits at the right end of the row and is centred vertically.
    const QRectF logo(row.right() - logoSize, row.center().y() - logoSize / 2, logoSize, logoSize);
    kit::paintLogo(painter, logo);
    // The text gets what lies left of the logo minus a 12 gap, clamped at 0.
    const double textWidth = std::max(0.0, logo.left() - 12 - row.left());
    const double titleHeight = kit::tightLineHeight(13);
    const double detailHeight = kit::tightLineHeight(8.1);
    // The title, a 2 gap and the detail form one block, centred on the row.
    const double top = row.center().y() - (titleHeight + 2 + detailHeight) / 2;
    kit::drawFittedLine(painter, QRectF(row.left(), top, textWidth, titleHeight), MiniRecalibrationText::title(),
                        kit::font(13, QFont::DemiBold, kit::FontDesign::rounded), kit::white(0.98));
    kit::drawFittedLine(painter, QRectF(row.left(), top + titleHeight + 2, textWidth, detailHeight),
                        MiniRecalibrationText::detail(), kit::font(8.1, QFont::Medium), kit::white(0.68), 0.65);

    // The line runs from the shared state's startedAt, not from when this view was built, so it
    // agrees with any other view of the same state.
    ReminderPainting::paintBottomProgressBorder(
        painter, pill, BottomProgress{state_->startedAt(), duration_},
        kit::LinearGradient::topLeadingToBottomTrailing({colors[0], colors[1], colors[2]}), clock_->now());
}

}  // namespace alignetta
