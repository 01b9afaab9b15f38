// Renders the reminder views offscreen and checks their pixels.
#include "views/reminders/CountdownBadgeView.h"
#include "views/reminders/DismissButton.h"
#include "views/reminders/GlowCardContainer.h"
#include "views/reminders/MiniRecalibrationViews.h"
#include "views/reminders/ReminderCards.h"
#include "views/reminders/ReminderPainting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace alignetta {
namespace {

// A fixed instant, so everything drawn from the manual clock is the same on every run.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

// Converting to non-premultiplied ARGB32 makes qRed, qGreen and qBlue of pixel() give real colour
// values, even for translucent pixels.
QImage grabImage(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A white or light pixel of text on the dark card.
bool isLight(QRgb p) { return qAlpha(p) > 200 && qRed(p) > 160 && qGreen(p) > 160 && qBlue(p) > 160; }

// The area is rounded outward to whole pixels and clipped to the image, so an area reaching past
// the edge counts only the pixels that exist.
int count(const QImage& image, const QRectF& area, const std::function<bool(QRgb)>& test) {
    int n = 0;
    const QRect rect = area.toAlignedRect().intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

QImage region(const QImage& image, const QRectF& area) { return image.copy(area.toAlignedRect()); }

// Shared setup: a toast state on a manual clock.
struct CardFixture : ::testing::Test {
    // The clock starts at t0 and moves only when a test advances it. The state begins in the alert
    // phase at strain 62.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>(t0);
    std::shared_ptr<ReminderToastState> state = std::make_shared<ReminderToastState>(62, 13.2, 25, 4.0, 2.0, clock);

    std::unique_ptr<ReminderToastView> popup(std::function<void()> dismiss = {}) {
        return std::make_unique<ReminderToastView>(state, ReminderColorPalette::sky, "", "", std::move(dismiss), clock);
    }
};

using ReminderRenderTests = CardFixture;

TEST_F(ReminderRenderTests, PopupCardIsFullyVisibleWithItsHeadlinePerPhase) {
    auto view = popup();
    const QRectF card = view->cardRect();
    ASSERT_TRUE(QRectF(view->rect()).contains(card.adjusted(-2, -2, 2, 2))) << "the whole card and its rim fit";
    // This layout, without recovery progress, places the alert headline. Uniting it with each
    // phase's own headline gives one region to compare across phases, even where the headline
    // moves.
    const auto layout = ReminderPainting::ReminderBodyLayout::of(card, false);

    std::vector<QImage> headlines;
    for (const auto& phase : {ReminderToastPhase::alert(), ReminderToastPhase::holdingRecovery(),
                              ReminderToastPhase::success(t0)}) {
        state->setPhase(phase);
        const QImage image = grabImage(*view);
        // Card fill is opaque edge to edge; the rim is drawn on all four sides.
        for (const QPointF& inside : {QPointF(card.left() + 2, card.center().y()), QPointF(card.right() - 2, card.center().y()),
                                      QPointF(card.center().x(), card.top() + 2), QPointF(card.center().x(), card.bottom() - 2)}) {
            EXPECT_EQ(qAlpha(image.pixel(inside.toPoint())), 255) << inside.x() << "," << inside.y();
        }
        EXPECT_LT(qAlpha(image.pixel(2, 2)), 40) << "only a faint shadow in the window's corner";
        const QRectF headline = ReminderPainting::ReminderBodyLayout::of(card, state->showsRecoveryProgress()).headline;
        EXPECT_GT(count(image, headline, isLight), 150) << "headline text is drawn";
        headlines.push_back(region(image, layout.headline.united(headline)));
    }
    // Alert, holding and success each draw a different headline.
    EXPECT_NE(headlines[0], headlines[1]);
    EXPECT_NE(headlines[1], headlines[2]);
}

TEST_F(ReminderRenderTests, ScoreBadgeShowsTheNumberInAlertAndACheckMarkOtherwise) {
    auto view = popup();
    const auto layout = ReminderPainting::ReminderBodyLayout::of(view->cardRect(), false);
    const QRectF centre(layout.badgeCentre - QPointF(9, 9), QSizeF(18, 18));
    // A small area 15 px right of the badge centre falls on the ring. Strain 62 is in the top
    // band, so the ring reads red.
    const QRectF ring(layout.badgeCentre + QPointF(15, -2), QSizeF(3, 4));
    const QImage alertImage = grabImage(*view);
    // Red band ring for strain 62.
    const QRgb ringPixel = alertImage.pixel(ring.center().toPoint());
    EXPECT_GT(qRed(ringPixel), 180);
    EXPECT_LT(qGreen(ringPixel), 110);
    state->setPhase(ReminderToastPhase::holdingRecovery());
    const QImage holdingImage = grabImage(*view);
    // Alert shows the number and holding shows a check mark. Both put light pixels in the centre
    // square, but the two squares differ.
    EXPECT_GT(count(alertImage, centre, isLight), 20);
    EXPECT_GT(count(holdingImage, centre, isLight), 20);
    EXPECT_NE(region(alertImage, centre), region(holdingImage, centre));
}

TEST_F(ReminderRenderTests, RecoveryBarsLightTheRightNumberOfSegments) {
    state->setStrain(20);  // green band: the lit segments are green
    state->setPhase(ReminderToastPhase::holdingRecovery());
    auto view = popup();
    const auto layout = ReminderPainting::ReminderBodyLayout::of(view->cardRect(), true);
    // Segments are 8.5 px apart and are sampled 2.25 px into each one, on the detail line's middle
    // row. A lit segment is green, and a pixel that is neither lit nor dark fails the test.
    const auto litCount = [&] {
        const QImage image = grabImage(*view);
        int lit = 0;
        for (int i = 0; i < 20; ++i) {
            const QPoint centre(static_cast<int>(layout.detail.left() + i * 8.5 + 2.25), static_cast<int>(layout.detail.center().y()));
            const QRgb p = image.pixel(centre);
            if (qGreen(p) > 150 && qRed(p) < 160) ++lit;
            else EXPECT_LT(qGreen(p), 60) << "segment " << i << " is either lit or dark";
        }
        return lit;
    };
    // 3 of 4 s is 0.75, which lights 15 of 20 segments.
    state->setAccumulatedRecoveryDuration(3);
    EXPECT_EQ(litCount(), 15) << "3 of 4 s banked, no stretch running";
    state->setAccumulatedRecoveryDuration(1);
    state->setRecoveryResumedAt(t0);
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(litCount(), 10) << "1 s banked + 1 s running";
    clock->advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(litCount(), 20) << "never more than all";
    // In alert the resume time set earlier is ignored, and only the 0.2 s banked counts: 0.2 / 4 =
    // 0.05, one segment.
    state->setPhase(ReminderToastPhase::alert());
    state->setAccumulatedRecoveryDuration(0.2);
    EXPECT_EQ(litCount(), 1) << "back in alert after an interrupted hold, the banked time stays";
}

TEST_F(ReminderRenderTests, ClickDismissesButADragDoesNot) {
    int dismissed = 0;
    auto view = popup([&] { ++dismissed; });
    // The card centre is inside the card. The drag below moves 30 px from it before release.
    const QPointF inside = view->cardRect().center();
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    };
    send(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_EQ(dismissed, 1);

    send(QEvent::MouseButtonPress, inside, Qt::LeftButton);
    send(QEvent::MouseMove, inside + QPointF(30, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, inside + QPointF(30, 0), Qt::NoButton);
    EXPECT_EQ(dismissed, 1) << "a drag is not a click";

    // (3, 3) lies in the shadow margin outside the card rect.
    send(QEvent::MouseButtonPress, QPointF(3, 3), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(3, 3), Qt::NoButton);
    EXPECT_EQ(dismissed, 1) << "the shadow margin is not the card";

    auto silent = popup();
    QMouseEvent press(QEvent::MouseButtonPress, inside, silent->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(silent.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, silent->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(silent.get(), &release);  // no dismiss action: nothing happens
}

// The horizontal extent of pixels at least `minAlpha` opaque on row y.
std::pair<int, int> opaqueRun(const QImage& image, int y, int minAlpha) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, y)) >= minAlpha) {
            if (first < 0) first = x;
            last = x;
        }
    }
    // Returns (-1, -1) when no pixel on the row reaches minAlpha.
    return {first, last};
}

TEST_F(ReminderRenderTests, NotchPillOpensFromTheCutoutToItsFullWidth) {
    // 190 is the collapsed pill width that the pill opens from.
    NotchReminderView view(state, 190, {}, clock);
    const QRectF pill = view.pillRect();
    EXPECT_DOUBLE_EQ(pill.height(), 67 + 34) << "190 × 0.22 = 41.8, clamped to 34";
    const int row = static_cast<int>(pill.top() + 10);  // in the notch band: background only

    state->setPresentationProgress(0);
    QImage image = grabImage(view);
    // Collapsed, the row's opaque run is the 190 px pill centred on pillRect, drawn at about 0.15
    // × 255 ≈ 38 alpha, which the threshold of 30 catches.
    auto [first, last] = opaqueRun(image, row, 30);
    EXPECT_NEAR(last - first + 1, 190, 2);
    EXPECT_NEAR((first + last + 1) / 2.0, pill.center().x(), 1);
    EXPECT_NEAR(qAlpha(image.pixel(static_cast<int>(pill.center().x()), row)), 0.15 * 255, 3);

    state->setPresentationProgress(1);
    image = grabImage(view);
    // Open, the threshold of 250 keeps only fully opaque pixels, and the run grows to 317.
    std::tie(first, last) = opaqueRun(image, row, 250);
    EXPECT_NEAR(last - first + 1, 317, 2);
    EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(pill.center().x()), row)), 255);
    EXPECT_EQ(qAlpha(image.pixel(static_cast<int>(pill.left()), 0)), 255) << "square top corners meet the screen edge";
}

