#include "views/live/GaugeCards.h"
#include "views/live/LivePalette.h"
#include "views/live/NeckLoadCard.h"
#include "views/live/ScoreCardStrip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimeZone>

namespace alignetta {
namespace {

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
    ScoreCardStripValues values = scoreCardStripValues(input);
    EXPECT_EQ(values.postureStrain, 62);
    EXPECT_EQ(values.forwardHeadLean, 11) << "fallback while no active score";
    EXPECT_EQ(values.bodyLean, 12);
    EXPECT_EQ(values.neckLoadLbs, 27.4) << "the sample's own estimate";
    EXPECT_EQ(values.headTilt, 55);
    EXPECT_EQ(values.shoulderHunch, 30);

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
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, QTimeZone::utc());
    for (int i = 0; i < 60; ++i) input.postureStrainHistory.push_back({base.addMSecs(500 * i), 20 + i * 0.7});
    strip.setInput(input);
    strip.resize(700, strip.heightForWidth(700));
    EXPECT_EQ(strip.gaugeCard(0)->score(), 70);
    EXPECT_EQ(strip.gaugeCard(2)->subtitle(), QStringLiteral("Up tilt"));
    EXPECT_EQ(strip.neckLoadCard()->lbs(), 27.4);

    QImage page(strip.width() + 48, strip.height() + 48, QImage::Format_ARGB32_Premultiplied);
    page.fill(livePageBackground());
    QPainter painter(&page);
    painter.translate(24, 24);
    paintLiveCardShadows(painter, &strip);
    strip.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    // Rendering delivers the pending resize, which lays the cards out.
    EXPECT_EQ(strip.strainCard()->geometry(), QRect(0, 0, 456, 138));
    EXPECT_EQ(strip.neckLoadCard()->geometry(), QRect(472, 0, 228, 138));
    EXPECT_EQ(strip.gaugeStrip()->y(), 138 + 12);
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) page.save(QDir(dir).filePath(QStringLiteral("score_strip.png")));

    strip.setInput({});
    EXPECT_FALSE(strip.gaugeCard(0)->score());
    EXPECT_FALSE(strip.gaugeCard(2)->subtitle());
    EXPECT_FALSE(strip.neckLoadCard()->lbs());
}

}  // namespace
}  // namespace alignetta
