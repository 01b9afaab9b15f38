/*
 * Builds the Live View page's camera cards and the small pieces on them: the Start/Stop and
 * Recalibrate strip, the "LIVE" capsule, the privacy footer, a shared card base, the live picture
 * card and the placeholder card. The base keeps its outline and control strip above whatever
 * content a subclass adds. On each resize it first calls the virtual layoutContent, then stretches
 * the rim over the card and centres the strip near the bottom edge, raising both last. Every
 * action is a closure handed in by the page. The strip decides between start and stop from the
 * running flag the page last passed to setState.
 */
#include "views/live/LiveCards.h"

#include "views/calibration/CameraPreviewView.h"
#include "views/kit/LiveCardBackground.h"
#include "views/kit/LivePalette.h"
#include "views/kit/PlateButton.h"
#include "views/kit/Shapes.h"
#include "views/kit/Symbols.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/live/LiveLandmarkOverlay.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace alignetta {

namespace {

// The face of a standard control in the dark look.
const QColor kControlFace{0x3A, 0x3A, 0x3C};

// The outline both camera cards draw over their content.
class CardRim final : public QWidget {
public:
    // Transparent to the mouse, so clicks anywhere on the outline reach the buttons and the
    // preview beneath it.
    explicit CardRim(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1-pixel stroke lands on whole pixels inside the widget; the
        // radius shrinks by the same half so the curve follows the card's 15.5 corner.
        kit::strokeRoundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                               LiveCameraCardBase::cornerRadius - 0.5, kit::white(0.16), 1);
    }
};

// One font is shared by sizeHint, footerNaturalWidth and paintEvent, so measuring and drawing
// agree.
QFont footerFont() { return kit::font(kit::TextStyle::caption, QFont::Medium); }

}  // namespace

// ---- LiveSessionControlStrip ----------------------------------------------

LiveSessionControlStrip::LiveSessionControlStrip(LiveSessionActions actions, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      startStop_(new kit::PlateButton(QStringLiteral("Start"), kit::Symbol::playFill,
                                      kit::PlateStyle::filled(kit::liveAccentGreen(), 0.7, 0.92), this)),
      recalibrate_(new kit::PlateButton(QStringLiteral("Recalibrate"), kit::Symbol::cameraViewfinder,
                                        kit::PlateStyle::filled(kControlFace, 0.82, 1.0), this)) {
    // Object names let each button be looked up by name, for example with findChild.
    startStop_->setObjectName(QStringLiteral("liveStartStop"));
    recalibrate_->setObjectName(QStringLiteral("liveRecalibrate"));
    startStop_->setFixedSize(startStopSize);
    recalibrate_->setFixedSize(recalibrateSize);
    for (auto* button : {startStop_, recalibrate_}) button->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(startStop_);
    layout->addWidget(recalibrate_);
    // The fixed size is exactly the laid-out contents, 110 + 8 + 132 = 250 by 28, so the card base
    // can centre the strip by its own width.
    setFixedSize(startStopSize.width() + spacing + recalibrateSize.width(), stripHeight);

    // The single button reads isSessionRunning_ when clicked: while a session runs it calls
    // onStop, otherwise onStart. An empty closure makes the click do nothing.
    connect(startStop_, &QAbstractButton::clicked, this, [this] {
        const auto& action = isSessionRunning_ ? actions_.onStop : actions_.onStart;
        if (action) action();
    });
    connect(recalibrate_, &QAbstractButton::clicked, this, [this] {
        if (actions_.onRecalibrate) actions_.onRecalibrate();
    });
    // Applies the idle look (green Start with the play symbol, Recalibrate enabled) through the
    // same path that every later update uses.
    setState(false, false);
}

// Title, accessible name, symbol and colour change together, so the button always shows the action
// its next click will take.
void LiveSessionControlStrip::setState(bool isSessionRunning, bool isRecalibrationDisabled) {
    isSessionRunning_ = isSessionRunning;
    const QString title = isSessionRunning ? QStringLiteral("Stop") : QStringLiteral("Start");
    startStop_->setText(title);
    startStop_->setAccessibleName(title);
    startStop_->setSymbol(isSessionRunning ? kit::Symbol::stopFill : kit::Symbol::playFill);
    startStop_->setStyle(
        kit::PlateStyle::filled(isSessionRunning ? kit::colors::systemRed : kit::liveAccentGreen(), 0.7, 0.92));
    // Besides disabling the button, the label is faded to 0.45 and the tooltip says why it cannot
    // be used.
    recalibrate_->setEnabled(!isRecalibrationDisabled);
    recalibrate_->setForeground(kit::white(isRecalibrationDisabled ? 0.45 : 0.95));
    recalibrate_->setToolTip(isRecalibrationDisabled ? QStringLiteral("Recalibration unavailable")
                                                     : QStringLiteral("Recalibrate"));
    startStop_->update();
    recalibrate_->update();
}

// ---- LiveBadge -------------------------------------------------------------

namespace {
QFont badgeFont() { return kit::font(kit::TextStyle::caption, QFont::Bold); }
constexpr qreal kBadgeDot = 7;
constexpr qreal kBadgeGap = 6;
constexpr qreal kBadgePadX = 10;
constexpr qreal kBadgePadY = 7;
}  // namespace

LiveBadge::LiveBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge's size depends only on its font and its fixed text, so it is computed once and
    // fixed.
    setFixedSize(sizeHint());
}

