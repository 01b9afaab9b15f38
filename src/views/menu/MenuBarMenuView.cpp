/*
 * Builds the popover's root widget, which swaps between a standard session page and a camera
 * permission page according to the environment's session state. The root and the standard page
 * each connect to the environment's `changed` signal. The root only decides which page to show,
 * and the standard page rebuilds its whole display model through `standardPage` and pushes it into
 * its labels and buttons. Buttons call back into the environment. Start/Stop goes through
 * `menu::toggleSession`, whose returned sentence is shown under the controls. The permission
 * page's re-check asks the environment, then reads the state again after a short delay.
 */
#include "views/menu/MenuBarMenuView.h"

#include "views/kit/TextLabel.h"
#include "views/kit/Theme.h"
#include "views/menu/CameraPermissionTexts.h"
#include "views/menu/MenuControls.h"
#include "views/menu/SessionControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace alignetta::menu {

namespace {

// Zero margins and 6 px spacing; callers that want other spacing (the neck row 4, the controls 8)
// set it afterwards. With no parent it must be added through addLayout.
QHBoxLayout* rowLayout(QWidget* parent = nullptr) {
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    return row;
}

// A symbol and a title in one colour, e.g. the permission page's headline.
class SymbolTitle : public QWidget {
public:
    SymbolTitle(const QString& title, const QString& symbol, const QFont& font, const QColor& color, QWidget* parent)
        : QWidget(parent), title_(title), symbol_(symbol), font_(font), color_(color) {
        // The height is the font's pixel size plus 6, so the square symbol, as tall as that pixel
        // size, has 3 px above and below it.
        setFixedHeight(int(font.pixelSize()) + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal size = font_.pixelSize();
        // The symbol is a square of the font's pixel size, centred vertically; the title starts 6
        // px to its right. For example, a 17 px font gives a 23 px widget with the symbol at y = 3
        // and the text from x = 23.
        paintMenuSymbol(painter, symbol_, QRectF(0, (height() - size) / 2, size, size), color_);
        painter.setFont(font_);
        painter.setPen(color_);
        painter.drawText(QRectF(size + 6, 0, width() - size - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    }

private:
    QString title_;
    QString symbol_;
    QFont font_;
    QColor color_;
};

// Adds one LinkButton per navigation item, in the order navigationItems lists them. The lambda
// holds `environment` by reference, so the environment must outlive the buttons; the target is
// copied per button.
void addNavigation(QVBoxLayout* layout, MenuPopoverEnvironment& environment, QWidget* parent) {
    for (const NavigationItem& item : navigationItems()) {
        auto* button = new LinkButton(item.title, item.symbol, kit::colors::accent, parent);
        button->setObjectName(item.title);
        // Using `parent` as the context object drops the connection when the page is destroyed.
        QObject::connect(button, &QAbstractButton::clicked, parent, [&environment, target = item.target] {
            switch (target) {
            case NavigationTarget::live: environment.requestLiveView(); break;
            case NavigationTarget::history: environment.requestHistory(); break;
            case NavigationTarget::settings: environment.requestSettings(); break;
            case NavigationTarget::quit: environment.quitWithoutConfirmation(); break;
            }
        });
        layout->addWidget(button);
    }
}

}  // namespace

// ---- StandardSessionView -----------------------------------------------------------

StandardSessionView::StandardSessionView(MenuPopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    // The page has no margins of its own; the root view supplies the popover padding.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(metrics::pageSpacing);

    status_ = new StatusRow(this);
    layout->addWidget(status_);

    const QFont caption = kit::font(kit::TextStyle::caption);
    QFont captionSemibold = caption;
    captionSemibold.setWeight(QFont::DemiBold);

    // Both live rows sit in one widget so refresh can show or hide them together with a single
    // setVisible.
    liveRows_ = new QWidget(this);
    auto* live = new QVBoxLayout(liveRows_);
    live->setContentsMargins(0, 0, 0, 0);
    live->setSpacing(metrics::pageSpacing);
    {
        auto* strain = rowLayout();
        strain->addWidget(kit::makeTextLabel(QStringLiteral("Posture Strain"), caption, kit::colors::secondaryLabel));
        strain->addStretch(1);
        // Empty until refresh fills it from the model.
        strainValue_ = kit::makeTextLabel(QString(), captionSemibold, kit::colors::label);
        strain->addWidget(strainValue_);
        strain->addWidget(kit::makeTextLabel(QStringLiteral("/ 100"), caption, kit::colors::secondaryLabel));
        live->addLayout(strain);

        auto* neck = rowLayout();
        neck->setSpacing(4);
        neck->addWidget(kit::makeTextLabel(neckLoadTitle, caption, kit::colors::secondaryLabel));
        // Created without a parent; addWidget reparents it into the row's widget.
        neck->addWidget(new NeckLoadInfoButton);
        neck->addStretch(1);
        neckLoadValue_ = kit::makeTextLabel(QString(), captionSemibold, kit::colors::label);
        neck->addWidget(neckLoadValue_);
        live->addLayout(neck);
    }
    layout->addWidget(liveRows_);

    // Shown only while the state is uncalibrated; refresh decides.
    hint_ = kit::makeTextLabel(firstCalibrationHint, caption, kit::colors::secondaryLabel, this);
    hint_->setWordWrap(true);
    layout->addWidget(hint_);

    layout->addWidget(new Divider(this));

    auto* controls = rowLayout();
    controls->setSpacing(8);
    startStop_ = makeControlButton(QStringLiteral("startStop"), this);
    recalibrate_ = makeControlButton(QStringLiteral("recalibrate"), this);
    // Equal stretch factors make Start/Stop and Recalibrate share the row width evenly.
    controls->addWidget(startStop_, 1);
    controls->addWidget(recalibrate_, 1);
    layout->addLayout(controls);
    connect(startStop_, &QAbstractButton::clicked, this, &StandardSessionView::toggleSession);
    connect(recalibrate_, &QAbstractButton::clicked, this, [this] { environment_.requestLiveRecalibration(); });

    // Hidden until toggleSession gets a non-empty sentence back.
    message_ = kit::makeTextLabel(QString(), caption, kit::colors::systemOrange, this);
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);

    layout->addWidget(new Divider(this));

    auto* today = new QVBoxLayout;
    today->setSpacing(2);
    today->addWidget(kit::makeTextLabel(QStringLiteral("Today"), caption, kit::colors::secondaryLabel, this));
    todayText_ = kit::makeTextLabel(QString(), caption, kit::colors::label, this);
    today->addWidget(todayText_);
    layout->addLayout(today);

    layout->addWidget(new Divider(this));

    auto* navigation = new QVBoxLayout;
    navigation->setSpacing(0);
    addNavigation(navigation, environment_, this);
    layout->addLayout(navigation);

    // Connected before the first refresh, and refresh is called once here because `changed` only
    // reports later changes.
    connect(&environment_, &MenuPopoverEnvironment::changed, this, &StandardSessionView::refresh);
    refresh();
}

// Reports empty while the label is hidden, even though refresh hides it without clearing its old
// text.
QString StandardSessionView::startMessage() const { return message_->isHidden() ? QString() : message_->text(); }

// Recomputes the full page model from the current state, latest sample and today's summary on
// every call.
void StandardSessionView::refresh() {
    const SessionState::Kind state = environment_.sessionState();
    const StandardPageModel page = standardPage(state, environment_.latestSample(), environment_.todaySummary());

    status_->setModel(page.status);
    liveRows_->setVisible(page.detail == DetailElement::strainAndNeckLoad);
    hint_->setVisible(page.detail == DetailElement::firstCalibrationHint);
    // The strain and neck-load texts are only updated when the model carries them. Otherwise they
    // keep their old text, but liveRows_ is hidden, because `strain` is set only together with
    // DetailElement::strainAndNeckLoad.
    if (page.strain) {
        strainValue_->setText(page.strain->value);
        // The value's colour follows the sample's severity through the palette's WindowText role.
        QPalette palette = strainValue_->palette();
        palette.setColor(QPalette::WindowText, page.strain->valueColor);
        strainValue_->setPalette(palette);
        neckLoadValue_->setText(page.neckLoad);
    }

    setControlLook(startStop_, page.startStop.label, page.startStop.plate);
    // Recalibrate always uses the translucent plate; only its label opacity (0.95 or 0.45),
    // enabled state and tooltip change with the state.
    setControlLook(recalibrate_, page.recalibrate.label, ControlPlate::translucent, page.recalibrate.labelOpacity);
    recalibrate_->setEnabled(page.recalibrate.enabled);
    recalibrate_->setToolTip(page.recalibrate.tooltip);
    // A running session means the last refusal no longer applies.
    if (sessionRuns(state)) message_->hide();

    todayText_->setText(page.today.text);
    QPalette palette = todayText_->palette();
    // The "No data yet" placeholder is drawn in the secondary colour; real totals use the normal
    // label colour.
    palette.setColor(QPalette::WindowText, page.today.isPlaceholder ? kit::colors::secondaryLabel : kit::colors::label);
    todayText_->setPalette(palette);
}

// The start/stop logic and its error handling live in menu::toggleSession. The view only shows the
// sentence it returns, and hides the label when that sentence is empty.
void StandardSessionView::toggleSession() {
    const QString message = menu::toggleSession(environment_);
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
}

// ---- CameraPermissionDeniedView ----------------------------------------------------

CameraPermissionDeniedView::CameraPermissionDeniedView(MenuPopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    // 12 px between the headline, explanation, re-check button and note.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SymbolTitle(cameraPermission::title, cameraPermission::titleSymbol,
                                      kit::font(kit::TextStyle::headline), kit::colors::systemRed, this));

