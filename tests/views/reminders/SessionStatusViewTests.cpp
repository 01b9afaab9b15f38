// The session notices' pill and card, laid out and rendered offscreen.
#include "support/FakeScreens.h"
#include "views/kit/OverlayWindow.h"
#include "views/reminders/DismissButton.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/NotchSessionStatusView.h"
#include "views/reminders/SessionPausedToastView.h"
#include "views/reminders/SessionStatusPanels.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>

namespace alignetta {
namespace {

// Where renders go for a person to look at; unset in CI.
void saveRender(const QImage& image, const char* name) {
    // qgetenv gives an empty array when the variable is unset, so nothing is written then.
    // Otherwise the bytes are read in the local 8-bit encoding and the file name is joined onto
    // that folder.
    const QByteArray folder = qgetenv("ALIGNETTA_RENDER_DIR");
    if (!folder.isEmpty()) image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name)));
}

// findChildren searches recursively, and the first label whose text matches exactly wins. A
// missing text gives nullptr, which callers check with ASSERT_TRUE before using the label.
QLabel* labelWithText(QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// Converting to ARGB32 gives the qAlpha/qRed checks below one pixel format to read, whatever the
// grabbed pixmap used.
QImage grabImage(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Counts opaque, near-white pixels: alpha above 200 and every channel above 150. The area is
// rounded outward to whole pixels and clipped to the image, so an area off the image counts 0. For
// example, QRectF(0.5, 0.5, 2, 2) becomes the 3×3 block from (0,0), and both loops include their
// last row and column.
int lightPixels(const QImage& image, const QRectF& area) {
    int n = 0;
    const QRect rect = area.toAlignedRect().intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += (qAlpha(p) > 200 && qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150) ? 1 : 0;
        }
    return n;
}

// The pill is always 317 wide and 67 plus the band tall. In the cases, cutouts 0 and 100 both give
// a 24 band, while 136 gives 29.92 and 200 gives 34.
TEST(NotchSessionStatusLayout, BandAndStartingWidthFollowTheCutout) {
    struct Case {
        double cutout;
        double band;
        double startScale;
    };
    for (const Case& c : {Case{0, 24, 0}, Case{100, 24, 100 / 317.0}, Case{136, 29.92, 136 / 317.0},
                          Case{200, 34, 200 / 317.0}}) {
        const NotchSessionStatusLayout layout(c.cutout);
        EXPECT_NEAR(layout.bandHeight, c.band, 1e-9) << c.cutout;
        EXPECT_NEAR(layout.pill.height(), 67 + c.band, 1e-9) << c.cutout;
        EXPECT_EQ(layout.pill.width(), 317) << c.cutout;
        // With a last argument of 0, the starting scale is the cutout over the pill width. For 136
        // that is 136 / 317 ≈ 0.429, and a cutout of 0 starts at scale 0.
        EXPECT_DOUBLE_EQ(NotchPillGeometry::horizontalScale(c.cutout, 317, 0), c.startScale) << c.cutout;
        // Text and icon stay inside the body, the icon 18 + 4 from the right.
        EXPECT_TRUE(layout.body.contains(layout.icon)) << c.cutout;
        // The icon ends 22 from the pill's right edge, at 295. The text column stops 14 before the
        // icon starts.
        EXPECT_DOUBLE_EQ(layout.icon.right(), 317 - 22) << c.cutout;
        EXPECT_DOUBLE_EQ(layout.textColumn.right(), layout.icon.left() - 14) << c.cutout;
    }
}

// The match ignores case, and only the resumed title gets the checkmark. Any other title, the
// empty one included, gets the pause symbol.
TEST(NotchSessionStatusLayout, IconFollowsTheTitle) {
    EXPECT_EQ(sessionStatusSymbol("Session resumed"), kit::Symbol::checkmark);
    EXPECT_EQ(sessionStatusSymbol("SESSION RESUMED"), kit::Symbol::checkmark);
    EXPECT_EQ(sessionStatusSymbol("Session paused"), kit::Symbol::pause);
    EXPECT_EQ(sessionStatusSymbol(""), kit::Symbol::pause);
}

// The test and the view share the state object, so the test's later setPresentationProgress(1)
// opens this same view.
TEST(NotchSessionStatusView, OpensFromTheNotchAndATapDismissesIt) {
    auto state = std::make_shared<SessionStatusNotchState>();
    int dismissed = 0;
    NotchSessionStatusView view(state, "Session paused", "Monitoring paused while your computer was asleep.", 180,
                                [&] { ++dismissed; });
    // pillRect is the full open frame in view coordinates. visiblePillRect is the part drawn at
    // the current progress.
    const QRectF pill = view.pillRect();
    // Collapsed the pill is exactly as wide as the cutout.
    EXPECT_DOUBLE_EQ(view.visiblePillRect().width(), 180);
    const QImage collapsed = grabImage(view);
    // A point 10 in from the full pill's left edge must be fully transparent while the pill is
    // collapsed to the cutout width.
    EXPECT_EQ(qAlpha(collapsed.pixel(int(pill.left()) + 10, int(pill.center().y()))), 0);

    // Progress 1 is fully open: the visible rect then equals the whole pill.
    state->setPresentationProgress(1);
    EXPECT_EQ(view.visiblePillRect(), pill);
    const QImage open = grabImage(view);
    saveRender(open, "notice-pill-paused.png");
    // Black body, light title text and a lighter icon circle.
    const QRgb body = open.pixel(int(pill.left()) + 6, int(pill.bottom()) - 30);
    EXPECT_LT(qRed(body), 20);
    EXPECT_EQ(qAlpha(body), 255);
    const QRectF title = view.layout().textColumn.translated(pill.topLeft());
    // Only the upper half of the text column is scanned, where the title line sits. It needs more
    // than 30 light pixels.
    EXPECT_GT(lightPixels(open, QRectF(title.left(), title.top(), title.width(), title.height() / 2)), 30);
    const QRectF icon = view.layout().icon.translated(pill.topLeft());
    EXPECT_GT(lightPixels(open, icon), 10);

    // sendEvent delivers at once, so the press and release at the pill centre have run the dismiss
    // callback before the count is checked.
    const QPoint centre = pill.center().toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, centre, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, centre, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_EQ(dismissed, 1);

    // A second view starts already open, with a cutout of 0 and no dismiss callback. It is only
    // rendered, so it shows that this pairing can be built and painted.
    auto resumedState = std::make_shared<SessionStatusNotchState>();
    resumedState->setPresentationProgress(1);
    NotchSessionStatusView resumed(resumedState, "Session resumed", "Monitoring resumed after your computer woke.", 0,
                                   nullptr);
    saveRender(grabImage(resumed), "notice-pill-resumed.png");
}

// The card's two lines of detail stay inside the card.
TEST(SessionStatusCard, TwoLineDetailStaysInsideTheCard) {
    // Each detail is long enough to wrap, and each card is checked on its own.
    for (const char* detail : {"We paused because your shoulders are not clearly in view.",
                               "We paused because the camera could not see you clearly.",
                               "Monitoring paused while your computer was asleep."}) {
        // Empty colour strings with the pebble palette and an empty dismiss callback.
        SessionPausedToastView card(ReminderColorPalette::pebble, "", "", "Session paused", detail, [] {});
        // adjustSize lets the wrapped label grow the card before its size and the label's frame
        // are read.
        card.adjustSize();
        const QImage image = grabImage(card);
        QLabel* label = labelWithText(card, QString::fromLatin1(detail));
        ASSERT_TRUE(label) << detail;
        // The label's frame is mapped into card coordinates so it can be compared with cardRect.
        const QRectF labelFrame(label->mapTo(&card, QPoint(0, 0)), label->size());
        EXPECT_EQ(card.cardRect().width(), 288) << detail;
        EXPECT_GE(card.cardRect().height(), 118) << detail;
        // The text's last line ends inside the card, clear of its rounded rim.
        const int lines = label->heightForWidth(label->width()) / label->fontMetrics().lineSpacing();
        const double textBottom = labelFrame.top() + label->heightForWidth(label->width());
        // The text must end at least 6 above the card's bottom edge.
        EXPECT_LE(textBottom, card.cardRect().bottom() - 6) << detail << " lines " << lines;
        if (QString::fromLatin1(detail).startsWith("We paused because your"))
            saveRender(image, "notice-card-two-lines.png");
    }
    // A line that fits keeps the card at its 118.
    SessionPausedToastView shortCard(ReminderColorPalette::sky, "", "", "Session paused", "Back soon.", {});
    EXPECT_EQ(shortCard.cardRect().size(), QSizeF(288, 118));
    saveRender(grabImage(shortCard), "notice-card-one-line.png");
}

// A card given two colour strings and a counting callback gets a dismiss button. A card with a
// null callback gets none.
TEST(SessionPausedToast, CardWithAndWithoutDismiss) {
    int dismissed = 0;
    SessionPausedToastView withDismiss(ReminderColorPalette::pebble, "#FF9D70", "#DB6F8E", "Session paused",
                                       "Monitoring paused while your computer was asleep.", [&] { ++dismissed; });
    withDismiss.adjustSize();
    saveRender(withDismiss.grab().toImage(), "toast-paused.png");
    // Its two lines of detail make the card a little taller than 118.
    EXPECT_EQ(withDismiss.cardRect().width(), 288);
    EXPECT_GT(withDismiss.cardRect().height(), 118);
    auto* button = withDismiss.findChild<DismissButton*>();
    ASSERT_TRUE(button);
    // Each click runs the callback, so two clicks count 2.
    button->click();
    button->click();
    EXPECT_EQ(dismissed, 2);

    // With a null callback, findChild finds no DismissButton at all.
    SessionPausedToastView plain(ReminderColorPalette::custom, "#112233", "#445566", "Session resumed",
                                 "Monitoring resumed after your computer woke.", nullptr);
    EXPECT_FALSE(plain.findChild<DismissButton*>());
    QLabel* title = labelWithText(plain, "Session resumed");
    ASSERT_TRUE(title);
    // isVisibleTo checks visibility relative to the card, which works although the card is never
    // shown.
    EXPECT_TRUE(title->isVisibleTo(&plain));
}

// grab() forces a layout pass before the label's size is read. The label must wrap and be at least
// as tall as its text needs at its width.
TEST(SessionPausedToast, LongDetailWrapsWithoutBeingCut) {
    const QString detail = QStringLiteral(
        "We paused because the camera could not see you clearly, and this sentence goes on long enough to wrap.");
    SessionPausedToastView view(ReminderColorPalette::sky, "", "", "Session paused", detail, nullptr);
    view.adjustSize();
    view.grab();
    QLabel* label = labelWithText(view, detail);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

// The main screen is 1440×900 with no cutout areas: both optional rects are empty.
TEST(SessionStatusPanels, PlacedWhereTheLayoutsSay) {
    test::FakeScreens screens;
    screens.main = ScreenInfo{"plain", 2, QRectF(0, 0, 1440, 900), std::nullopt, std::nullopt};
    // Panels live as children of their windows.
    auto* card = new MonitoringSuspendedOverlayWindow(ReminderColorPalette::sky, "", "", "Session paused", "text", {},
                                                      screens);
    EXPECT_EQ(card->cardFrame(), PopupPanelLayout::popupFrame(screens));  // "text" fits in one line
    EXPECT_FALSE(card->isNotch());
    // Dragging the card's background moves its window; the drag is no click.
    QWidget* content = card->window()->content();
    // The card centre is turned into window-local coordinates by taking off the window's position.
    const QPoint start = card->cardFrame().center().toPoint() - card->window()->pos();
    const QPoint windowStart = card->window()->pos();
    // Events go to the window's content with a local position, and the global position is rebuilt
    // from the window's position at send time. A move made by the drag then shows up in later
    // events' global points.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, card->window()->pos() + at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // A move with the left button held, 40 right and 30 down.
    send(QEvent::MouseMove, start + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    // The window moved by exactly the drag offset. Nothing is checked about a dismissal, since no
    // callback was given.
    EXPECT_EQ(card->window()->pos(), windowStart + QPoint(40, 30));
    // The original position is put back before the pill part of the test.
    card->window()->move(windowStart);

    // A notched 1512×982 screen. The left top area ends at 657 and the right one starts at 855,
    // leaving a 198-wide gap between them.
    const ScreenInfo notched{"builtin", 1, QRectF(0, 0, 1512, 982), QRectF(0, 0, 657, 32), QRectF(855, 0, 657, 32)};
    auto* pill = new NotchSessionStatusOverlayWindow(notched, "Session resumed", "text", {});
    // QPointer becomes null if the window is destroyed, rather than dangling.
    QPointer<kit::OverlayWindow> window = pill->window();
    // The window sits on whole pixels: within half a pixel of the layout.
    const QRectF frame = pill->view()->pillRect().translated(window->pos());
    const QRectF expected = NotchReminderScreenLayout::overlayFrame(notched);
    EXPECT_NEAR(frame.x(), expected.x(), 0.5);
    // Only x may be off, by up to half a pixel, because the window position is a whole number. Y
    // and size must match exactly.
    EXPECT_EQ(frame.y(), expected.y());
    EXPECT_EQ(frame.size(), expected.size());
    // Deleting each window also deletes the panel that lives as its child.
    delete pill->window();
    delete card->window();
}

}  // namespace
}  // namespace alignetta
