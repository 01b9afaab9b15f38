/*
 * Builds the Live View page: a heading above a scroll area whose column widget is positioned by
 * hand rather than by a layout. The column holds either the camera card or its start placeholder,
 * then the caption, the detection status line, the score strip, the debug button and the privacy
 * footer. The page model's changed signal runs refresh(), which pushes the model's values into
 * each child and then calls layoutColumn(). layoutColumn() stacks the children top to bottom using
 * LiveViewLayout's measurements and sizes the column to fit them. The calibration sheet is a
 * window-modal dialog created and destroyed by the model's showingLiveCalibrationChanged signal,
 * and shown only while the page is visible. Show and hide events tell the model when the page
 * appears or disappears.
 */
#include "views/live/LiveAnalysisTabView.h"

#include "views/calibration/CalibrationFlowView.h"
#include "views/calibration/DetectionStatusLineView.h"
#include "views/kit/LiveCardBackground.h"
#include "views/kit/LivePalette.h"
#include "views/kit/Theme.h"
#include "views/live/AppStateLivePageEnvironment.h"
#include "views/live/LiveCards.h"
#include "views/live/ScoreCardStrip.h"
#include "views/page/DetailPageStyle.h"
#include "views/page/DetailWindowHeading.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

// The column's canvas: it paints the cards' shadows below them.
class LiveColumn final : public QWidget {
public:
    // shownCard_ is asked at paint time for whichever camera card is currently displayed. It can
    // return null while the cards do not yet exist.
    explicit LiveColumn(std::function<LiveCameraCardBase*()> shownCard, QWidget* parent)
        : QWidget(parent), shownCard_(std::move(shownCard)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A child widget cannot paint outside its own rectangle, so the camera card's shadow is
        // painted here on the column, under the card. The kit helper then paints on the same
        // painter.
        if (LiveCameraCardBase* card = shownCard_()) card->paintShadow(painter, QRectF(card->geometry()));
        kit::paintLiveCardShadows(painter, this);
    }

private:
    std::function<LiveCameraCardBase*()> shownCard_;
};

// sizeHint() and paintEvent() both use this font, so the measured text and the drawn text agree.
QFont debugButtonFont() { return kit::font(kit::TextStyle::body); }

}  // namespace

// ---- LiveTextButton --------------------------------------------------------

LiveTextButton::LiveTextButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize LiveTextButton::sizeHint() const {
    const QFontMetricsF metrics(debugButtonFont());
    // Example: text 150.2 px wide with a 17.3 px line height gives 155 x 18, the width rounded up
    // plus 4 px of slack.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 4, int(std::ceil(metrics.height())));
}

void LiveTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(debugButtonFont());
    // A pressed button draws the accent at 60% opacity as its only pressed feedback.
    painter.setPen(kit::withOpacity(kit::colors::accent, isDown() ? 0.6 : 1.0));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

// ---- LiveCalibrationSheet --------------------------------------------------

LiveCalibrationSheet::LiveCalibrationSheet(LivePageEnvironment& environment, std::function<void()> close,
                                           QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Calibrate Posture"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumSheetSize);
    // Both flow callbacks receive the same close function, so either exit of the flow ends by
    // setting the model's sheet flag to false.
    CalibrationFlowModel::Callbacks callbacks{close, close};
    flow_ = new CalibrationFlowView(environment.calibrationFlowEnvironment(), environment.calibrationCameraAccess(),
                                    CalibrationFlowModel::Presentation::embedded, std::move(callbacks), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(flow_);
    // Environment changes refresh the flow, so the sheet follows session or pose-model changes
    // while it is open.
    connect(&environment, &LivePageEnvironment::changed, flow_, &CalibrationFlowView::refresh);
}

// QDialog::reject() is not called, so Escape does not close the dialog directly. The sheet goes
// away only once the flow's cancel reaches the close callback.
void LiveCalibrationSheet::reject() {
    // The flow's Cancel: stops a capture (and the camera unless a session
    // runs), drops the pending start, then closes the sheet through onCancel.
    flow_->model().cancelCapture();
}

void LiveCalibrationSheet::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open. A title-bar close becomes the flow's Cancel, so
    // the model's flag and the sheet never disagree.
    event->ignore();
    reject();
}

// ---- LiveAnalysisTabView ---------------------------------------------------

