/*
 * Shows the sign-in overlay: a dark backdrop with a centred card whose lower part is a step widget
 * for the email, code or account stage of MagicLinkAuthOverlayModel. Every changed signal from the
 * model runs refresh, which rebuilds the step widget only when the model's step differs from the
 * built one, then copies titles, messages and enabled states into whichever controls exist, and
 * finally sizes and centres the card. The controls only forward edits and clicks to model slots;
 * the overlay never picks a step itself. Tab handling, Escape and backdrop clicks are handled here
 * so focus and input stay inside the overlay.
 */
#include "views/settings/MagicLinkAuthOverlay.h"

#include "platform/MainQueue.h"
#include "views/kit/Shapes.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Symbols.h"
#include "views/kit/Theme.h"
#include "views/settings/DigitCodeInput.h"
#include "views/settings/PlainTextLabel.h"
#include "views/settings/SignInButtons.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace alignetta::settings {

namespace {

using Step = MagicLinkAuthOverlayModel::Step;

// Labels start empty; refresh fills them through setOptionalText.
QLabel* makeLabel(const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = makePlainTextLabel(QString(), font, color, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// Null labels are skipped, since lines outside the current step are null; a missing text hides the
// label, and setText runs only on a real change to avoid needless relayouts.
void setOptionalText(QLabel* label, const std::optional<QString>& text) {
    if (!label) return;
    label->setVisible(text.has_value());
    if (text && label->text() != *text) label->setText(*text);
}

// The address field's frame: white at 0.04 with a 1.5-point accent rim,
// radius 14, padding 14 x 13 around the field.
class EmailFieldFrame : public QWidget {
public:
    // The field sits 14 points in from the sides and 13 from top and bottom.
    explicit EmailFieldFrame(QLineEdit* field, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 13, 14, 13);
        layout->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1.5-point pen so the whole rim stays inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        kit::fillRoundedRect(painter, frame, 14, kit::white(0.04));
        kit::strokeRoundedRect(painter, frame, 14, kit::colors::accent, 1.5);
    }
};


QBrush continueGradient() {
    // From top-leading to bottom-trailing; the button stretches it over itself.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setColorAt(0, QColor::fromRgbF(0.28, 0.57, 0.99));
    gradient.setColorAt(1, QColor::fromRgbF(0.10, 0.48, 0.98));
    return QBrush(gradient);
}

}  // namespace

// Uses the system clock and the main-queue scheduler; the other constructor lets both be supplied.
MagicLinkAuthOverlay::MagicLinkAuthOverlay(AccountEnvironment& environment, QString& draftEmail, QWidget* parent)
    : MagicLinkAuthOverlay(environment, draftEmail, SystemClock::shared(), MainQueue::scheduler(), parent) {}

// The overlay owns the model; card_ is a child widget with no paint of its own, so its background
// is drawn by this widget's paintEvent.
MagicLinkAuthOverlay::MagicLinkAuthOverlay(AccountEnvironment& environment, QString& draftEmail,
                                           std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler,
                                           QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<MagicLinkAuthOverlayModel>(environment, draftEmail, std::move(clock), std::move(scheduler))),
      card_(new QWidget(this)) {
    setObjectName(QStringLiteral("signInOverlay"));
    // The backdrop is painted entirely in paintEvent, so no system background is filled first.
    setAttribute(Qt::WA_NoSystemBackground);
    // The overlay holds the focus itself when no control of its step does,
    // so that Tab and Escape reach it rather than the page behind.
    setFocusPolicy(Qt::ClickFocus);
    card_->setObjectName(QStringLiteral("signInCard"));
    // Only the width is fixed here; placeCard sets the height after each change.
    card_->setFixedWidth(kCardWidth);

    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    cardLayout->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto* close = new OverlayCloseButton(card_);
    closeRow->addWidget(close);
    header->addLayout(closeRow);
    title_ = makeLabel(kit::font(22, QFont::Bold), Qt::white, card_);
    title_->setObjectName(QStringLiteral("title"));
    header->addWidget(title_);
    subtitle_ = makeLabel(kit::font(12, QFont::Medium), kit::white(0.62), card_);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    subtitle_->setFixedWidth(288);  // at most 288 wide, each line centred
    header->addWidget(subtitle_, 0, Qt::AlignHCenter);
    cardLayout->addLayout(header);

    connect(close, &QAbstractButton::clicked, model_.get(), &MagicLinkAuthOverlayModel::dismiss);
    connect(model_.get(), &MagicLinkAuthOverlayModel::changed, this, &MagicLinkAuthOverlay::refresh);
    // builtStep_ is still empty here, so this first refresh builds the starting step.
    model_->appear();
    refresh();
}

// Captions belong to step_ and die with it; they stay hidden until setOptionalText gives them
// text.
QLabel* MagicLinkAuthOverlay::addCaption(QVBoxLayout* layout, const QFont& font, const QColor& color) {
    QLabel* label = makeLabel(font, color, step_);
    layout->addWidget(label);
    label->hide();
    return label;
}

void MagicLinkAuthOverlay::buildStep() {
    if (step_) {
        // The step may be going away under one of its own buttons' clicks.
        step_->hide();
        card_->layout()->removeWidget(step_);
        // deleteLater defers the deletion to the event loop, so a clicked button's handler can
        // return before its widget is destroyed.
        step_->deleteLater();
    }
    // Clearing every pointer lets refresh touch only the new step's controls; those the step lacks
    // stay null and are skipped.
    emailField_ = nullptr;
    configurationLine_ = errorLine_ = attemptsLine_ = accountLine_ = nullptr;
    codeInput_ = nullptr;
    continueButton_ = signInButton_ = nullptr;
    resendButton_ = nullptr;

    step_ = new QWidget(card_);
    auto* stepLayout = new QVBoxLayout(step_);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    stepLayout->setSpacing(16);
    auto* content = new QVBoxLayout;
    content->setSpacing(13);
    stepLayout->addLayout(content);
    const QFont caption = kit::font(kit::TextStyle::caption);
    const QColor errorColor = kit::withOpacity(kit::colors::systemRed, 0.92);
    MagicLinkAuthOverlayModel* model = model_.get();

    switch (model_->mode().step) {
        case Step::email: {
            auto* inner = new QVBoxLayout;
            inner->setSpacing(8);
            emailField_ = new QLineEdit(step_);
            emailField_->setObjectName(QStringLiteral("emailField"));
            emailField_->setFrame(false);
            emailField_->setPlaceholderText(QStringLiteral("you@example.com"));
            emailField_->setFont(kit::font(14, QFont::DemiBold));
            emailField_->setAttribute(Qt::WA_MacShowFocusRect, false);
            QPalette palette = emailField_->palette();
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::Base, Qt::transparent);
            palette.setColor(QPalette::PlaceholderText, kit::colors::tertiaryLabel);
            palette.setColor(QPalette::Highlight, kit::withOpacity(kit::colors::accent, 0.5));
            emailField_->setPalette(palette);
            // The field starts from the model's draft, so returning to this step keeps the
            // address.
            emailField_->setText(model_->draftEmail());
            // Return sends nothing: only Continue does.
            connect(emailField_, &QLineEdit::textEdited, model, &MagicLinkAuthOverlayModel::setDraftEmail);
            inner->addWidget(new EmailFieldFrame(emailField_, step_));
            configurationLine_ = addCaption(inner, caption, kit::white(0.62));
            configurationLine_->setObjectName(QStringLiteral("configurationLine"));
            errorLine_ = addCaption(inner, caption, errorColor);
            content->addLayout(inner);

            continueButton_ = new WideStepButton(kit::Symbol::arrowRight, continueGradient(), 0.6, step_);
            continueButton_->setObjectName(QStringLiteral("continueButton"));
            connect(continueButton_, &QAbstractButton::clicked, model, &MagicLinkAuthOverlayModel::sendCode);
            stepLayout->addWidget(continueButton_);
            break;
        }
        case Step::code: {
            codeInput_ = new DigitCodeInput(step_);
            // The code view starts from the model's draft code.
            codeInput_->setCode(model_->draftCode());
            connect(codeInput_, &DigitCodeInput::codeEdited, model, &MagicLinkAuthOverlayModel::setDraftCode);
            content->addWidget(codeInput_, 0, Qt::AlignHCenter);
            errorLine_ = addCaption(content, caption, errorColor);
            attemptsLine_ = addCaption(content, kit::font(kit::TextStyle::caption2), kit::white(0.52));
            attemptsLine_->setObjectName(QStringLiteral("attemptsLine"));

            auto* buttons = new QVBoxLayout;
            buttons->setSpacing(11);
            signInButton_ = new WideStepButton(kit::Symbol::checkmark, kit::withOpacity(kit::colors::accent, 0.92), 0.6, step_);
            signInButton_->setObjectName(QStringLiteral("signInButton"));
            connect(signInButton_, &QAbstractButton::clicked, model, &MagicLinkAuthOverlayModel::verifyCode);
            buttons->addWidget(signInButton_);
            auto* row = new QHBoxLayout;
            auto* different = new PlainTextButton(QStringLiteral("Use Different Email"), 0.72, step_);
            different->setObjectName(QStringLiteral("useDifferentEmailButton"));
            connect(different, &QAbstractButton::clicked, model, &MagicLinkAuthOverlayModel::useDifferentEmail);
            row->addWidget(different);
            row->addStretch(1);
            // Text and enabled state come from refresh; resend calls the same sendCode as
            // Continue.
            resendButton_ = new CapsuleTextButton(QString(), 0.55, step_);
            resendButton_->setObjectName(QStringLiteral("resendButton"));
            connect(resendButton_, &QAbstractButton::clicked, model, &MagicLinkAuthOverlayModel::sendCode);
            row->addWidget(resendButton_);
            buttons->addLayout(row);
            stepLayout->addLayout(buttons);
            break;
        }
        case Step::account: {
            content->addWidget(new kit::SymbolView(kit::Symbol::checkmarkCircleFill, 35, kit::colors::accent, step_), 0,
                               Qt::AlignHCenter);
            accountLine_ = addCaption(content, kit::font(14, QFont::DemiBold), Qt::white);
            accountLine_->setObjectName(QStringLiteral("accountLine"));

            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* done = new PlainTextButton(QStringLiteral("Done"), 0.82, step_);
            done->setObjectName(QStringLiteral("doneButton"));
            connect(done, &QAbstractButton::clicked, model, &MagicLinkAuthOverlayModel::dismiss);
            row->addWidget(done);
            row->addStretch(1);
            auto* signOut = new CapsuleTextButton(QStringLiteral("Sign Out"), 1.0, step_);
            signOut->setObjectName(QStringLiteral("signOutButton"));
            connect(signOut, &QAbstractButton::clicked, model, &MagicLinkAuthOverlayModel::signOut);
            row->addWidget(signOut);
            stepLayout->addLayout(row);
            break;
        }
    }
    // The step goes after the header in the card's layout.
    static_cast<QVBoxLayout*>(card_->layout())->addWidget(step_);
    // builtStep_ is empty only on the very first build; the steps after it are rebuilt while the
    // overlay may already be showing.
    const bool firstStep = !builtStep_;
    builtStep_ = model_->mode().step;
    // The old step's controls are gone; keep the focus inside the overlay
    // (a widget takes the focus only once it shows).
    if (!firstStep && isVisible()) {
        step_->show();
        takeFocus();
    }
}

