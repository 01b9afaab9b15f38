/*
 * Builds the session-notice card, plus the same Resume/Stop/Quit layout as the paused page. The
 * toast's constructor stacks a title and a wrapping detail text inside a glow card. It measures
 * that text at the card's body width and grows the card until the text fits. Presses on the card
 * go to a TapOrDrag gesture, whose setup setMovesWindow chooses.
 */
#include "views/menu/SessionPausedToastView.h"

#include "views/kit/Symbols.h"
#include "views/kit/TextLabel.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/menu/MenuControls.h"
#include "views/menu/MenuPopoverEnvironment.h"
#include "views/menu/PausedSessionTexts.h"
#include "views/reminders/DismissButton.h"
#include "views/reminders/GlowCardContainer.h"
#include "views/reminders/ReminderColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace alignetta::menu {

namespace {

// Returns a column without a parent, for the caller to place. Sizes are in points for kit::font,
// so callers choose their own scale: 22.5 and 10.5 for the toast, 28 and 13 for the paused page.
QWidget* textColumn(const QString& title, qreal titleSize, const QString& detail, qreal detailSize) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The title's line box is the cards' tight one, not the family's generous
    // ascent and descent.
    QLabel* heading =
        kit::makeTextLabel(title, kit::font(titleSize, QFont::Bold, kit::FontDesign::rounded), kit::white(0.98));
    heading->setFixedHeight(int(std::ceil(kit::tightLineHeight(titleSize))));
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(heading);
    QLabel* text = kit::makeTextLabel(detail, kit::font(detailSize, QFont::Medium), kit::white(0.72));
    // Word wrap makes the column's height depend on its width, and the toast's constructor relies
    // on that to size the card.
    text->setWordWrap(true);
    layout->addWidget(text);
    // The stretch keeps the title and the text at the top when the card is taller than they need.
    layout->addStretch(1);
    return column;
}

// The paused-session card's trailing badge: the pause symbol in the palette's
// gradient on a faint ring.
class PauseBadge : public QWidget {
public:
    PauseBadge(ReminderColorPalette palette, QString customHex, QString customHexSecondary)
        : palette_(palette), customHex_(std::move(customHex)), customHexSecondary_(std::move(customHexSecondary)) {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps the 1-wide ring inside the 48 square.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(kit::white(0.03));
        painter.setPen(QPen(kit::white(0.08), 1));
        painter.drawEllipse(circle);
        // The symbol drawn white, then tinted by the gradient over its own pixels.
        QImage symbol(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        symbol.setDevicePixelRatio(devicePixelRatioF());
        symbol.fill(Qt::transparent);
        {
            QPainter layer(&symbol);
            layer.setRenderHint(QPainter::Antialiasing);
            // 15 + 18 + 15 = 48, so the box is centred in the badge.
            const QRectF box(15, 15, 18, 18);
            kit::paintSymbol(layer, kit::Symbol::pause, box, Qt::white);
            layer.setCompositionMode(QPainter::CompositionMode_SourceIn);
            layer.fillRect(box, ReminderPaletteColors::linearGradient(palette_, customHex_, customHexSecondary_).brush(box));
        }
        painter.drawImage(QPointF(0, 0), symbol);
    }

private:
    ReminderColorPalette palette_;
    QString customHex_;
    QString customHexSecondary_;
};

}  // namespace