TEST_F(ReminderRenderTests, NotchPillHitAreaFollowsItsWidth) {
    int dismissed = 0;
    NotchReminderView view(state, 190, [&] { ++dismissed; }, clock);
    state->setPresentationProgress(0);
    const QRectF collapsed = view.hitArea().boundingRect();
    // The hit area's bounding width tracks the drawn width at both ends, 190 and 317.
    EXPECT_NEAR(collapsed.width(), 190, 1e-9);
    state->setPresentationProgress(1);
    EXPECT_NEAR(view.hitArea().boundingRect().width(), 317, 1e-9);
}

TEST(MiniRecalibrationRenderTests, BottomBarIsHalfDrawnAtHalfTime) {
    auto clock = std::make_shared<ManualScheduler>(t0);
    MiniRecalibrationToastView view(ReminderColorPalette::sky, "", "", 3.0, clock);
    view.show();
    EXPECT_EQ(view.startedAt(), t0);
    const QRectF card = view.cardRect();
    // The row 1.5 + 3 px above the card bottom falls inside the bottom line's bar. The scan covers
    // only the 254 px strip, starting 17 px in from the left.
    const int barRow = static_cast<int>(card.bottom() - 1.5 - 3);
    const auto barWidth = [&] {
        const QImage image = grabImage(view);
        int run = 0;
        for (int x = static_cast<int>(card.left() + 17); x < card.left() + 17 + 254; ++x) {  // the strip, not the rim
            const QRgb p = image.pixel(x, barRow);
            if (qBlue(p) > 200 && qBlue(p) - qGreen(p) > 25) ++run;  // sky blue, not the white text
        }
        return run;
    };
    // Over the 3 s duration the bar reaches 110 px at 1.5 s and its full 220 at 3 s, then stays
    // there. Hiding and showing again restarts it from 0.
    EXPECT_EQ(barWidth(), 0);
    clock->advance(std::chrono::milliseconds(1500));
    EXPECT_NEAR(barWidth(), 110, 1);
    clock->advance(std::chrono::milliseconds(1500));
    EXPECT_NEAR(barWidth(), 220, 1);
    clock->advance(std::chrono::milliseconds(5000));
    EXPECT_NEAR(barWidth(), 220, 1);
    view.hide();
    clock->advance(std::chrono::milliseconds(1000));
    view.show();
    EXPECT_EQ(barWidth(), 0) << "appearing anew restarts the line";
}