QSize LiveBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    // The width adds padding on both sides, the dot, the gap and the advance of "LIVE". The height
    // adds padding above and below the taller of the dot and the text line.
    const qreal width = kBadgePadX * 2 + kBadgeDot + kBadgeGap + metrics.horizontalAdvance(QStringLiteral("LIVE"));
    const qreal height = kBadgePadY * 2 + std::max(kBadgeDot, kit::tightLineHeight(badgeFont().pixelSize()));
    // toSize rounds to the nearest integer; the extra pixel of width covers a fractional text
    // advance that was rounded down.
    return QSizeF(width, height).toSize() + QSize(1, 0);
}

void LiveBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    kit::fillCapsule(painter, bounds, kit::black(0.48));
    kit::strokePath(painter, kit::capsulePath(bounds), kit::white(0.18), 1);
    const qreal centerY = bounds.center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::liveAccentGreen());
    // The dot sits at the left padding, vertically centred on the capsule.
    painter.drawEllipse(QRectF(kBadgePadX, centerY - kBadgeDot / 2, kBadgeDot, kBadgeDot));
    const qreal textLeft = kBadgePadX + kBadgeDot + kBadgeGap;
    painter.setFont(badgeFont());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("LIVE"));
}

// ---- LivePrivacyFooter -----------------------------------------------------

namespace {
constexpr qreal kFooterSymbol = 10;
constexpr qreal kFooterGap = 7;
// This is the row's width at full scale: symbol, gap and the text's advance in the footer font.
qreal footerNaturalWidth() {
    return kFooterSymbol + kFooterGap + QFontMetricsF(footerFont()).horizontalAdvance(LivePrivacyFooter::text);
}
}  // namespace

LivePrivacyFooter::LivePrivacyFooter(QWidget* parent) : QWidget(parent) {
    // Expanding horizontally with a fixed height, so the layout gives the footer the row's full
    // width and paintEvent centres the content inside it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LivePrivacyFooter::sizeHint() const {
    // Rounded up so the hint never falls short of the fractional natural width.
    return QSize(int(std::ceil(footerNaturalWidth())), int(std::ceil(kit::tightLineHeight(footerFont().pixelSize()))));
}

// A minimum width of 0 lets the layout squeeze the footer below its natural width; paintEvent then
// scales the row down.
QSize LivePrivacyFooter::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void LivePrivacyFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = kit::withOpacity(kit::colors::secondaryLabel, 0.82);
    // One line: the whole row shrinks (to 85 % at most) rather than wrap.
    const qreal natural = footerNaturalWidth();
    // With a natural width of 400, a 360-wide footer gives scale 0.9, a row 360 wide and left 0. A
    // 500-wide footer clamps to 1.0, giving a 400-wide row starting at 50.
    const qreal scale = std::clamp(width() / natural, 0.85, 1.0);
    const qreal rowWidth = natural * scale;
    const qreal left = (width() - rowWidth) / 2;
    const qreal symbol = kFooterSymbol * scale;
    kit::paintSymbol(painter, kit::Symbol::shield, QRectF(left, (height() - symbol) / 2, symbol, symbol), color);
    const qreal textLeft = left + symbol + kFooterGap * scale;
    // The text gets the space right of the scaled symbol and the same 0.85 floor as the row.
    kit::drawFittedLine(painter, QRectF(textLeft, 0, width() - textLeft, height()), QString::fromUtf8(text),
                        footerFont(), color, 0.85);
}

// ---- LiveCameraCardBase ----------------------------------------------------

LiveCameraCardBase::LiveCameraCardBase(LiveSessionActions actions, qreal shadowOpacity, QWidget* parent)
    : QWidget(parent),
      shadowOpacity_(shadowOpacity),
      controls_(new LiveSessionControlStrip(std::move(actions), this)),
      rim_(new CardRim(this)) {}

void LiveCameraCardBase::setCardSize(const QSize& size) {
    // Returns early when the size and minimum size already equal the request, so repeated layout
    // passes with an unchanged size leave the widget alone.
    if (this->size() == size && minimumSize() == size) return;
    setFixedSize(size);
}

