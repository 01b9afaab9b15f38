/*
 * Builds a page for a paused session: a glow card in the user's reminder palette, whose badge
 * paints the pause symbol in the palette's gradient, then a row with Resume and Stop and a Quit
 * link below. Every control only calls the MenuPopoverEnvironment passed to the constructor. The
 * click lambdas keep a reference to it, so that environment must outlive the page. The colours and
 * the reason sentence are read once, when the page is built.
 */
#include "views/menu/PausedSessionView.h"

#include "views/kit/Symbols.h"
#include "views/kit/Theme.h"
#include "views/menu/MenuControls.h"
#include "views/menu/MenuPopoverEnvironment.h"
#include "views/reminders/GlowCardContainer.h"
#include "views/reminders/PausedSessionTexts.h"
#include "views/reminders/ReminderColors.h"
#include "views/reminders/SessionPausedToastView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace alignetta::menu {

namespace {

// The paused-session card's trailing badge: the pause symbol in the palette's
// gradient on a faint ring.
class PauseBadge : public QWidget {
public:
    PauseBadge(ReminderColorPalette palette, QString customHex, QString customHexSecondary)
        : palette_(palette), customHex_(std::move(customHex)), customHexSecondary_(std::move(customHexSecondary)) {
        // The paint code's coordinates assume this fixed 48 square: the 18-wide symbol box at 15
        // leaves 15 on each side, so the symbol is centred.
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1-wide pen so the ring's stroke stays inside the widget rather than
        // being clipped at its edges.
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

PausedSessionView::PausedSessionView(MenuPopoverEnvironment& environment, QWidget* parent) : QWidget(parent) {
    // A copy taken once, so the card and the badge keep these colours even if the settings change
    // while the page is shown.
    const UserSettings settings = environment.settings();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    GlowCardContainer::Options options;
    options.palette = settings.reminderColorPalette;
    options.customHex = settings.reminderCustomHex;
    options.customHexSecondary = settings.reminderCustomHexSecondary;
    options.title = pausedSession::cardTitle;
    // The sentence depends on both the current state and the last suspension reason, as they are
    // at construction.
    const QString reason = pausedSession::reasonText(environment.sessionState(), environment.lastSuspensionReason());
    layout->addWidget(new GlowCardContainer(
        options, nullptr,
        new PauseBadge(settings.reminderColorPalette, settings.reminderCustomHex, settings.reminderCustomHexSecondary),
        sessionNoticeTextColumn(pausedSession::headline, 28, reason, 13)));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* resume = makeControlButton(QStringLiteral("resume"), this);
    setControlLook(resume, {pausedSession::resumeTitle, QStringLiteral("play.fill")}, ControlPlate::start);
    auto* stop = makeControlButton(QStringLiteral("stop"), this);
    setControlLook(stop, {pausedSession::stopTitle, QStringLiteral("stop.fill")}, ControlPlate::stop);
    // Equal stretch factors give Resume and Stop half of the row's width each.
    buttons->addWidget(resume, 1);
    buttons->addWidget(stop, 1);
    layout->addLayout(buttons);
    connect(resume, &QAbstractButton::clicked, this, [&environment] { environment.resumeSession(); });
    // Stop also refreshes today's summary, the same pair of calls that toggleSession makes. Resume
    // does not refresh it.
    connect(stop, &QAbstractButton::clicked, this, [&environment] {
        environment.stopSession();
        environment.refreshTodaySummary();
    });

    auto* quit = new LinkButton(pausedSession::quitTitle, QStringLiteral("power"), kit::colors::accent, this);
    quit->setObjectName(QStringLiteral("Quit"));
    connect(quit, &QAbstractButton::clicked, this, [&environment] { environment.quitWithoutConfirmation(); });
    layout->addWidget(quit);
}

}  // namespace alignetta::menu
