#include "app/StatusIconChoice.h"
#include "app/StatusIconImages.h"
#include "views/kit/Theme.h"

#include <QDir>
#include <QPainter>
#include <QPalette>

#include <cmath>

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
                             .render(PanelShade::unknown, 1.0);
    EXPECT_EQ(badge.size(), QSize(18, 18));
    const QImage suspended = StatusIconChoice::choose(Kind::monitoringSuspended, std::nullopt, false)
                                 .render(PanelShade::light, 1.0);
    EXPECT_EQ(suspended.height(), 18);
    // The orange figure: some opaque pixel is exactly the orange.
    bool orange = false;
    for (int y = 0; y < suspended.height(); ++y)
        for (int x = 0; x < suspended.width(); ++x)
            orange |= QColor(suspended.pixel(x, y)) == kit::colors::systemOrange && qAlpha(suspended.pixel(x, y)) == 255;
    EXPECT_TRUE(orange);
    const QImage idle = StatusIconChoice::choose(Kind::idle, std::nullopt, false).render(PanelShade::light, 1.0);
    bool dark = false;
    for (int y = 0; y < idle.height(); ++y)
        for (int x = 0; x < idle.width(); ++x) dark |= idle.pixel(x, y) == StatusIconChoice::figureOnLightPanel.rgb();
    EXPECT_TRUE(dark);
}

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& color) {
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon laid on a panel of `panel` colour, as the tray shows it.
QImage onPanel(const QImage& icon, const QColor& panel) {
    QImage picture(icon.size(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(icon.devicePixelRatio());
    picture.fill(panel);
    QPainter painter(&picture);
    painter.drawImage(QPoint(0, 0), icon);
    return picture;
}

// The share of the figure's pixels (those the icon covers at least half)
// that stand out from the panel at a contrast of 3 or more.
double standingOutShare(const QImage& icon, const QColor& panel) {
    const QImage picture = onPanel(icon, panel);
    int covered = 0, standingOut = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            if (qAlpha(icon.pixel(x, y)) < 128) continue;
            ++covered;
            if (contrast(picture.pixelColor(x, y), panel) >= 3.0) ++standingOut;
        }
    return covered ? double(standingOut) / covered : 0.0;
}

const QColor lightPanel(0xef, 0xf0, 0xf1);
const QColor darkPanel(0x1d, 0x1d, 0x1d);

}  // namespace

// Idle, paused and not calibrated show the untinted figure: it must stand
// out on the panel, whatever its shade. With the shade known the whole
// figure contrasts; with it unknown, the dark outline carries the shape on a
// light panel and the light body on a dark one (each about half the figure).
TEST(StatusIconChoice, UntintedFigureStandsOutOnLightAndDarkPanels) {
    struct Case {
        const char* name;
        PanelShade shade;
        QColor panel;
        double atLeast;
    };
    const std::vector<Case> cases = {
        {"light scheme", PanelShade::light, lightPanel, 0.9},
        {"dark scheme", PanelShade::dark, darkPanel, 0.9},
        {"unknown shade, light panel", PanelShade::unknown, lightPanel, 0.35},
        {"unknown shade, dark panel", PanelShade::unknown, darkPanel, 0.35},
    };
    // One row per case, the three states side by side; the last row is the
    // figure as it was drawn before, in near-black, on a light and a dark panel.
    QImage sheet(3 * 160, 40 * int(cases.size() + 1), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    int row = 0;
    for (const Case& c : cases) {
        int column = 0;
        for (const Kind state : {Kind::idle, Kind::paused, Kind::uncalibrated}) {
            const QImage icon = StatusIconChoice::choose(state, std::nullopt, false).render(c.shade, 2.0);
            EXPECT_GE(standingOutShare(icon, c.panel), c.atLeast) << c.name << ", state " << int(state);
            painter.fillRect(QRect(column * 160, row * 40, 160, 40), c.panel);
            painter.drawImage(QRectF(column * 160 + 60, row * 40 + 2, icon.width(), icon.height()), icon);
            ++column;
        }
        ++row;
    }
    const QImage before = StatusIconImages::figure(QColor(0x1f, 0x1f, 0x1f));
    for (int column = 0; column < 2; ++column) {
        painter.fillRect(QRect(column * 160, row * 40, 160, 40), column == 0 ? lightPanel : darkPanel);
        painter.drawImage(QRectF(column * 160 + 60, row * 40 + 2, before.width(), before.height()), before);
    }
    painter.end();
    if (const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR"); !dir.isEmpty())
        sheet.save(QDir(dir).filePath("tray-figure-on-panels.png"));

    // The measure tells the fault: the figure in the palette's near-black
    // text colour all but vanishes on a dark panel.
    EXPECT_LT(standingOutShare(StatusIconImages::figure(QColor(0x1f, 0x1f, 0x1f)), darkPanel), 0.05);
}

TEST(StatusIconChoice, PanelShadeFromTheSchemeElseADarkPalette) {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xf0, 0xf1));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
    EXPECT_EQ(panelShadeFor(ColorScheme::dark, light), PanelShade::dark);
    EXPECT_EQ(panelShadeFor(ColorScheme::light, dark), PanelShade::light);
    EXPECT_EQ(panelShadeFor(ColorScheme::noPreference, dark), PanelShade::dark);
    // A light palette is Qt's own default as well: it says nothing of the panel.
    EXPECT_EQ(panelShadeFor(ColorScheme::noPreference, light), PanelShade::unknown);
}