void LiveCameraCardBase::paintShadow(QPainter& painter, const QRectF& cardInHost) const {
    // The host passes the card's rectangle in its own coordinates because the host paints the
    // shadow, which can then spread beyond the card's bounds.
    kit::paintShadow(painter, kit::roundedRectPath(cardInHost, cornerRadius), kit::black(shadowOpacity_), 14,
                     QPointF(0, 8));
}

void LiveCameraCardBase::resizeEvent(QResizeEvent*) {
    // Content is laid out first. The rim and the controls are raised afterwards, so they end up
    // above any child that layoutContent raised.
    layoutContent();
    rim_->setGeometry(rect());
    rim_->raise();
    // For a 600 x 324 card the 250-wide strip goes to x 175 and y 324 - 14 - 28 = 282.
    controls_->move((width() - controls_->width()) / 2, height() - controlsBottomPadding - controls_->height());
    controls_->raise();
}

// ---- LiveCameraPreviewCard -------------------------------------------------

LiveCameraPreviewCard::LiveCameraPreviewCard(LiveSessionActions actions, QWidget* parent)
    : LiveCameraCardBase(std::move(actions), 0.45, parent),
      preview_(new CameraPreviewView(this)),
      overlay_(new LiveLandmarkOverlayView(this)),
      badge_(new LiveBadge(this)) {
    // The black background uses the card's corner radius, so the picture's corners match the rim.
    preview_->setBackground(Qt::black, cornerRadius);
    // Joints are mapped through a 640 x 480 frame, the same size as the overlay's default.
    overlay_->setFrameSize(QSizeF(640, 480));
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The overlay stays hidden until setShowsDebuggingTool(true).
    overlay_->hide();
}

void LiveCameraPreviewCard::setPreviewSession(const std::shared_ptr<CaptureSession>& session) {
    // Aspect fill is the geometry that overlayPlacement reproduces when it places the joints.
    preview_->configure(session, VideoGravity::resizeAspectFill);
}

void LiveCameraPreviewCard::setLandmarks(std::vector<TrackedJoint> landmarks) {
    overlay_->setLandmarks(std::move(landmarks));
}

void LiveCameraPreviewCard::setShowsDebuggingTool(bool shows) { overlay_->setVisible(shows); }

void LiveCameraPreviewCard::layoutContent() {
    preview_->setGeometry(rect());
    overlay_->setGeometry(rect());
    // The badge sits 12 from the top and right edges. The stacking order is preview, then overlay,
    // then badge; the base then raises the rim and controls above all three.
    badge_->move(width() - 12 - badge_->width(), 12);
    overlay_->raise();
    badge_->raise();
}

// ---- StartSessionPreviewCard -----------------------------------------------

namespace {
constexpr qreal kPlaceholderSymbol = 28;
constexpr qreal kPlaceholderGap = 12;
constexpr qreal kPlaceholderTextWidth = 360;
}  // namespace

// fromUtf8 turns whichever static text is chosen into a QString for painting and measuring.
QString StartSessionPreviewCard::message(bool needsInitialCalibration) {
    return QString::fromUtf8(needsInitialCalibration ? initialCalibrationText : waitingText);
}

StartSessionPreviewCard::StartSessionPreviewCard(LiveSessionActions actions, QWidget* parent)
    : LiveCameraCardBase(std::move(actions), 0.35, parent) {}

void StartSessionPreviewCard::setNeedsInitialCalibration(bool needs) {
    // An unchanged value causes no repaint.
    if (needs == needsInitialCalibration_) return;
    needsInitialCalibration_ = needs;
    update();
}

void StartSessionPreviewCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintLiveCardSurface(painter, QRectF(rect()));

    // The symbol and the centred text as one stack in the middle of the card.
    const QFont font = kit::font(kit::TextStyle::subheadline);
    // The text is at most 360 wide, and narrower cards keep a 16-point margin on each side.
    const qreal textWidth = std::min<qreal>(kPlaceholderTextWidth, width() - 32);
    // The 1000-high box leaves the wrapped height effectively unbounded, so measured.height()
    // covers every line.
    const QRectF measured = QFontMetricsF(font).boundingRect(QRectF(0, 0, textWidth, 1000),
                                                            Qt::AlignHCenter | Qt::TextWordWrap, shownMessage());
    const qreal stackHeight = kPlaceholderSymbol + kPlaceholderGap + measured.height();
    const qreal top = (height() - stackHeight) / 2;
    kit::paintSymbol(painter, kit::Symbol::videoSlash,
                     QRectF((width() - kPlaceholderSymbol) / 2, top, kPlaceholderSymbol, kPlaceholderSymbol),
                     kit::colors::secondaryLabel);
    painter.setFont(font);
    painter.setPen(kit::colors::secondaryLabel);
    // Two points of extra height keep the last wrapped line from being clipped by rounding.
    painter.drawText(QRectF((width() - textWidth) / 2, top + kPlaceholderSymbol + kPlaceholderGap, textWidth,
                            measured.height() + 2),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shownMessage());
}

}  // namespace alignetta