TEST(MiniRecalibrationRenderTests, NotchPromptPillOpensFromTheCutout) {
    auto clock = std::make_shared<ManualScheduler>(t0);
    auto state = std::make_shared<MiniRecalibrationToastState>(clock);
    NotchMiniRecalibrationView view(state, ReminderColorPalette::mint, "", "", 200, 3.0, clock);
    view.resize(600, 120);
    const int row = static_cast<int>(view.pillRect().center().y());
    state->setPresentationProgress(0);
    auto [first, last] = opaqueRun(grabImage(view), row, 30);
    EXPECT_NEAR(last - first + 1, 200, 2);
    state->setPresentationProgress(0.5);
    std::tie(first, last) = opaqueRun(grabImage(view), row, 130);
    // The width grows linearly from 200 to 500, so at half it is 200 + 0.5 × 300 = 350. Opacity
    // 0.575 equals 0.15 + 0.85 × 0.5, and each step's alpha threshold lies below its expected
    // opacity.
    EXPECT_NEAR(last - first + 1, 350, 2);
    EXPECT_DOUBLE_EQ(view.currentOpacity(), 0.575);
    state->setPresentationProgress(1);
    std::tie(first, last) = opaqueRun(grabImage(view), row, 250);
    EXPECT_NEAR(last - first + 1, 500, 2);
}

