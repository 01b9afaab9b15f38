/*
 * Checks the small kit controls: built-in symbols, plate looks and label layout, capsule tab
 * geometry and clicks, and the signal rules that separate a user's choice from a programmatic one
 * in the segmented control and the toggle switch. The static geometry and look helpers are called
 * directly. The signal rules are driven by synthetic mouse clicks sent straight to the widget. A
 * last test renders every control on the dark page colour and samples the selected tab and the
 * switch that is on.
 */
#include "views/kit/CapsuleTabBar.h"
#include "views/kit/PlateButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/Symbols.h"
#include "views/kit/Theme.h"
#include "views/kit/ToggleSwitch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace alignetta::kit {
namespace {

// Sends the press and then the release straight to the widget with sendEvent, so the click is
// handled synchronously without the event loop; the release carries no held buttons.
void clickAt(QWidget& widget, QPointF point) {
    QMouseEvent press(QEvent::MouseButtonPress, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, widget.mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

TEST(KitSymbols, DetailWindowSymbolsAreBuiltIn) {
    for (const Symbol symbol : {Symbol::chevronLeft, Symbol::chevronRight, Symbol::figureSeatedSide,
                                Symbol::clockArrowCirclepath, Symbol::gearshape, Symbol::power, Symbol::chartBarXaxis,
                                Symbol::personCropCircleBadgePlus, Symbol::settingsLogo}) {
        SCOPED_TRACE(static_cast<int>(symbol));
        // Each listed symbol must have its SVG source built in.
        EXPECT_FALSE(symbolSvg(symbol).isEmpty());
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paintSymbol(painter, symbol, QRectF(0, 0, 40, 40), Qt::white);
        }
        int painted = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) painted += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        // More than 40 pixels above half opacity shows that the symbol drew visible shapes.
        EXPECT_GT(painted, 40);
    }
}

TEST(PlateStyle, LooksByState) {
    struct Case {
        PlateStyle style;
        bool pressed;
        bool enabled;
        QColor fill;
        QColor stroke;
        qreal scale;
    } cases[] = {
        {PlateStyle::start(), false, true, withOpacity(colors::systemGreen, 0.92), white(0.24), 1},
        {PlateStyle::start(), true, true, withOpacity(colors::systemGreen, 0.7), white(0.16), 0.99},
        {PlateStyle::filled(colors::systemRed, 0.7, 0.92), true, true, withOpacity(colors::systemRed, 0.7), white(0.16),
         0.99},
        {PlateStyle::filled(colors::accent), true, false, withOpacity(colors::accent, 0.35), white(0.10), 1},
        {PlateStyle::translucent(), false, true, white(0.18), white(0.16), 1},
        {PlateStyle::translucent(), true, true, white(0.24), white(0.16), 0.99},
        {PlateStyle::translucent(), true, false, white(0.12), white(0.10), 1},  // disabled: no shrink
    };
    for (const Case& c : cases) {
        // Pressed, enabled plates shrink to 0.99 and change their fill opacity; a disabled plate
        // uses lower opacities and never shrinks, even when pressed.
        const PlateLook look = c.style.look(c.pressed, c.enabled);
        EXPECT_EQ(look.fill, c.fill);
        EXPECT_EQ(look.stroke, c.stroke);
        EXPECT_DOUBLE_EQ(look.scale, c.scale);
    }
}

TEST(PlateButton, LabelIsCentredWithTheSymbolLeading) {
    const PlateLabelLayout layout = PlateLabelLayout::compute(QRectF(0, 0, 200, 27), 40, true);
    // The symbol is 16 wide with a gap of 7 before the title, and the symbol-and-title group is
    // centred on 100, half of the 200-wide rect.
    EXPECT_DOUBLE_EQ(layout.symbol.width(), 16);
    EXPECT_DOUBLE_EQ(layout.title.left() - layout.symbol.right(), 7);
    EXPECT_DOUBLE_EQ((layout.symbol.left() + layout.title.right()) / 2, 100);
    EXPECT_DOUBLE_EQ(layout.title.center().y(), 13.0);  // lifted by half a point

    PlateButton button(QStringLiteral("Start"), Symbol::checkmark, PlateStyle::start());
    EXPECT_EQ(button.sizeHint().height(), 27);
    // The width must exceed 2 × 9 + 16 + 7 = 41.
    EXPECT_GT(button.sizeHint().width(), 2 * 9 + 16 + 7);
}

TEST(CapsuleTabBar, TabsPadTheirTitlesAndClicksAlwaysReport) {
    const auto rects = CapsuleTabBar::tabRects({"Day", "Week"});
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].left(), 0);
    // The first tab starts at 0, the tabs sit 8 apart, and each tab is padded wider than 32.
    EXPECT_EQ(rects[1].left() - rects[0].right(), 8);
    EXPECT_GT(rects[0].width(), 32);

    // The selected tab has white text on the accent colour at 0.9 opacity; an unselected tab is
    // filled with white at 0.06.
    EXPECT_EQ(CapsuleTabBar::look(true).text, QColor(Qt::white));
    EXPECT_EQ(CapsuleTabBar::look(true).fill, withOpacity(colors::accent, 0.9));
    EXPECT_EQ(CapsuleTabBar::look(false).fill, white(0.06));

    CapsuleTabBar bar({"Day", "Week", "Month"});
    // Sized to its hint so the rects computed above match the widget.
    bar.resize(bar.sizeHint());
    std::vector<int> clicks;
    QObject::connect(&bar, &CapsuleTabBar::tabClicked, [&](int index) { clicks.push_back(index); });
    clickAt(bar, rects[0].center());  // the selected tab reports too
    clickAt(bar, rects[1].center());
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    EXPECT_EQ(bar.currentIndex(), 0);  // the owner decides
}

