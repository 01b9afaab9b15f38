/*
 * Builds the calibration flow's widgets: a flow view that shows one screen at a time, chosen by
 * the model, the capture screen with camera preview, progress ring, detection status and Cancel,
 * and the ring that paints progress and remaining seconds. The model's changed() signal drives
 * rebuild(), which on an unchanged capture screen only moves the ring and otherwise replaces the
 * screen with one built from model state. Show and hide events start and stop both the model's
 * subscription and the capture screen's feature detection. After each new screen, fitHostToScreen
 * resizes the host window to the height that screen needs.
 */
#include "views/calibration/CalibrationFlowView.h"

#include "engine/CalibrationService.h"
#include "engine/PoseModelNotice.h"
#include "views/calibration/CalibrationFlowTexts.h"
#include "views/calibration/CameraPreviewView.h"
#include "views/calibration/DetectionStatusLineView.h"
#include "views/kit/LiveCardBackground.h"
#include "views/kit/PlateButton.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Symbols.h"
#include "views/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace alignetta {

namespace Texts = CalibrationFlowTexts;
using Screen = CalibrationFlowModel::Screen;

namespace {

constexpr int kScreenSpacing = 20;
constexpr int kLargeControlHeight = 32;

// Plain text format shows error descriptions literally, never as rich text; the colour goes
// through the palette's WindowText role, which is the label's text colour.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment, bool wrap,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Titles use the title2 style's pixel size at demi-bold weight, centred and unwrapped.
QLabel* makeTitle(const QString& text, QWidget* parent) {
    return makeLabel(text, kit::font(kit::textStyleSpec(kit::TextStyle::title2).pixelSize, QFont::DemiBold),
                     kit::colors::label, Qt::AlignCenter, false, parent);
}


// The pose model's absence, where the screen would otherwise wait or blame
// the user's position.
QLabel* makePoseModelNotice(QWidget* parent) {
    auto* notice = makeLabel(poseModelMissingText(), kit::font(kit::TextStyle::caption), kit::colors::systemOrange,
                             Qt::AlignCenter, true, parent);
    notice->setObjectName(QStringLiteral("poseModelNotice"));
    return notice;
}

// Prominent buttons are filled with the accent colour and fixed at 32 high; others are translucent
// at their natural height. All stretch across the width.
kit::PlateButton* makeButton(const QString& title, std::optional<kit::Symbol> symbol, bool prominent, QWidget* parent) {
    auto* button = new kit::PlateButton(title, symbol,
                                        prominent ? kit::PlateStyle::filled(kit::colors::accent)
                                                  : kit::PlateStyle::translucent(),
                                        parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (prominent) button->setFixedHeight(kLargeControlHeight);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Screens stack their children 20 apart with no margin of their own; the flow view's padding
// surrounds them.
QVBoxLayout* screenLayout(QWidget* screen) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kScreenSpacing);
    return layout;
}

}  // namespace

// ---- progress ring -------------------------------------------------------

CalibrationProgressRing::CalibrationProgressRing(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

// Both values are computed here and paintEvent only draws them; update() schedules that repaint.
void CalibrationProgressRing::setTimes(double elapsedSeconds, double totalSeconds) {
    progress_ = Texts::progress(elapsedSeconds, totalSeconds);
    remaining_ = Texts::remainingText(elapsedSeconds, totalSeconds);
    update();
}

QFont CalibrationProgressRing::remainingFont() { return kit::font(kit::TextStyle::caption2); }

void CalibrationProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 6-wide pen is centred on the path, so the circle is inset by half a pen on each side to
    // keep the stroke inside the 64 x 64 widget.
    const qreal line = 6;
    const QRectF circle = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(kit::withOpacity(kit::colors::secondaryLabel, 0.2), line));
    painter.drawEllipse(circle);
    if (progress_ > 0) {
        // From twelve o'clock, clockwise (Qt's angles run counter-clockwise).
        painter.setPen(QPen(kit::colors::accent, line, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are sixteenths of a degree: 90 * 16 is twelve o'clock and a negative span runs
        // clockwise, e.g. progress 0.25 gives -1440, a quarter turn to three o'clock.
        painter.drawArc(circle, 90 * 16, -static_cast<int>(std::round(progress_ * 360 * 16)));
    }
    painter.setPen(kit::colors::label);
    painter.setFont(remainingFont());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, remaining_);
}

// ---- capture screen --------------------------------------------------------