LiveAnalysisTabView::LiveAnalysisTabView(std::unique_ptr<LivePageEnvironment> environment, QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      model_(std::make_unique<LiveAnalysisPageModel>(*environment_)) {
    setObjectName(QStringLiteral("liveAnalysisPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* heading = new DetailWindowHeading(QStringLiteral("Live View"), this);
    // The heading gets 8 px on top of DetailWindowHeading's own top inset.
    heading->setContentsMargins(detailpage::kStandardInset, 8 + DetailWindowHeading::kTopInset,
                                detailpage::kStandardInset, DetailWindowHeading::kBottomInset);
    outer->addWidget(heading);

    scroll_ = new QScrollArea(this);
    detailpage::makePageScrollArea(*scroll_);
    scroll_->setWidgetResizable(false);  // the column is sized by layoutColumn()
    // The column gets a function rather than a card because the cards are created after it, and
    // which card is shown changes with the snapshots.
    column_ = new LiveColumn([this] { return shownCard(); }, scroll_);
    scroll_->setWidget(column_);
    // Viewport resizes reach eventFilter(), which lays the column out again for the new width.
    scroll_->viewport()->installEventFilter(this);
    outer->addWidget(scroll_, 1);

    // Both camera cards share one set of start, stop and recalibrate actions, all routed to the
    // model.
    const LiveSessionActions actions{[this] { model_->startSession(); }, [this] { model_->stopSession(); },
                                     [this] { model_->recalibrate(); }};
    liveCard_ = new LiveCameraPreviewCard(actions, column_);
    // Only the live card is given the preview session here.
    liveCard_->setPreviewSession(environment_->previewSession());
    placeholderCard_ = new StartSessionPreviewCard(actions, column_);

    startCaption_ = new QLabel(column_);
    startCaption_->setObjectName(QStringLiteral("liveStartCaption"));
    // Plain text, so a start message is never interpreted as markup.
    startCaption_->setTextFormat(Qt::PlainText);
    startCaption_->setWordWrap(true);
    startCaption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    startCaption_->setFont(kit::font(kit::TextStyle::caption));
    QPalette captionPalette = startCaption_->palette();
    captionPalette.setColor(QPalette::WindowText, kit::colors::secondaryLabel);
    startCaption_->setPalette(captionPalette);

    statusLine_ = new DetectionStatusLineView(column_);
    scoreCards_ = new ScoreCardStripView(column_);
    debugButton_ = new LiveTextButton(QStringLiteral("Debug / Snapshot Lab"), column_);
    connect(debugButton_, &QAbstractButton::clicked, this, [this] { model_->openDebugLab(); });
    footer_ = new LivePrivacyFooter(column_);

    connect(model_.get(), &LiveAnalysisPageModel::changed, this, &LiveAnalysisTabView::refresh);
    connect(model_.get(), &LiveAnalysisPageModel::showingLiveCalibrationChanged, this,
            &LiveAnalysisTabView::setSheetShown);
    // Runs once now so the children reflect the model's current state before any change arrives.
    refresh();
}

LiveAnalysisTabView::~LiveAnalysisTabView() {
    delete sheet_;  // before the environment its flow runs on
}

LiveCameraCardBase* LiveAnalysisTabView::shownCard() const {
    if (!liveCard_) return nullptr;
    // The live card is chosen as soon as the display state holds a snapshot, not when the session
    // starts. Until then, and after every reset, the placeholder is shown.
    return model_->hasLiveSnapshot() ? static_cast<LiveCameraCardBase*>(liveCard_) : placeholderCard_;
}

void LiveAnalysisTabView::refresh() {
    const LiveAnalysisDisplayState& display = model_->displayState();
    const bool running = model_->isSessionRunning();
    const bool needsCalibration = model_->needsInitialCalibration();
    const bool live = model_->hasLiveSnapshot();

    liveCard_->setVisible(live);
    placeholderCard_->setVisible(!live);
    // Both cards' controls get the same state, so switching cards leaves the buttons consistent.
    liveCard_->controls()->setState(running, needsCalibration);
    placeholderCard_->controls()->setState(running, needsCalibration);
    placeholderCard_->setNeedsInitialCalibration(needsCalibration);
    liveCard_->setShowsDebuggingTool(model_->showsDebuggingTool());
    liveCard_->setLandmarks(display.smoothedLandmarks());

    const QString caption = model_->caption();
    startCaption_->setText(caption);
    // An empty caption hides the label, which also removes its slot from layoutColumn()'s stack.
    startCaption_->setVisible(!caption.isEmpty());
    statusLine_->setLandmarks(display.smoothedLandmarks());
    statusLine_->setSessionLive(live);
    // Uses layout_.compact from the previous layoutColumn() call. If the call below changes
    // compact, it sets the input again.
    scoreCards_->setInput(model_->scoreCardInput(layout_.compact));
    debugButton_->setVisible(model_->showsDebuggingTool());
    layoutColumn();
}

void LiveAnalysisTabView::layoutColumn() {
    if (!column_) return;
    const QSize viewport = scroll_->viewport()->size();
    const qreal width = viewport.width();
    // The layout is computed for at least the minimum height. A shorter viewport leaves the column
    // taller than the viewport, and the scroll area scrolls.
    const qreal height = std::max<qreal>(viewport.height(), LiveViewLayout::minimumHeight);
    const LiveViewLayout layout = LiveViewLayout::compute(QSizeF(width, height));
    const bool compactChanged = layout.compact != layout_.compact;
    layout_ = layout;
    // Without this, a resize that flips between compact and regular would keep the score strip in
    // the old mode until the next model change.
    if (compactChanged) scoreCards_->setInput(model_->scoreCardInput(layout_.compact));

    const qreal columnWidth = layout_.columnWidth(width);
    // Example: a 900 px wide viewport with a 640 px column gives left = 130, centring the column.
    const int left = int(std::round((width - columnWidth) / 2));
    const int columnW = int(std::round(columnWidth));
    const int spacing = int(layout_.columnSpacing);
    int y = int(LiveViewLayout::topPadding);

    // Both cards get the same size and position, with the width capped at the column width, so
    // swapping cards never shifts the layout.
    const QSize cardSize(int(std::round(std::min(layout_.previewWidth, columnWidth))),
                         int(std::round(layout_.previewHeight)));
    for (LiveCameraCardBase* card : {static_cast<LiveCameraCardBase*>(liveCard_),
                                     static_cast<LiveCameraCardBase*>(placeholderCard_)}) {
        card->setCardSize(cardSize);
        card->move(left + (columnW - cardSize.width()) / 2, y);
    }
    y += cardSize.height() + spacing;

    // isVisibleTo(column_) reads the flag set in refresh() even while the page is hidden, where
    // isVisible() would be false.
    if (startCaption_->isVisibleTo(column_)) {
        const int h = startCaption_->heightForWidth(columnW);
        // The caption is pulled up by half the spacing. Example with spacing 16: the caption
        // starts 8 px below the card, and the status line starts 16 px below the caption.
        startCaption_->setGeometry(left, y - spacing / 2, columnW, h);
        y += h + spacing / 2;
    }
    const int statusHeight = statusLine_->heightForWidth(columnW);
    statusLine_->setGeometry(left, y, columnW, statusHeight);
    y += statusHeight + spacing;
    const int cardsHeight = scoreCards_->heightForWidth(columnW);
    scoreCards_->setGeometry(left, y, columnW, cardsHeight);
    y += cardsHeight;

    const bool debug = debugButton_->isVisibleTo(column_);
    if (debug) {
        // One extra pixel above the button. When the button is hidden, the footer instead gets 2
        // extra pixels below the strip.
        y += spacing + 1;
        const QSize hint = debugButton_->sizeHint();
        debugButton_->setGeometry(left + (columnW - hint.width()) / 2, y, hint.width(), hint.height());
        y += hint.height();
    }
    y += spacing + (debug ? 0 : 2);
    const int footerHeight = footer_->sizeHint().height();
    footer_->setGeometry(left, y, columnW, footerHeight);
    // 6 px plus the bottom padding below the footer count toward the column's height.
    y += footerHeight + 6 + int(LiveViewLayout::bottomPadding);

    // The column is at least the layout height, so it fills the viewport. Content taller than that
    // sets the scroll range.
    column_->resize(viewport.width(), std::max(int(height), y));
    column_->update();
}

void LiveAnalysisTabView::setSheetShown(bool shown) {
    if (shown) {
        // A second request while a sheet exists does nothing, so at most one sheet is open.
        if (sheet_) return;
        // The QPointer makes a close that arrives after the model is gone do nothing.
        QPointer<LiveAnalysisPageModel> model(model_.get());
        sheet_ = new LiveCalibrationSheet(
            *environment_,
            [model] {
                if (model) model->setShowingLiveCalibration(false);
            },
            window());
        // Presented while the page is on screen; a request that arrives
        // before the window shows waits for the page to appear.
        if (isVisible()) presentSheet();
        return;
    }
    if (!sheet_) return;
    // Deleted later: the request to close comes from a button inside it.
    LiveCalibrationSheet* sheet = sheet_;
    sheet_ = nullptr;
    sheet->hide();
    sheet->deleteLater();
}

void LiveAnalysisTabView::presentSheet() {
    // On the next turn, after the window that shows the page has been raised
    // itself, so the sheet ends up over it.
    QPointer<LiveCalibrationSheet> sheet(sheet_);
    // The QPointer skips a sheet that was closed and deleted before the timer fired.
    QTimer::singleShot(0, this, [sheet] {
        if (!sheet) return;
        sheet->show();
        sheet->raise();
        sheet->activateWindow();
    });
}

void LiveAnalysisTabView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The model subscribes and marks the view visible before a waiting sheet is presented and
    // before the column is laid out at its shown size.
    model_->handleAppear();
    if (sheet_) presentSheet();
    layoutColumn();
}

void LiveAnalysisTabView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only the service's visibility is switched off. The subscriptions and any open sheet remain.
    model_->handleDisappear();
}

void LiveAnalysisTabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::livePageBackground());
}

bool LiveAnalysisTabView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) layoutColumn();
    // The event is passed on unfiltered, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// The page owns its environment. The returned widget has no parent, so the caller takes ownership
// of it.
QWidget* makeLiveAnalysisPage(AppState& appState) {
    return new LiveAnalysisTabView(std::make_unique<AppStateLivePageEnvironment>(appState));
}

}  // namespace alignetta