SessionPausedToastView::SessionPausedToastView(ReminderColorPalette palette, const QString& customHex,
                                               const QString& customHexSecondary, const QString& title,
                                               const QString& detailText, std::function<void()> onDismiss,
                                               QWidget* parent)
    : QWidget(parent) {
    GlowCardContainer::Options options;
    options.palette = palette;
    options.customHex = customHex;
    options.customHexSecondary = customHexSecondary;
    options.title = pausedSession::cardTitle;
    options.showsHeader = true;
    // An empty onDismiss yields no button, so the header then has nothing to dismiss with.
    QWidget* dismiss = onDismiss ? new DismissButton(palette, customHex, std::move(onDismiss)) : nullptr;
    // A detail text of two or more lines would run past the 118-high card:
    // the card grows downwards to hold it (its top stays where it is).
    QWidget* column = textColumn(title, 22.5, detailText, 10.5);
    // The column is measured at the body width of this card's width, so the wrapping matches what
    // will be painted. For example, a detail that wraps to a third line raises the measured
    // height, and the card grows with it.
    const int width = int(GlowCardContainer::bodyContentWidth(options.cardWidth));
    const int height = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
    // std::max means the card is never shorter than the options' default height, only taller. ceil
    // rounds the fitted height up so that no text row is cut by a fraction of a pixel.
    options.cardHeight = std::max(options.cardHeight, std::ceil(GlowCardContainer::cardHeightFitting(height, true)));
    card_ = new GlowCardContainer(options, dismiss, nullptr, column);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
}

// The card's rectangle is given in the card's own coordinates. Translating it by the card's
// position gives it in this view's coordinates, where the margin around the card lies.
QRectF SessionPausedToastView::cardRect() const { return card_->cardRect().translated(card_->pos()); }

// Presses on the labels and the card's background arrive here (the dismiss
// button keeps its own).
void SessionPausedToastView::mousePressEvent(QMouseEvent* event) { gesture_.press(this, *event); }

// Move and release go to the same gesture_ that received the press, so it sees the whole sequence.
// Note that setMovesWindow replaces gesture_ with a new object.
void SessionPausedToastView::mouseMoveEvent(QMouseEvent* event) { gesture_.move(this, *event); }

void SessionPausedToastView::mouseReleaseEvent(QMouseEvent* event) { gesture_.release(*event); }

PausedSessionView::PausedSessionView(MenuPopoverEnvironment& environment, QWidget* parent) : QWidget(parent) {
    // Settings are copied once, so the card keeps these colours for the life of the page.
    const UserSettings settings = environment.settings();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    GlowCardContainer::Options options;
    options.palette = settings.reminderColorPalette;
    options.customHex = settings.reminderCustomHex;
    options.customHexSecondary = settings.reminderCustomHexSecondary;
    options.title = pausedSession::cardTitle;
    const QString reason = pausedSession::reasonText(environment.sessionState(), environment.lastSuspensionReason());
    layout->addWidget(new GlowCardContainer(
        options, nullptr,
        new PauseBadge(settings.reminderColorPalette, settings.reminderCustomHex, settings.reminderCustomHexSecondary),
        textColumn(pausedSession::headline, 28, reason, 13)));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* resume = makeControlButton(QStringLiteral("resume"), this);
    setControlLook(resume, {pausedSession::resumeTitle, QStringLiteral("play.fill")}, ControlPlate::start);
    auto* stop = makeControlButton(QStringLiteral("stop"), this);
    setControlLook(stop, {pausedSession::stopTitle, QStringLiteral("stop.fill")}, ControlPlate::stop);
    // Equal stretch splits the row evenly between Resume and Stop.
    buttons->addWidget(resume, 1);
    buttons->addWidget(stop, 1);
    layout->addLayout(buttons);
    // These lambdas hold environment by reference, so it must outlive this page.
    connect(resume, &QAbstractButton::clicked, this, [&environment] { environment.resumeSession(); });
    connect(stop, &QAbstractButton::clicked, this, [&environment] {
        // Stopping also refreshes today's summary, the same pair of calls that toggleSession
        // makes.
        environment.stopSession();
        environment.refreshTodaySummary();
    });

    auto* quit = new LinkButton(pausedSession::quitTitle, QStringLiteral("power"), kit::colors::accent, this);
    quit->setObjectName(QStringLiteral("Quit"));
    connect(quit, &QAbstractButton::clicked, this, [&environment] { environment.quitWithoutConfirmation(); });
    layout->addWidget(quit);
}

}  // namespace alignetta::menu