CalibrationCaptureView::CalibrationCaptureView(CalibrationFlowModel& model, const CalibrationCameraAccess* camera,
                                               QWidget* parent)
    : QWidget(parent), model_(model), camera_(camera) {
    // Each capture screen gets its own detection state; without camera access detection_ stays
    // null and every detection step below is skipped.
    if (camera_) detection_ = camera_->makeFeatureDetection();
    auto* layout = screenLayout(this);
    layout->addWidget(makeTitle(Texts::captureTitle, this));

    preview_ = new CameraPreviewView(this);
    preview_->setBackground(Qt::black, 8);
    preview_->setFixedHeight(220);
    preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without camera access the preview stays unconfigured and shows only its black background.
    if (camera_) preview_->configure(camera_->previewSession(), VideoGravity::resizeAspectFill);
    // The overlay is laid out inside the preview with zero margins, so it covers the whole
    // picture.
    auto* overlay = new LandmarkOverlayView(preview_);
    auto* overlayLayout = new QVBoxLayout(preview_);
    overlayLayout->setContentsMargins(0, 0, 0, 0);
    overlayLayout->addWidget(overlay);
    layout->addWidget(preview_);

    ring_ = new CalibrationProgressRing(this);
    layout->addWidget(ring_, 0, Qt::AlignHCenter);

    statusLine_ = new DetectionStatusLineView(this);
    statusLine_->setMissingFeatureLabelsProvider(&CalibrationService::missingFeatureNames);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(4, 0, 4, 0);
    statusRow->addWidget(statusLine_);
    poseModelNotice_ = makePoseModelNotice(this);
    // The notice shares the status row; setPoseModelMissing makes exactly one of the two visible.
    poseModelNotice_->hide();
    statusRow->addWidget(poseModelNotice_);
    layout->addLayout(statusRow);
    if (detection_) {
        // Each landmarks update from the detection is pushed to the status line.
        connect(detection_.get(), &CalibrationFeatureDetectionState::landmarksChanged, this,
                [this] { statusLine_->setLandmarks(detection_->landmarks()); });
    }

    // The stretch pushes Cancel to the bottom of the screen.
    layout->addStretch(1);
    auto* cancel = makeButton(Texts::cancelButton, kit::Symbol::xmark, false, this);
    connect(cancel, &QAbstractButton::clicked, this, [this] { model_.cancelCapture(); });
    layout->addWidget(cancel);
}

CalibrationCaptureView::~CalibrationCaptureView() {
    // Also stops detection when the screen is destroyed without a hide event first reaching it.
    if (detection_) detection_->stop();
}

void CalibrationCaptureView::setTimes(double elapsedSeconds, double totalSeconds) {
    ring_->setTimes(elapsedSeconds, totalSeconds);
}

void CalibrationCaptureView::setPoseModelMissing(bool missing) {
    // Without the model every frame reads "nothing detected": say why instead.
    statusLine_->setVisible(!missing);
    poseModelNotice_->setVisible(missing);
}

void CalibrationCaptureView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Detection needs both a detection state and a camera service; it starts again on each show
    // after a hide.
    if (detection_ && camera_ && camera_->camera()) detection_->start(*camera_->camera());
}

void CalibrationCaptureView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (detection_) detection_->stop();
}

void CalibrationCaptureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kit::paintLiveCardShadows(painter, this);
}

// ---- flow ------------------------------------------------------------------

CalibrationFlowView::CalibrationFlowView(CalibrationFlowEnvironment& environment, const CalibrationCameraAccess* camera,
                                         CalibrationFlowModel::Presentation presentation,
                                         CalibrationFlowModel::Callbacks callbacks, QWidget* parent)
    : QWidget(parent), model_(environment, presentation, std::move(callbacks)), camera_(camera) {
    // Only one screen is ever in this layout at a time, so spacing is 0; the padding surrounds it.
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(padding, padding, padding, padding);
    layout_->setSpacing(0);
    // Closes the top-level window holding the flow; when the flow is itself that window nothing is
    // closed. The model uses this only when no callbacks were given.
    model_.setCloseHost([this] {
        if (QWidget* host = window(); host && host != this) host->close();
    });
    // Every change of state or start error goes through rebuild().
    connect(&model_, &CalibrationFlowModel::changed, this, &CalibrationFlowView::rebuild);
}

CalibrationFlowView::~CalibrationFlowView() { model_.disappear(); }

void CalibrationFlowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // appear() emits changed(), which already rebuilds; this rebuild() runs only if no screen was
    // built by then.
    model_.appear();
    if (!built_) rebuild();
}

void CalibrationFlowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden, the flow stops following the state stream; the next show reads the current state
    // again.
    model_.disappear();
}

void CalibrationFlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::colors::windowBackground);
}

QSize CalibrationFlowView::minimumSizeHint() const {
    const QSize content = QWidget::minimumSizeHint();
    // The window asks for 480 x 400 at least and grows with the screen.
    if (model_.presentation() == CalibrationFlowModel::Presentation::window) return content.expandedTo(windowMinimumSize);
    return content;
}

// The preferred size is never below the minimum hint, so the window presentation's 480 x 400 floor
// holds for it too.
QSize CalibrationFlowView::sizeHint() const { return QWidget::sizeHint().expandedTo(minimumSizeHint()); }

void CalibrationFlowView::refresh() {
    // On the capture screen only the pose model notice changes and the host is refit, so the
    // running screen and its detection survive.
    if (auto* capture = qobject_cast<CalibrationCaptureView*>(screen_.data())) {
        capture->setPoseModelMissing(model_.poseModelMissing());
        fitHostToScreen();
        return;
    }
    // Success and failure screens depend on neither the pending flag nor the pose model and stay
    // as built.
    if (shownScreen_ != Screen::intro) return;
    // Clearing built_ makes rebuild() build a new introduction although the screen kind is
    // unchanged.
    built_ = false;
    rebuild();
}

void CalibrationFlowView::rebuild() {
    const Screen wanted = model_.screen();
    if (built_ && screen_ && wanted == shownScreen_) {
        // Same screen: only the capture progress and the intro's error line move.
        if (auto* capture = qobject_cast<CalibrationCaptureView*>(screen_.data())) {
            capture->setTimes(model_.calState().elapsedSeconds, model_.calState().totalSeconds);
            return;
        }
        // An introduction falls through and is rebuilt whole, since its error line is only set
        // when the widget is made.
        if (wanted != Screen::intro) return;
    }
    // The old screen is hidden and removed from the layout at once but deleted later by the event
    // loop, because rebuild() can run inside the clicked handler of one of that screen's own
    // buttons.
    if (screen_) {
        screen_->hide();
        layout_->removeWidget(screen_);
        screen_->deleteLater();
    }
    QWidget* next = nullptr;
    switch (wanted) {
    case Screen::intro: next = makeIntro(); break;
    case Screen::capture: {
        auto* capture = new CalibrationCaptureView(model_, camera_, this);
        capture->setTimes(model_.calState().elapsedSeconds, model_.calState().totalSeconds);
        capture->setPoseModelMissing(model_.poseModelMissing());
        next = capture;
        break;
    }
    case Screen::success: next = makeSuccess(); break;
    case Screen::failure: next = makeFailure(); break;
    }
    // screen_ is a QPointer, so it reads null if the screen is deleted elsewhere.
    screen_ = next;
    shownScreen_ = wanted;
    built_ = true;
    layout_->addWidget(next);
    next->show();
    fitHostToScreen();
}

void CalibrationFlowView::fitHostToScreen() {
    // Each screen gets the height it needs, never less than the host's
    // minimum: the capture screen grows the host so Cancel stays in view, the
    // screens after it give the extra height back. The width is the user's.
    QWidget* host = window();
    // Only a separate, visible top-level window is resized; before it is shown or when the flow is
    // the window itself, nothing happens.
    if (!host || host == this || !host->isVisible()) return;
    // The host's minimum hint includes the new screen: a host at 500 x 600 whose screen now needs
    // 480 x 400 keeps width 500 and, without height-for-width, shrinks to height 400.
    const QSize needed = host->minimumSizeHint().expandedTo(host->minimumSize());
    const int width = std::max(host->width(), needed.width());
    const int height = std::max(host->hasHeightForWidth() ? host->heightForWidth(width) : 0, needed.height());
    if (host->size() != QSize(width, height)) host->resize(width, height);
}