    QLabel* explanation = kit::makeTextLabel(cameraPermission::explanation, kit::font(kit::TextStyle::caption),
                                             kit::colors::secondaryLabel, this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* recheck = makeControlButton(QStringLiteral("recheck"), this);
    // Translucent plate with 0.95 label opacity, matching an enabled Recalibrate.
    setControlLook(recheck, {cameraPermission::recheckTitle, cameraPermission::recheckSymbol}, ControlPlate::translucent,
                   0.95);
    connect(recheck, &QAbstractButton::clicked, this, &CameraPermissionDeniedView::recheckPermission);
    layout->addWidget(recheck);

    // Hidden until a re-check finds the state still denied.
    stillDenied_ = kit::makeTextLabel(cameraPermission::stillDenied, kit::font(kit::TextStyle::caption),
                                      kit::colors::systemRed, this);
    stillDenied_->setWordWrap(true);
    stillDenied_->hide();
    layout->addWidget(stillDenied_);

    layout->addWidget(new Divider(this));
    auto* quit = new LinkButton(cameraPermission::quitTitle, cameraPermission::quitSymbol, kit::colors::accent, this);
    quit->setObjectName(QStringLiteral("Quit"));
    connect(quit, &QAbstractButton::clicked, this, [this] { environment_.quitWithoutConfirmation(); });
    layout->addWidget(quit);
}

// Asks the environment to check again, then looks at the session state after recheckDelayMs (500
// ms). If the state is still cameraPermissionDenied, the red note appears; otherwise it is hidden.
// Each click schedules its own look.
void CameraPermissionDeniedView::recheckPermission() {
    environment_.recheckCameraPermission();
    // If access is granted in the meantime, the root's choosePage replaces and deletes this page.
    // Together with the timer's `this` context, the QPointer check keeps the delayed lambda from
    // touching a deleted view.
    QPointer<CameraPermissionDeniedView> self(this);
    QTimer::singleShot(cameraPermission::recheckDelayMs, this, [self] {
        if (!self) return;
        self->showStillDenied_ = self->environment_.sessionState() == SessionState::Kind::cameraPermissionDenied;
        self->stillDenied_->setVisible(self->showStillDenied_);
    });
}

// ---- MenuBarMenuView ---------------------------------------------------------------

MenuBarMenuView::MenuBarMenuView(MenuPopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    // Fixed popover size; the page content is centred vertically between two stretches.
    setFixedSize(metrics::popoverWidth, metrics::popoverHeight);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(metrics::padding, metrics::padding, metrics::padding, metrics::padding);
    layout_->setSpacing(0);
    // Connected before the first choosePage, so no state change after construction is missed.
    connect(&environment_, &MenuPopoverEnvironment::changed, this, &MenuBarMenuView::choosePage);
    // With page_ still null, the first choosePage builds a page whatever shown_ holds. Starting
    // shown_ opposite to the wanted page is consistent with that.
    shown_ = pageFor(environment_.sessionState()) == PopoverPage::standard ? PopoverPage::cameraPermission
                                                                           : PopoverPage::standard;
    choosePage();
}

// Rebuilds only when the wanted page differs from the one shown. Changes within the same page are
// handled by that page's own refresh connection.
void MenuBarMenuView::choosePage() {
    const PopoverPage wanted = pageFor(environment_.sessionState());
    if (page_ && wanted == shown_) return;
    shown_ = wanted;
    if (page_) {
        layout_->removeWidget(page_);
        page_->hide();  // closes what it opened (the neck-load popup) now
        // Deleted later rather than at once, because choosePage runs from `changed`. That signal
        // can be emitted while one of the old page's own click handlers is still on the stack, for
        // example Start/Stop calling into the environment.
        page_->deleteLater();
    }
    while (layout_->count() > 0) delete layout_->takeAt(0);
    if (wanted == PopoverPage::cameraPermission)
        page_ = new CameraPermissionDeniedView(environment_, this);
    else
        page_ = new StandardSessionView(environment_, this);
    // The content keeps its own height and sits in the middle of the popover.
    layout_->addStretch(1);
    // Between two equal stretches, so the page keeps its own height and is centred.
    layout_->addWidget(page_);
    layout_->addStretch(1);
}

// Fills the background and draws a 1 px border in the separator colour. The rectangle is inset by
// half a pixel so the whole line lies inside the widget.
void MenuBarMenuView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::colors::windowBackground);
    painter.setPen(kit::colors::separator);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace alignetta::menu