void MagicLinkAuthOverlay::takeFocus() {
    // The email step focuses its field; the other steps give focus to the overlay itself, so keys
    // still reach keyPressEvent.
    if (emailField_) emailField_->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

QList<QWidget*> MagicLinkAuthOverlay::tabChain() const {
    QList<QWidget*> chain;
    // Walks the window's focus chain from here until it wraps back to this widget, keeping only
    // descendants that are visible, enabled and accept Tab.
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            chain.append(widget);
    }
    return chain;
}

bool MagicLinkAuthOverlay::focusNextPrevChild(bool next) {
    // Tab cycles through the card's controls only: nothing behind the
    // backdrop can take the focus while the overlay is shown.
    const QList<QWidget*> chain = tabChain();
    // With no tabbable control, no move is reported and focus stays where it is.
    if (chain.isEmpty()) return false;
    // −1 when focus is outside the chain, for example on the overlay itself; then Tab goes to the
    // first control and Backtab to the last.
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    if (at < 0) target = next ? 0 : chain.size() - 1;
    else target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void MagicLinkAuthOverlay::keyPressEvent(QKeyEvent* event) {
    // Escape closes as the close button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        model_->dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MagicLinkAuthOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus is placed again on every show, not only on the first.
    takeFocus();
}

void MagicLinkAuthOverlay::refresh() {
    // Within the same step controls are updated in place, so typed text and focus survive.
    if (builtStep_ != model_->mode().step) buildStep();
    title_->setText(model_->title());
    subtitle_->setText(model_->subtitle());
    setOptionalText(errorLine_, model_->errorMessage());
    if (emailField_) {
        // Written only on a difference, since setText would move the cursor to the end while the
        // user types.
        if (emailField_->text() != model_->draftEmail()) emailField_->setText(model_->draftEmail());
        setOptionalText(configurationLine_, model_->configurationMessage());
        continueButton_->setText(model_->continueTitle());
        continueButton_->setEnabled(model_->canContinue());
    }
    if (codeInput_) {
        codeInput_->setCode(model_->draftCode());
        setOptionalText(attemptsLine_, model_->attemptsLine());
        signInButton_->setText(model_->signInTitle());
        signInButton_->setEnabled(model_->canSubmitCode());
        resendButton_->setText(model_->resendTitle());
        resendButton_->setEnabled(model_->canResend());
        // The resend text changes the capsule's width, so its layout must ask again.
        resendButton_->updateGeometry();
    }
    // accountLine_ is null outside the account step, and setOptionalText skips it.
    setOptionalText(accountLine_, model_->accountEmail());
    update();
    // Placed after the texts are set, because new text can change the card's height.
    placeCard();
}

void MagicLinkAuthOverlay::placeCard() {
    QLayout* layout = card_->layout();
    // Invalidate and activate recompute the sizes now, from the texts just set, not at a later
    // layout pass.
    layout->invalidate();
    layout->activate();
    // Wrapped lines make the height depend on the width; never below what
    // the rows need at least.
    int height = layout->totalMinimumSize().height();
    // The height is the larger of the minimum and the height-for-width at the card's fixed width,
    // which covers a wrapped subtitle.
    if (layout->hasHeightForWidth()) height = std::max(height, layout->totalHeightForWidth(kCardWidth));
    card_->setFixedHeight(height);
    // Centred in the overlay; the overlay has no layout of its own, so the card is placed by hand.
    card_->move((width() - kCardWidth) / 2, (this->height() - height) / 2);
    update();
}

void MagicLinkAuthOverlay::resizeEvent(QResizeEvent*) { placeCard(); }

bool MagicLinkAuthOverlay::event(QEvent* event) {
    // Children asking for new geometry post a layout request here; since nothing lays out the
    // card, it is re-placed each time.
    if (event->type() == QEvent::LayoutRequest) placeCard();
    return QWidget::event(event);
}

void MagicLinkAuthOverlay::mousePressEvent(QMouseEvent* event) {
    // Clicks on the card's own empty space land here too; only the backdrop closes.
    if (event->button() == Qt::LeftButton && !card_->geometry().contains(event->position().toPoint())) model_->dismiss();
    // Every press is accepted, so none reaches widgets behind the overlay.
    event->accept();
}

void MagicLinkAuthOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Backdrop first, then the card's shadow, fill and rim, drawn under card_'s geometry.
    painter.fillRect(rect(), kit::black(0.45));
    const QPainterPath shape = kit::roundedRectPath(QRectF(card_->geometry()), kCardRadius);
    kit::paintShadow(painter, shape, kit::black(0.32), 19, QPointF(0, 11));
    kit::fillPath(painter, shape, QColor::fromRgbF(0.14, 0.14, 0.14, 0.98));
    // Inset by half the 1-point pen, with the radius reduced by the same 0.5, so the rim follows
    // the fill's edge inside it.
    const QRectF rim = QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    kit::strokeRoundedRect(painter, rim, kCardRadius - 0.5, kit::white(0.08), 1);
}

}  // namespace alignetta::settings
