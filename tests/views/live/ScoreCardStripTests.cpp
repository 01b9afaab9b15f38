/*
 * Tests the score card strip. It checks how a ScoreCardStripInput is reduced to displayed values,
 * which widths the card row gets in the regular and compact layouts, and where the strip widget
 * places its strain card, neck-load card and gauge strip. Active scores take precedence over the
 * V2 fallbacks, and nothing is shown without a sample. Rendering tests draw the strip on the page
 * colour with shadows, optionally saving PNGs, then probe layout and pixels to check that the
 * neck-load badge and the strain card's row fit within their heights.
 */
#include "views/kit/LivePalette.h"
#include "views/live/GaugeCards.h"
#include "views/live/NeckLoadCard.h"
#include "views/live/ScoreCardStrip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

#include <cmath>

namespace alignetta {
namespace {

// Writes the image as a PNG into ALIGNETTA_RENDER_DIR only when that variable is set.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The strip on the page colour with its cards' shadows, 24 around it.
QImage renderOnPage(ScoreCardStripView& strip) {
    // The 24 margin on each side matches the translation below, so shadows spilling outside the
    // strip stay in the picture and page coordinates equal strip coordinates plus 24.
    QImage page(strip.width() + 48, strip.height() + 48, QImage::Format_ARGB32_Premultiplied);
    page.fill(kit::livePageBackground());
    QPainter painter(&page);
    painter.translate(24, 24);
    // Shadows go down before the strip renders, so the cards paint over them.
    kit::paintLiveCardShadows(painter, &strip);
    strip.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return page;
}

// A complete input: a sample with strain 62 and neck load 27.4, V2 values for forward head and
// body lean, and an upward head tilt of 55. Active scores and an explicit neck load stay empty so
// each test can add them.
ScoreCardStripInput withSample() {
    ScoreCardStripInput input;
    PostureSample sample;
    sample.postureStrain = 62;
    sample.estimatedNeckLoadLbs = 27.4;
    input.sample = sample;
    input.forwardHeadLeanV2 = 11;
    input.bodyLeanV2 = 12;
    input.shoulderHunch = 30;
    input.headTilt = 55;
    input.headTiltDirection = HeadTiltDirection::upward;
    return input;
}

TEST(ScoreCardStripValues, NothingWithoutASample) {
    // Active score, neck load and history are all set, yet without a sample every value comes out
    // empty, so the sample gates the whole strip.
    ScoreCardStripInput input = withSample();
    input.sample.reset();
    input.activeForwardHead = 40;
    input.neckLoad = 20;
    input.postureStrainHistory = {{QDateTime::currentDateTimeUtc(), 30}};
    const ScoreCardStripValues values = scoreCardStripValues(input);
    EXPECT_FALSE(values.postureStrain);
    EXPECT_TRUE(values.history.empty());
    EXPECT_FALSE(values.neckLoadLbs);
    EXPECT_FALSE(values.forwardHeadLean);
    EXPECT_FALSE(values.bodyLean);
    EXPECT_FALSE(values.headTilt);
    EXPECT_FALSE(values.shoulderHunch);
    EXPECT_FALSE(values.headTiltSubtitle);
}

TEST(ScoreCardStripValues, ActiveScoresWinOverTheV2Fallbacks) {
    ScoreCardStripInput input = withSample();
    // Without active scores, forward head and body lean fall back to the V2 values 11 and 12, and
    // the neck load falls back to the sample's 27.4.
    ScoreCardStripValues values = scoreCardStripValues(input);
    EXPECT_EQ(values.postureStrain, 62);
    EXPECT_EQ(values.forwardHeadLean, 11) << "fallback while no active score";
    EXPECT_EQ(values.bodyLean, 12);
    EXPECT_EQ(values.neckLoadLbs, 27.4) << "the sample's own estimate";
    EXPECT_EQ(values.headTilt, 55);
    EXPECT_EQ(values.shoulderHunch, 30);

    // The active values replace the fallbacks. An activeBodyLean of 0 checks that having a value
    // at all, not a non-zero one, decides.
    input.activeForwardHead = 70;
    input.activeBodyLean = 0;
    input.neckLoad = 33;
    values = scoreCardStripValues(input);
    EXPECT_EQ(values.forwardHeadLean, 70);
    EXPECT_EQ(values.bodyLean, 0) << "an active score of 0 is still the active one";
    EXPECT_EQ(values.neckLoadLbs, 33);
}

TEST(ScoreCardStripValues, HeadTiltSubtitle) {
    struct Case {
        double tilt;
        HeadTiltDirection direction;
        const char* subtitle;
    };
    // A tilt of 0.8 is neutral even when upward, while 1.0 already takes the direction, so the
    // cut-off lies between them; a neutral direction stays neutral at any tilt.
    const Case cases[] = {{0.8, HeadTiltDirection::upward, "Neutral tilt"},
                          {1.0, HeadTiltDirection::upward, "Up tilt"},
                          {1.0, HeadTiltDirection::downward, "Down tilt"},
                          {40, HeadTiltDirection::neutral, "Neutral tilt"}};
    for (const Case& c : cases) {
        ScoreCardStripInput input = withSample();
        input.headTilt = c.tilt;
        input.headTiltDirection = c.direction;
        EXPECT_EQ(scoreCardStripValues(input).headTiltSubtitle, c.subtitle) << c.tilt;
    }
}

TEST(ScoreCardStripLayout, CardWidths) {
    struct Case {
        qreal width;
        bool compact;
        qreal strain, neck, height;
    };
    // At 700 the gap is 16 and 700 - 16 = 684 splits two thirds to one third, 456 and 228. Compact
    // 600 uses a gap of 12, so 588 gives 392 and 196. Width 10 leaves nothing after the gap, so
    // both widths clamp to 0 while the height stays 138.
    const Case cases[] = {{700, false, 456, 228, 138}, {600, true, 392, 196, 122}, {10, false, 0, 0, 138}};
    for (const Case& c : cases) {
        const ScoreCardRowWidths row = scoreCardRowWidths(c.width, c.compact);
        EXPECT_DOUBLE_EQ(row.strain, c.strain) << c.width;
        EXPECT_DOUBLE_EQ(row.neckLoad, c.neck) << c.width;
        EXPECT_DOUBLE_EQ(row.height, c.height) << c.width;
    }
}

TEST(ScoreCardStripView, PlacesTheCardsAndRendersTheScoreArea) {
    ScoreCardStripView strip;
    ScoreCardStripInput input = withSample();
    input.activeForwardHead = 70;
    // Sixty points half a second apart give a rising strain history over 29.5 seconds.
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, QTimeZone::utc());
    for (int i = 0; i < 60; ++i) input.postureStrainHistory.push_back({base.addMSecs(500 * i), 20 + i * 0.7});
    strip.setInput(input);
    strip.resize(700, strip.heightForWidth(700));
    // setInput pushes the values to the cards before any layout has run.
    EXPECT_EQ(strip.gaugeCard(0)->score(), 70);
    EXPECT_EQ(strip.gaugeCard(2)->subtitle(), QStringLiteral("Up tilt"));
    EXPECT_EQ(strip.neckLoadCard()->lbs(), 27.4);