TEST(GlowCardRenderTests, HiddenHeaderKeepsTheTrailingItemInTheCorner) {
    GlowCardContainer::Options options;
    options.title = "Session paused";
    options.showsHeader = false;
    auto* close = new DismissButton(ReminderColorPalette::custom, "#000000", {});
    auto* trailing = new QWidget;
    trailing->setFixedSize(40, 20);
    GlowCardContainer card(options, close, trailing, nullptr);
    const QRectF rect = card.cardRect();
    // With the header hidden, the 22 px close button sits 10 px from the card's top and right
    // edges, and the trailing item stays on the top row beside it.
    EXPECT_EQ(close->geometry(), QRect(static_cast<int>(rect.right() - 10 - 22), static_cast<int>(rect.top() + 10), 22, 22));
    EXPECT_NEAR(trailing->geometry().right() + 1, rect.right() - 14.5 - 22, 1) << "22 from the trailing padding";
}

TEST(GlowCardRenderTests, TrailingItemsKeepTheRowsSpacingAndTheFlexibleSpaceClear) {
    // The body row puts its item spacing on both sides of the flexible space
    // before the trailing item; the header does the same with 12 and 10.
    struct Case {
        bool showsHeader;
        double bodyGap;
    };
    for (const Case c : {Case{true, 16 + 8 + 16}, Case{false, 12 + 4 + 12}}) {
        SCOPED_TRACE(c.showsHeader ? "with a header" : "without a header");
        GlowCardContainer::Options options;
        options.title = "Session paused while you were away from the camera";
        options.showsHeader = c.showsHeader;
        auto* close = new DismissButton(ReminderColorPalette::custom, "#000000", {});
        auto* trailing = new QWidget;
        trailing->setFixedSize(40, 20);
        auto* body = new QWidget;  // takes any width it is offered
        body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        body->setMinimumHeight(20);
        GlowCardContainer card(options, close, trailing, body);
        // bodyGap is the row's spacing on both sides of its flexible space, as the case list gives
        // it.
        EXPECT_NEAR(trailing->geometry().left() - (body->geometry().right() + 1), c.bodyGap, 1);
        if (!c.showsHeader) {
            EXPECT_TRUE(card.titleRect().isEmpty());
            continue;
        }
        // Between the title and the close button the header keeps 12, 10 and 12 px.
        EXPECT_NEAR(close->geometry().left() - card.titleRect().right(), 12 + 10 + 12, 1);
        // A title too long for its room is cut before the gap, not drawn into it.
        const QImage image = grabImage(card);
        // The gap runs from just past the title's right edge to 2 px before the close button.
        const QRectF gap(card.titleRect().right() + 1, card.titleRect().top(), close->geometry().left() - 2 -
                         card.titleRect().right(), card.titleRect().height());
        EXPECT_EQ(count(image, gap, isLight), 0);
        EXPECT_GT(count(image, card.titleRect(), isLight), 40) << "the title is drawn";
    }
}

