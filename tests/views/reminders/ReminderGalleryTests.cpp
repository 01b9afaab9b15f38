// Saves every reminder card and state as a PNG on a desktop-grey backdrop
// when ALIGNETTA_RENDER_DIR names a folder, for looking at them; otherwise
// skipped.
#include "views/reminders/DismissButton.h"
#include "views/reminders/GlowCardContainer.h"
#include "views/reminders/MiniRecalibrationViews.h"
#include "views/reminders/ReminderCards.h"
#include "views/reminders/ReminderColors.h"
#include "views/reminders/ReminderPainting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

namespace alignetta {
namespace {

// A fixed UTC instant, so the clock-driven parts of each render come out the same on every run.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// Grabs the widget and draws it over an opaque grey fill, so translucent shadows and rims show as
// they would over a desktop. The PNG goes into the folder named by ALIGNETTA_RENDER_DIR.
void save(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x6B, 0x72, 0x80));
    QPainter painter(&image);
    painter.drawPixmap(0, 0, widget.grab());
    painter.end();
    image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

TEST(ReminderGalleryTests, SaveRenders) {
    // Without the variable the test is skipped and normal runs write no files.
    if (qEnvironmentVariableIsEmpty("ALIGNETTA_RENDER_DIR")) GTEST_SKIP() << "set ALIGNETTA_RENDER_DIR to save renders";
    auto clock = std::make_shared<ManualScheduler>(t0);
    auto state = std::make_shared<ReminderToastState>(62, 13.4, 25, 4.0, 2.0, clock);
    ReminderToastView popup(state, ReminderColorPalette::sky, "", "", {}, clock);
    save(popup, "popup-alert");
    state->setStrain(7);
    save(popup, "popup-alert-low");
    // The holding phase has 1.4 s banked and a stretch resumed 1 s before t0. That makes 2.4 of
    // the 4 s hold, which lights 2.4 / 4 × 20 = 12 segments.
    state->setStrain(20);
    state->setPhase(ReminderToastPhase::holdingRecovery());
    state->setAccumulatedRecoveryDuration(1.4);
    state->setRecoveryResumedAt(t0.addMSecs(-1000));
    save(popup, "popup-holding");
    // Success at t0 with the whole 4 s banked and no stretch running.
    state->setPhase(ReminderToastPhase::success(t0));
    state->setAccumulatedRecoveryDuration(4);
    state->setRecoveryResumedAt(std::nullopt);
    save(popup, "popup-success");
    // Back in alert with 1.2 s still banked, which is the look after an interrupted hold.
    state->setStrain(130);
    state->setPhase(ReminderToastPhase::alert());
    state->setAccumulatedRecoveryDuration(1.2);
    save(popup, "popup-alert-after-interrupted-hold");

    auto pillState = std::make_shared<ReminderToastState>(44, 9.6, 25, 4.0, 2.0, clock);
    // The pill starts at a collapsed width of 198. Progress 0, 0.5 and 1 save it collapsed, half
    // open and open, as notch-pill-0, notch-pill-0.5 and notch-pill-1.
    NotchReminderView pill(pillState, 198, {}, clock);
    for (double p : {0.0, 0.5, 1.0}) {
        pillState->setPresentationProgress(p);
        save(pill, QStringLiteral("notch-pill-%1").arg(p));
    }

    MiniRecalibrationToastView mini(ReminderColorPalette::custom, "#FF9D70", "#DB6F8E", 3.0, clock);
    // show() starts the prompt's bottom line, so advancing 1.5 s of its 3 s gives the half-filled
    // render.
    mini.show();
    save(mini, "mini-card-start");
    clock->advance(std::chrono::milliseconds(1500));
    save(mini, "mini-card-half");
    mini.hide();

    auto miniState = std::make_shared<MiniRecalibrationToastState>(clock);
    NotchMiniRecalibrationView miniPill(miniState, ReminderColorPalette::mint, "", "", 198, 3.0, clock);
    miniPill.resize(560, 140);
    miniPill.setBandHeight(101);
    // A start 1.5 s before now shows the prompt halfway through its 3 s, while
    // presentationProgress alone decides how far the pill is open.
    miniState->setStartedAt(clock->now().addMSecs(-1500));
    for (double p : {0.0, 1.0}) {
        miniState->setPresentationProgress(p);
        save(miniPill, QStringLiteral("notch-mini-%1").arg(p));
    }

    // The same options are changed and reused for each card below, so later cards keep earlier
    // settings such as the rose palette.
    GlowCardContainer::Options options;
    options.palette = ReminderColorPalette::rose;
    options.title = "Session paused";
    options.showsHeader = false;
    auto* body = new QWidget;
    body->setFixedSize(120, 30);
    GlowCardContainer glow(options, new DismissButton(ReminderColorPalette::rose, "", {}), nullptr, body, clock);
    save(glow, "glow-no-header");
    options.showsHeader = true;
    GlowCardContainer glowHeader(options, new DismissButton(ReminderColorPalette::rose, "", {}), nullptr, nullptr, clock);
    save(glowHeader, "glow-header");
    // A body content that takes any width and a round trailing item: the
    // gaps before the trailing items show.
    const auto block = [](QSize minimum, const char* style) {
        auto* widget = new QWidget;
        widget->setAttribute(Qt::WA_StyledBackground);
        widget->setMinimumSize(minimum);
        // Expanding width with a fixed height lets a block take all spare room in its row while
        // keeping its minimum height.
        widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        widget->setStyleSheet(QString::fromLatin1(style));
        return widget;
    };
    // The 34 × 34 badge with a 17 px radius is a circle.
    const char* badge = "background: #3A7BD5; border-radius: 17px;";
    const char* content = "background: rgba(255, 255, 255, 40);";
    options.title = "Session paused while you were away";
    GlowCardContainer glowTrailing(options, new DismissButton(ReminderColorPalette::rose, "", {}),
                                   block({34, 34}, badge), block({0, 30}, content), clock);
    save(glowTrailing, "glow-header-trailing");
    options.showsHeader = false;
    // This card has no dismiss button, only the trailing badge and the body.
    GlowCardContainer glowTrailingNoHeader(options, nullptr, block({34, 34}, badge), block({0, 30}, content), clock);
    save(glowTrailingNoHeader, "glow-no-header-trailing");

    QWidget indicators;
    indicators.resize(300, 90);
    indicators.setAttribute(Qt::WA_TranslucentBackground);
    QImage image(300, 90, QImage::Format_ARGB32_Premultiplied);
    // The indicators are painted straight onto a dark backdrop image.
    image.fill(QColor(0x11, 0x11, 0x11));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto green = strainBadgeGradient(10);
        // Three notch recovery bars, none active, with 1, 4 and 0 of 4 s banked, so they show a
        // quarter, full and empty.
        ReminderPainting::paintNotchRecoveryProgress(painter, QPointF(10, 10), RecoveryProgress{1, std::nullopt, 4, false},
                                                     green, 120, t0);
        ReminderPainting::paintNotchRecoveryProgress(painter, QPointF(10, 30), RecoveryProgress{4, std::nullopt, 4, false},
                                                     green, 120, t0);
        ReminderPainting::paintNotchRecoveryProgress(painter, QPointF(10, 50), RecoveryProgress{0, std::nullopt, 4, false},
                                                     green, 120, t0);
        const auto colors = ReminderPaletteColors::gradientColors(ReminderColorPalette::sunset, "", "");
        // A 30 s animated countdown that began 10 s before t0 has 20 s, two thirds, left. The
        // second badge has zero duration, which counts as a full ring showing "0".
        ReminderPainting::paintCountdownBadge(painter, QPointF(180, 40), CountdownProgress{t0.addSecs(-10), 30, true},
                                              colors, t0);
        ReminderPainting::paintCountdownBadge(painter, QPointF(240, 40), CountdownProgress{t0, 0, true}, colors, t0);
    }
    image.save(QDir(qEnvironmentVariable("ALIGNETTA_RENDER_DIR")).filePath("indicators.png"));
}

}  // namespace
}  // namespace alignetta