TEST(SegmentedControl, UserChoicesSignalProgrammaticOnesDoNot) {
    SegmentedControl control({"Low", "Standard", "High"});
    control.resize(300, 24);
    std::vector<int> activated;
    std::vector<int> changed;
    QObject::connect(&control, &SegmentedControl::activated, [&](int i) { activated.push_back(i); });
    QObject::connect(&control, &SegmentedControl::currentIndexChanged, [&](int i) { changed.push_back(i); });
    // The programmatic choice adds nothing to either list.
    control.setCurrentIndex(1);
    EXPECT_TRUE(activated.empty());
    clickAt(control, QPointF(150, 12));  // the chosen one again
    clickAt(control, QPointF(250, 12));
    // activated reports both clicks, including the one on the segment already chosen, while
    // currentIndexChanged reports only the move to 2.
    EXPECT_EQ(activated, (std::vector<int>{1, 2}));
    EXPECT_EQ(changed, (std::vector<int>{2}));
    EXPECT_EQ(control.currentIndex(), 2);
}

TEST(ToggleSwitch, ClickedOnlyForTheUsersChange) {
    ToggleSwitch toggle(QStringLiteral("Launch at Login"));
    int clicked = 0;
    int toggled = 0;
    QObject::connect(&toggle, &ToggleSwitch::clicked, [&] { ++clicked; });
    QObject::connect(&toggle, &ToggleSwitch::toggled, [&] { ++toggled; });
    // setChecked emits toggled but not clicked.
    toggle.setChecked(true);
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(toggled, 1);
    EXPECT_DOUBLE_EQ(toggle.knobPosition(), 1);  // hidden: no slide
    // click() counts as the user's change: it flips the state and emits clicked.
    toggle.click();
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(toggle.isChecked());

    const QRectF track = ToggleSwitch::trackRect(QSizeF(200, 20));
    // The track is 34 × 20 at the right edge: 200 − 34 = 166.
    EXPECT_EQ(track, QRectF(166, 0, 34, 20));
    // The knob is inset 2 from the track's ends: its left edge is at 168 when off and its right
    // edge at 198 when on.
    EXPECT_EQ(ToggleSwitch::knobRect(track, 0).left(), 168);
    EXPECT_EQ(ToggleSwitch::knobRect(track, 1).right(), 198);
}

}  // namespace
}  // namespace alignetta::kit

namespace alignetta::kit {
namespace {

// A row of every control on the dark page colour; set ALIGNETTA_RENDER_DIR
// to keep the picture.
TEST(KitControls, RenderOnThePage) {
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, QColor(30, 34, 40));
    page.setPalette(palette);
    page.resize(520, 150);
    // Parented to page, so the page deletes every control when it is destroyed.
    auto* start = new PlateButton(QStringLiteral("Start"), Symbol::checkmark, PlateStyle::start(), &page);
    start->setGeometry(10, 10, 240, 27);
    auto* pause = new PlateButton(QStringLiteral("Recalibrate"), std::nullopt, PlateStyle::translucent(), &page);
    pause->setGeometry(260, 10, 240, 27);
    auto* tabs = new CapsuleTabBar({"Day", "Week", "Month", "Year"}, &page);
    tabs->setGeometry(10, 50, 400, tabs->sizeHint().height());
    // Index 2 selects Month, whose tab is sampled below.
    tabs->setCurrentIndex(2);
    auto* segments = new SegmentedControl({"Low", "Standard (Recommended)", "High"}, &page);
    segments->setGeometry(10, 90, 330, 24);
    segments->setCurrentIndex(1);
    auto* on = new ToggleSwitch(QStringLiteral("Launch at Login"), &page);
    on->setGeometry(10, 122, 200, 22);
    on->setChecked(true);
    auto* off = new ToggleSwitch(QString(), &page);
    off->setGeometry(360, 92, 34, 20);
    page.show();
    QApplication::processEvents();
    const QImage image = page.grab().toImage();
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    // The same variable as the other render tests; the picture is saved only when it is set.
    if (!dir.isEmpty()) image.save(dir + QStringLiteral("/kit-controls.png"));
    // The selected tab is accent-filled; the switch that is on shows the accent.
    const QRectF selected = CapsuleTabBar::tabRects({"Day", "Week", "Month", "Year"})[2];
    // Sampled 6 px in from the selected tab's left edge at mid-height, and mapped into page
    // coordinates because the image is a grab of the page.
    const QColor tabPixel = image.pixelColor(tabs->mapTo(&page, QPoint(int(selected.left()) + 6, int(selected.center().y()))));
    // A blue channel above 200 is how the test tells the accent fill from the dark page.
    EXPECT_GT(tabPixel.blue(), 200);
    const QRectF track = ToggleSwitch::trackRect(QSizeF(on->size()));
    // Sampled 5 px inside the left end of the on switch's track.
    const QColor trackPixel = image.pixelColor(on->mapTo(&page, QPoint(int(track.left()) + 5, int(track.center().y()))));
    EXPECT_GT(trackPixel.blue(), 200);
}

}  // namespace
}  // namespace alignetta::kit