TEST(GlowCardRenderTests, ProgressLineNeedsBothStartAndDuration) {
    const auto render = [](std::optional<QDateTime> start, std::optional<double> duration) {
        auto clock = std::make_shared<ManualScheduler>(t0.addSecs(10));
        GlowCardContainer::Options options;
        options.palette = ReminderColorPalette::sky;
        options.progressStartAt = start;
        options.progressDuration = duration;
        GlowCardContainer card(options, nullptr, nullptr, nullptr, clock);
        const QRectF rect = card.cardRect();
        const QImage image = grabImage(card);
        // The clock stands 10 s after t0, so a 3 s line from t0 is full: 220 × 3 = 660 pixels,
        // more than 400 of them blue. If either the start or the duration is missing, no line is
        // drawn.
        return count(image, QRectF(rect.left() + 17, rect.bottom() - 6, 220, 3), [](QRgb p) { return qBlue(p) > 180; });
    };
    EXPECT_GT(render(t0, 3.0), 400);
    EXPECT_EQ(render(t0, std::nullopt), 0);
    EXPECT_EQ(render(std::nullopt, 3.0), 0);
}

TEST(DismissButtonTests, OnlyTheDiscTakesClicks) {
    int clicks = 0;
    DismissButton button(ReminderColorPalette::sky, "", [&] { ++clicks; });
    const auto click = [&](QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &release);
    };
    // (11, 11) lies on the disc, while (1, 1) is in the square's corner outside it.
    click(QPoint(11, 11));
    EXPECT_EQ(clicks, 1);
    click(QPoint(1, 1));
    EXPECT_EQ(clicks, 1) << "a corner of the square is outside the disc";
}

}  // namespace
}  // namespace alignetta

namespace alignetta {
namespace {

TEST(CountdownBadgeRenderTests, RingShrinksFromTheTopAndRestartsWhenShownAgain) {
    auto clock = std::make_shared<ManualScheduler>(t0);
    CountdownBadgeView badge(ReminderColorPalette::sky, "", "", 30, true, clock);
    badge.show();
    // Sample the arc on the left and right halves of the ring.
    const auto arcAt = [&](QPoint point) {
        const QRgb p = grabImage(badge).pixel(point);
        return qAlpha(p) > 200 && qBlue(p) > 200;
    };
    // (41, 22) and (3, 22) sit on the ring's right and left sides. Both are lit at the start, and
    // after 20 s only the right one is, with "10" shown.
    const QPoint right(41, 22);
    const QPoint left(3, 22);
    EXPECT_TRUE(arcAt(right));
    EXPECT_TRUE(arcAt(left));
    EXPECT_EQ(badge.countdown().secondsText(clock->now()), "30");
    clock->advance(std::chrono::milliseconds(20000));  // a third left: the arc covers the first third
    EXPECT_TRUE(arcAt(right));
    EXPECT_FALSE(arcAt(left));
    EXPECT_EQ(badge.countdown().secondsText(clock->now()), "10");
    // Hiding and showing again resets the start time, so the full ring and "30" return.
    badge.hide();
    badge.show();
    EXPECT_TRUE(arcAt(left)) << "appearing anew restarts the countdown";
}

}  // namespace
}  // namespace alignetta