    const QImage page = renderOnPage(strip);
    // Rendering delivers the pending resize, which lays the cards out.
    EXPECT_EQ(strip.strainCard()->geometry(), QRect(0, 0, 456, 138));
    EXPECT_EQ(strip.neckLoadCard()->geometry(), QRect(472, 0, 228, 138));
    // The gauge strip starts one 12-pixel gap below the 138-high card row.
    EXPECT_EQ(strip.gaugeStrip()->y(), 138 + 12);
    keep(page, QStringLiteral("score_strip"));

    // An empty input clears each card's value back to empty.
    strip.setInput({});
    EXPECT_FALSE(strip.gaugeCard(0)->score());
    EXPECT_FALSE(strip.gaugeCard(2)->subtitle());
    EXPECT_FALSE(strip.neckLoadCard()->lbs());
}

}  // namespace
}  // namespace alignetta

namespace alignetta {
namespace {

// Renders the score strip as the page lays it out in each layout (687 is the
// page at the detail window's default and smallest size) and checks the card
// row: the neck-load badge is drawn whole inside its card, and the strain
// card's gauge and sparkline sit in the middle of the height under the title.
TEST(ScoreCardStripView, CardRowFitsItsHeightInBothLayouts) {
    struct Case {
        const char* name;
        bool compact;
        int width;
    };
    // The compact case is 687 less a 12 margin on each side, so 663 wide.
    const Case cases[] = {{"compact", true, 687 - 2 * 12}, {"regular", false, 700}, {"regular_wide", false, 960}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreCardStripView strip;
        ScoreCardStripInput input = withSample();
        input.neckLoad = 41;  // "HIGH LOAD": a red outline that is easy to find
        input.isCompactLayout = c.compact;
        strip.setInput(input);
        strip.resize(c.width, strip.heightForWidth(c.width));

        const QImage page = renderOnPage(strip);
        keep(page, QStringLiteral("score_strip_card_row_%1").arg(c.name));

        const NeckLoadCardView* neck = strip.neckLoadCard();
        // cardLayout returns the rectangles the card paints, in card coordinates.
        const NeckLoadCardLayout layout = neck->cardLayout();
        EXPECT_EQ(neck->height(), c.compact ? 122 : 138);
        EXPECT_LE(layout.badge.bottom(), neck->height() - 10) << "inside the bottom padding";
        EXPECT_GE(layout.valuePixelSize, 26);
        // The capsule's bottom edge is on the picture, inside the card.
        const QPoint origin = neck->geometry().topLeft() + QPoint(24, 24);
        // The badge's bottom edge in page pixels: the card's page origin plus the floored badge
        // bottom, less one pixel.
        const int edge = origin.y() + int(std::floor(layout.badge.bottom())) - 1;
        int redPixels = 0;
        // Scans the three pixel rows around that edge across the badge's width and counts strongly
        // red pixels; an outline clipped off by the card would fall short of a third of the width.
        for (int x = origin.x() + int(layout.badge.left()); x < origin.x() + int(layout.badge.right()); ++x) {
            for (int y = edge - 1; y <= edge + 1; ++y) {
                const QColor pixel = page.pixelColor(x, y);
                if (pixel.red() > 120 && pixel.red() - pixel.green() > 60) ++redPixels;
            }
        }
        EXPECT_GT(redPixels, int(layout.badge.width() / 3)) << "the badge's bottom outline is drawn";
        EXPECT_LT(edge, origin.y() + neck->height());

        // The strain card's row: gauge and sparkline centred under the title.
        const PostureStrainCardView* strain = strip.strainCard();
        const QRectF row = strain->rowFrame();
        // The row ends 10 above the card's bottom, and the gauge and sparkline must both be
        // centred vertically within it.
        EXPECT_DOUBLE_EQ(row.bottom(), strain->height() - 10);
        EXPECT_NEAR(strain->gaugeFrame().center().y(), row.center().y(), 0.01);
        EXPECT_NEAR(strain->sparklineFrame().center().y(), row.center().y(), 0.01);
        EXPECT_GT(strain->gaugeFrame().top(), row.top()) << "not pressed against the title";
    }
}

// A narrow card shrinks the value for the width and the height alike, never
// below 26, and a tall one keeps 40.
TEST(NeckLoadCardLayout, ValueShrinksForHeightAsForWidth) {
    struct Case {
        QSizeF size;
        const char* value;
        qreal expected;
    };
    const Case cases[] = {
        {{228, 138}, "27", 40},  // regular: room for the full size
        {{217, 122}, "27", 28},  // compact: shrunk for the height
        {{228, 400}, "27", 40},  // never above 40
        {{60, 138}, "12345", 26},
        {{228, 60}, "27", 26},   // floor even when the height is short
    };
    for (const Case& c : cases) {
        // The badge text is fixed, and only the card size and value vary. The compact 217x122 card
        // limits "27" to 28 pixels by its height alone, while a 60-high card hits the floor of 26.
        // Each layout must keep value, unit and badge stacked top to bottom without overlap.
        const NeckLoadCardLayout layout = neckLoadCardLayout(c.size, QString::fromLatin1(c.value), "MODERATE LOAD");
        EXPECT_EQ(layout.valuePixelSize, c.expected) << c.size.width() << "x" << c.size.height();
        EXPECT_LT(layout.value.bottom(), layout.unit.top());
        EXPECT_LT(layout.unit.bottom(), layout.badge.top());
    }
}

}  // namespace
}  // namespace alignetta
