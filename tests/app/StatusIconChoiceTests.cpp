#include "app/StatusIconChoice.h"
#include "views/kit/Theme.h"

#include <gtest/gtest.h>

using namespace alignetta;
using Kind = SessionState::Kind;

namespace {
PostureSample sample(std::int64_t strain, SeverityLevel severity) {
    PostureSample s;
    s.postureStrain = strain;
    s.severity = severity;
    return s;
}
}  // namespace

TEST(StatusIconChoice, PictureByState) {
    struct Case {
        Kind state;
        std::optional<QColor> tint;
    };
    // Without the strain setting: the figure, tinted by state (none = panel text colour).
    const std::vector<Case> cases = {
        {Kind::active, kit::colors::systemYellow},  // the yellow sample
        {Kind::paused, std::nullopt},
        {Kind::monitoringSuspended, kit::colors::systemOrange},
        {Kind::uncalibrated, std::nullopt},
        {Kind::idle, std::nullopt},
        {Kind::cameraPermissionDenied, kit::colors::systemRed},
    };
    for (const Case& c : cases) {
        const auto choice = StatusIconChoice::choose(c.state, sample(80, SeverityLevel::yellow), false);
        EXPECT_EQ(choice.kind, StatusIconChoice::Kind::figure) << int(c.state);
        EXPECT_EQ(choice.tint, c.tint) << int(c.state);
    }
}

TEST(StatusIconChoice, ActiveFigureFollowsSeverityAndIsGreenWithoutASample) {
    EXPECT_EQ(StatusIconChoice::choose(Kind::active, std::nullopt, false).tint, kit::colors::systemGreen);
    EXPECT_EQ(StatusIconChoice::choose(Kind::active, std::nullopt, true).kind, StatusIconChoice::Kind::figure);
    EXPECT_EQ(StatusIconChoice::choose(Kind::active, sample(60, SeverityLevel::red), false).tint,
              kit::colors::systemRed);
}

TEST(StatusIconChoice, BadgeOnlyWhileActiveWithTheSettingAndASample) {
    const auto badge = StatusIconChoice::choose(Kind::active, sample(42, SeverityLevel::yellow), true);
    EXPECT_EQ(badge.kind, StatusIconChoice::Kind::strainBadge);
    EXPECT_EQ(badge.strain, 42);
    EXPECT_EQ(badge.ringColor, kit::colors::systemYellow);
    EXPECT_EQ(StatusIconChoice::choose(Kind::paused, sample(42, SeverityLevel::yellow), true).kind,
              StatusIconChoice::Kind::figure);
}

TEST(StatusIconChoice, RendersThe18PointPictures) {
    const QImage badge = StatusIconChoice::choose(Kind::active, sample(100, SeverityLevel::red), true)
                             .render(Qt::black, 1.0);
    EXPECT_EQ(badge.size(), QSize(18, 18));
    const QImage suspended = StatusIconChoice::choose(Kind::monitoringSuspended, std::nullopt, false)
                                 .render(Qt::black, 1.0);
    EXPECT_EQ(suspended.height(), 18);
    // The orange figure: some opaque pixel is exactly the orange.
    bool orange = false;
    for (int y = 0; y < suspended.height(); ++y)
        for (int x = 0; x < suspended.width(); ++x)
            orange |= QColor(suspended.pixel(x, y)) == kit::colors::systemOrange && qAlpha(suspended.pixel(x, y)) == 255;
    EXPECT_TRUE(orange);
    const QImage idle = StatusIconChoice::choose(Kind::idle, std::nullopt, false).render(QColor(10, 20, 30), 1.0);
    bool text = false;
    for (int y = 0; y < idle.height(); ++y)
        for (int x = 0; x < idle.width(); ++x) text |= idle.pixel(x, y) == qRgb(10, 20, 30);
    EXPECT_TRUE(text);
}
