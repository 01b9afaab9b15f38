// Renders the gauge cards and the strain card offscreen and checks colours
// at sampled pixels. Set ALIGNETTA_RENDER_DIR to keep the pictures.
#include "views/kit/LivePalette.h"
#include "views/kit/Theme.h"
#include "views/live/GaugeCards.h"
#include "views/live/StrainGauge.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimeZone>

namespace alignetta {
namespace {

// Saves the image as name.png only when ALIGNETTA_RENDER_DIR is set and not empty; otherwise it
// writes nothing.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Red minus green: strongly negative on the green end, positive on the red end.
int redness(const QColor& color) { return color.red() - color.green(); }

// The image is first filled with the card colour. Rendering with only DrawChildren leaves out the
// widget's window background, so unpainted pixels read as the card fill.
QImage renderOnCard(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kit::liveCardFill());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(GaugeRender, GaugeCardsAt0And50And100) {
    // For each score the colour is sampled at 5% and 95% along the gauge arc and judged by
    // redness.
    const double scores[] = {0, 50, 100};
    std::vector<QImage> images;
    for (double score : scores) {
        SpeedometerCardView card(QStringLiteral("Forward Head Lean"));
        card.setScore(score);
        // Only the 50 card gets a subtitle, so the layout is exercised both with and without one.
        card.setSubtitle(score == 50 ? std::optional<QString>(QStringLiteral("Up tilt")) : std::nullopt);
        card.resize(150, card.heightForWidth(150));
        const QImage image = renderOnCard(card);
        const QRectF gauge = card.gaugeFrame();
        // gaugeCircleFraction turns a progress along the scale into a fraction of the circle, and
        // gaugeCirclePoint places that fraction in the gauge frame, giving the pixel to sample.
        auto at = [&](double progress) {
            return image.pixelColor(gaugeCirclePoint(gauge.adjusted(0, 0, 0, 0), gaugeCircleFraction(progress)).toPoint());
        };
        const QColor start = at(0.05);
        const QColor end = at(0.95);
        // Thresholds used below: a redness within 20 of zero is grey track, under -60 is green and
        // over 150 is red.
        if (score == 0) {
            // Only the grey track: no colour on either end.
            EXPECT_LT(std::abs(redness(start)), 20);
            EXPECT_LT(std::abs(redness(end)), 20);
        } else if (score == 50) {
            EXPECT_LT(redness(start), -60) << "filled in green at the start";
            EXPECT_LT(std::abs(redness(end)), 20) << "bare track past the value";
        } else {
            EXPECT_LT(redness(start), -60);
            EXPECT_GT(redness(end), 150) << "red at the top of the scale";
        }
        images.push_back(image);
    }
    // The three renders are laid side by side, 150 pixels apart, only to keep a picture; nothing
    // here is asserted.
    QImage strip(150 * 3, images[1].height(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(kit::liveCardFill());
    QPainter painter(&strip);
    for (int i = 0; i < 3; ++i) painter.drawImage(150 * i, 0, images[i]);
    painter.end();
    keep(strip, QStringLiteral("gauges_0_50_100"));
}

TEST(GaugeRender, StrainCardWithRisingHistory) {
    // A fixed UTC base makes the history deterministic: 81 points 500 ms apart, rising from 10 to
    // 90 over 40 s.
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, QTimeZone::utc());
    std::vector<LivePostureStrainPoint> history;
    for (int i = 0; i <= 80; ++i) history.push_back({base.addMSecs(500 * i), 10 + i});  // 10 -> 90 over 40 s
    PostureStrainCardView card;
    card.setScore(90);
    card.setHistory(history);
    card.resize(456, 138);

    // The page is 48 pixels larger than the card, leaving 24 on each side for the shadow under it.
    // This picture is only kept, never checked.
    QImage page(card.width() + 48, card.height() + 48, QImage::Format_ARGB32_Premultiplied);
    page.fill(kit::livePageBackground());
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintLiveCardShadow(painter, QRectF(24, 24, card.width(), card.height()));
    card.render(&painter, QPoint(24, 24), QRegion(), QWidget::DrawChildren);
    painter.end();
    keep(page, QStringLiteral("strain_card_rising"));

    // The checks use a separate render of the card alone on the card fill, in the card's own
    // coordinates.
    const QImage image = renderOnCard(card);
    const QRectF spark = card.sparklineFrame();
    ASSERT_GT(spark.width(), 100);
    // The chart points are computed in the sparkline's local coordinates, so the sparkline's
    // top-left is added to reach pixels in the card image.
    const QRectF plot = sparklinePlotRect(spark.size()).translated(spark.topLeft());
    const auto points = sparklineChartPoints(history, 90, base, sparklinePlotRect(spark.size()));
    const QPointF first = points[2].location + spark.topLeft();
    const QPointF last = points.back().location + spark.topLeft();
    EXPECT_LT(redness(image.pixelColor(first.toPoint())), -60) << "the line starts green";
    EXPECT_GT(redness(image.pixelColor(last.toPoint())), 150) << "the dot at the newest point is red";
    // The newest point is 40 s after the oldest. In a 60 s window starting at the base, it lies
    // 40/60 of the plot width from the left edge.
    EXPECT_NEAR(last.x(), plot.left() + plot.width() * 40 / 60, 1e-6);
    // The gauge is filled to 90: red near its end.
    const QColor tip = image.pixelColor(gaugeCirclePoint(card.gaugeFrame(), gaugeCircleFraction(0.85)).toPoint());
    EXPECT_GT(redness(tip), 150);
}

TEST(GaugeRender, EmptyStrainCardShowsTheDashedMiddleLine) {
    PostureStrainCardView card;
    // Compact layout with no score or history set, so only the empty-state line is drawn.
    card.setCompactLayout(true);
    card.resize(392, 122);
    const QImage image = renderOnCard(card);
    keep(image, QStringLiteral("strain_card_empty"));
    const QRectF spark = card.sparklineFrame();
    const QRectF plot = sparklinePlotRect(spark.size()).translated(spark.topLeft());
    // Scans the plot's middle row, 2 pixels in from each side, and counts pixels clearly lighter
    // than the fill. More than 10 such pixels shows dashes; at least 10 pixels fewer than the full
    // width shows gaps between them.
    const int y = int(plot.center().y());
    int bright = 0;
    for (int x = int(plot.left()) + 2; x < int(plot.right()) - 2; ++x) {
        if (image.pixelColor(x, y).lightness() > kit::liveCardFill().lightness() + 12) ++bright;
    }
    EXPECT_GT(bright, 10) << "dashes drawn";
    EXPECT_LT(bright, int(plot.width()) - 10) << "with gaps between them";
}

}  // namespace
}  // namespace alignetta

namespace alignetta {
namespace {

// Values that change in place keep their width: the strain value, "/ 100"
// and the neck load share one advance for every digit.
TEST(GaugeText, ChangingNumbersUseTabularDigits) {
    struct Case {
        const char* what;
        QFont font;
    };
    const Case cases[] = {
        {"strain value, compact", PostureStrainCardView::valueFont(true)},
        {"strain value, regular", PostureStrainCardView::valueFont(false)},
        {"/ 100", PostureStrainCardView::unitFont()},
    };
    for (const Case& c : cases) {
        const QFontMetricsF metrics(c.font);
        // The advance of "88" is the reference, and every two-digit value from 10 to 99 must match
        // it exactly.
        const qreal eight = metrics.horizontalAdvance(QStringLiteral("88"));
        for (int value = 10; value < 100; ++value)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QString::number(value)), eight) << c.what << " " << value;
    }
    // The "/ 100" unit font has the same pixel size as the caption2 text style.
    EXPECT_EQ(PostureStrainCardView::unitFont().pixelSize(), kit::textStyleSpec(kit::TextStyle::caption2).pixelSize);
}

}  // namespace
}  // namespace alignetta