QWidget* CalibrationFlowView::makeIntro() {
    auto* screen = new QWidget(this);
    auto* layout = screenLayout(screen);
    // Title and note follow the pending flag; refresh() rebuilds this screen when it changes.
    const bool pending = model_.pendingSessionStart();
    layout->addWidget(new kit::SymbolView(kit::Symbol::cameraViewfinder, 48, kit::colors::accent, screen), 0,
                      Qt::AlignHCenter);
    layout->addWidget(makeTitle(Texts::introTitle(pending), screen));

    auto* steps = new QVBoxLayout;
    steps->setSpacing(8);
    steps->setContentsMargins(16, 0, 16, 0);
    // Each step is a right-aligned number 18 wide beside its text, so the texts line up; the
    // stretches on both sides centre the block.
    for (const auto& [number, text] : Texts::instructions()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* numberLabel = makeLabel(Texts::instructionNumber(number),
                                      kit::font(kit::textStyleSpec(kit::TextStyle::body).pixelSize, QFont::DemiBold),
                                      kit::colors::accent, Qt::AlignRight | Qt::AlignTop, false, screen);
        numberLabel->setFixedWidth(18);
        row->addWidget(numberLabel, 0, Qt::AlignTop);
        row->addWidget(makeLabel(text, kit::font(kit::TextStyle::body), kit::colors::label, Qt::AlignLeft | Qt::AlignTop,
                                 false, screen),
                       1);
        steps->addLayout(row);
    }
    auto* stepsBox = new QHBoxLayout;
    stepsBox->addStretch(1);
    stepsBox->addLayout(steps);
    stepsBox->addStretch(1);
    layout->addLayout(stepsBox);

    if (pending) {
        auto* note = makeLabel(Texts::pendingSessionNote, kit::font(kit::TextStyle::caption), kit::colors::secondaryLabel,
                               Qt::AlignCenter, true, screen);
        note->setContentsMargins(16, 0, 16, 0);
        layout->addWidget(note);
    }
    // Set only by a failed startCalibration and cleared when the screen returns to the
    // introduction.
    if (model_.startError()) {
        layout->addWidget(makeLabel(*model_.startError(), kit::font(kit::TextStyle::caption), kit::colors::systemRed,
                                    Qt::AlignCenter, true, screen));
    }
    // A capture without the pose model would wait for ever.
    const bool modelMissing = model_.poseModelMissing();
    if (modelMissing) layout->addWidget(makePoseModelNotice(screen));
    layout->addStretch(1);
    auto* start = makeButton(Texts::startButton, kit::Symbol::playFill, true, screen);
    // Stays disabled until refresh() rebuilds the introduction with the model present.
    start->setEnabled(!modelMissing);
    connect(start, &QAbstractButton::clicked, this, [this] { model_.startCalibration(); });
    layout->addWidget(start);
    return screen;
}

QWidget* CalibrationFlowView::makeSuccess() {
    auto* screen = new QWidget(this);
    auto* layout = screenLayout(screen);
    layout->addWidget(new kit::SymbolView(kit::Symbol::checkmarkCircleFill, 56, kit::colors::systemGreen, screen), 0,
                      Qt::AlignHCenter);
    layout->addWidget(makeTitle(Texts::successTitle, screen));
    auto* message = makeLabel(Texts::successMessage, kit::font(kit::TextStyle::body), kit::colors::secondaryLabel,
                              Qt::AlignCenter, true, screen);
    message->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(message);
    layout->addStretch(1);
    auto* done = makeButton(Texts::doneButton, kit::Symbol::checkmark, true, screen);
    connect(done, &QAbstractButton::clicked, this, [this] { model_.finish(); });
    layout->addWidget(done);
    return screen;
}

QWidget* CalibrationFlowView::makeFailure() {
    auto* screen = new QWidget(this);
    auto* layout = screenLayout(screen);
    layout->addWidget(new kit::SymbolView(kit::Symbol::exclamationmarkTriangleFill, 56, kit::colors::systemRed, screen),
                      0, Qt::AlignHCenter);
    layout->addWidget(makeTitle(Texts::failureTitle, screen));
    // A failure state without an error shows an empty message under the title.
    const QString message = model_.calState().error ? Texts::failureMessage(*model_.calState().error) : QString();
    auto* messageLabel = makeLabel(message, kit::font(kit::TextStyle::body), kit::colors::secondaryLabel,
                                   Qt::AlignCenter, true, screen);
    messageLabel->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(messageLabel);
    layout->addStretch(1);
    auto* retry = makeButton(Texts::tryAgainButton, kit::Symbol::arrowClockwise, true, screen);
    // Try Again cancels and restarts through the model; a start error from it is not shown
    // anywhere.
    connect(retry, &QAbstractButton::clicked, this, [this] { model_.retry(); });
    layout->addWidget(retry);
    // "Cancel" sits 20 below "Try Again", as every child of the screen stack.
    auto* cancel = makeButton(Texts::cancelButton, std::nullopt, false, screen);
    // With callbacks this calls onCancel; without them it hides the calibration and closes the
    // host window. Both paths clear the pending flag.
    connect(cancel, &QAbstractButton::clicked, this, [this] { model_.cancelAfterFailure(); });
    layout->addWidget(cancel);
    return screen;
}

}  // namespace alignetta
