/*
 * Checks the digit-code helpers and the DigitCodeInput widget, which shows a six-digit code as a
 * row of boxes over a hidden line edit. The pure functions are tested through tables. filterCode
 * keeps up to six numeric characters, digitSlots and activeBox map a code to box texts and the
 * highlighted box, and asciiDecimalDigits turns decimal digits of any script into ASCII. The
 * widget tests drive the hidden field with synthetic key events and check that codeEdited reports
 * the filtered code. They also check that a click between boxes focuses the field, and they sample
 * a rendered image pixel by pixel.
 */
#include "views/settings/DigitCode.h"
#include "views/settings/DigitCodeInput.h"

#include "views/kit/Theme.h"

#include "RenderToPng.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QApplication>
#include <QKeyEvent>

using namespace alignetta::settings;
namespace digitcode = alignetta::settings::digitcode;

namespace {

// A key press carrying `text`, as typing or an input method's commit (a paste
// of several characters at once) delivers it.
void typeText(QWidget* field, const QString& text, Qt::Key key = Qt::Key_unknown) {
    // The event carries both a key code and text, and the line edit inserts the text. A
    // multi-character string therefore arrives as one edit, while Key_Backspace with empty text
    // deletes instead.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
}

// Arabic-Indic digits one to six, and the mathematical double-struck digits
// one to three, which lie outside the Basic Multilingual Plane.
const QString arabicIndic = QString::fromUtf8("\u0661\u0662\u0663\u0664\u0665\u0666");
// fromUcs4 is needed because each of these characters takes two UTF-16 units in a QString, so the
// string has length six while it shows three digits.
const QString doubleStruck123 = QString::fromUcs4(U"\U0001D7D9\U0001D7DA\U0001D7DB");

TEST(DigitCodeTests, FilteringKeepsTheFirstSixNumbersOfWhateverIsTypedOrPasted) {
    struct Case {
        const char* name;
        QString typed;
        QString code;
    };
    // The mail sentence traces the rule: letters, spaces and punctuation go, 123456 stays, and 7 8
    // 9 are dropped. A fraction and a Roman numeral count as numbers, but the ideograph numeral
    // does not. A surrogate pair counts as one digit, so three double-struck digits plus 4567 keep
    // only 456, while an unpaired high surrogate is removed.
    const std::vector<Case> cases = {
        {"letters dropped", "12a3", "123"},
        {"pasted with spaces and dash", "12 34-56", "123456"},
        {"a mail sentence", "Your code is 1 2 3, then 4 5 6 7 8 9.", "123456"},
        {"seventh digit dropped", "1234567", "123456"},
        {"other scripts kept as typed", arabicIndic, arabicIndic},
        {"fractions and roman numerals count", QString::fromUtf8("\u00BD\u2163x1"), QString::fromUtf8("\u00BD\u21631")},
        {"ideograph numerals are letters", QString::fromUtf8("\u4E941"), "1"},
        {"surrogate pairs count once", doubleStruck123 + "4567", doubleStruck123 + "456"},
        {"lone surrogate dropped", QString(QChar(0xD835)) + "12", "12"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(digitcode::filterCode(c.typed), c.code) << c.name;
}

TEST(DigitCodeTests, SlotsAndTheActiveBoxFollowTheNumberOfDigits) {
    struct Case {
        QString code;
        QStringList shown;
        int active;
    };
    // activeBox is the index of the first empty box, held at 5 once all six are filled, so a full
    // code keeps the last box highlighted. For the double-struck code it is 3, because slots count
    // characters and not the six UTF-16 units.
    const std::vector<Case> cases = {
        {"", {"", "", "", "", "", ""}, 0},
        {"123", {"1", "2", "3", "", "", ""}, 3},
        {"12345", {"1", "2", "3", "4", "5", ""}, 5},
        {"123456", {"1", "2", "3", "4", "5", "6"}, 5},
        {doubleStruck123,
         {QString::fromUcs4(U"\U0001D7D9"), QString::fromUcs4(U"\U0001D7DA"), QString::fromUcs4(U"\U0001D7DB"), "", "", ""},
         3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digitcode::digitSlots(c.code), c.shown) << c.code.toStdString();
        EXPECT_EQ(digitcode::activeBox(c.code), c.active) << c.code.toStdString();
    }
}

TEST(DigitCodeTests, DecimalDigitsOfAnyScriptGoOutAsAscii) {
    // Non-ASCII decimal digits map to their ASCII values, surrogate-pair digits included, and
    // characters that are numeric but not decimal pass through unchanged.
    EXPECT_EQ(digitcode::asciiDecimalDigits(arabicIndic), "123456");
    EXPECT_EQ(digitcode::asciiDecimalDigits(QString::fromUtf8("\u0967\u0968\u0969")), "123");  // Devanagari
    EXPECT_EQ(digitcode::asciiDecimalDigits(doubleStruck123), "123");
    // The leading zero survives because the result stays a string.
    EXPECT_EQ(digitcode::asciiDecimalDigits("090807"), "090807");
    // Not decimal digits: sent as typed, and the server refuses them.
    EXPECT_EQ(digitcode::asciiDecimalDigits(QString::fromUtf8("\u00BD\u00B2")), QString::fromUtf8("\u00BD\u00B2"));
}

// The hidden field is a real QLineEdit, so edits go through its own insertion and selection before
// the widget filters them and writes the filtered text back into the field.
TEST(DigitCodeInputTests, EditsOfTheHiddenFieldReachTheCodeFiltered) {
    DigitCodeInput input;
    input.resize(input.sizeHint());
    std::vector<QString> reported;
    QObject::connect(&input, &DigitCodeInput::codeEdited, [&](const QString& code) { reported.push_back(code); });

    for (const QString key : {"1", "2", "a", "3"}) typeText(input.field(), key);
    EXPECT_EQ(input.code(), "123");
    EXPECT_EQ(input.field()->text(), "123");
    EXPECT_EQ(digitcode::activeBox(input.code()), 3);

    // Selecting everything makes the pasted text replace 123 rather than append to it.
    input.field()->selectAll();
    typeText(input.field(), "12 34-56");
    EXPECT_EQ(input.code(), "123456");
    // A seventh digit is filtered away, leaving the code at six.
    typeText(input.field(), "7");
    EXPECT_EQ(input.code(), "123456");
    // Backspace with empty text removes the last digit, and codeEdited reports the shortened code.
    typeText(input.field(), QString(), Qt::Key_Backspace);
    EXPECT_EQ(input.code(), "12345");
    EXPECT_EQ(reported.back(), "12345");
}

TEST(DigitCodeInputTests, AClickAnywhereOnTheRowFocusesTheField) {
    QWidget window;
    auto* input = new DigitCodeInput(&window);
    input->setGeometry(0, 0, 280, 46);
    window.resize(300, 60);
    // Focus is only granted inside a shown, activated window, and it may arrive after queued
    // events run, hence the polling wait below.
    window.show();
    window.activateWindow();
    EXPECT_FALSE(input->field()->hasFocus());
    // The gap between the second and the third box.
    const QPointF gap((input->boxRect(1).right() + input->boxRect(2).left()) / 2, 23);
    QMouseEvent press(QEvent::MouseButtonPress, gap, input->mapToGlobal(gap), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(input, &press);
    EXPECT_TRUE(alignetta::test::processEventsUntil([&] { return input->field()->hasFocus(); }));
}

TEST(DigitCodeInputTests, RendersSixBoxesWithTheActiveOneInTheAccentColour) {
    DigitCodeInput input;
    input.setCode(QString::fromUtf8("\u0661\u0662"));
    input.resize(280, 46);
    // Coordinates read from this image are widget coordinates times two, so the image is sampled
    // at double scale.
    const QImage image = alignetta::test::renderToPng(input, QStringLiteral("digit-code-input.png"));

    auto isAccent = [](QRgb pixel) {
        // A colour range rather than an exact value: blue high, red low, green in between.
        return qBlue(pixel) > 150 && qRed(pixel) < 90 && qGreen(pixel) > 70 && qGreen(pixel) < 160;
    };
    // The left rim of each box, halfway down: accent only on the third.
    for (int box = 0; box < 6; ++box) {
        const QRectF frame = input.boxRect(box);
        // x is one image pixel inside the doubled left edge and y is the doubled vertical centre.
        // With two Arabic-Indic digits entered, activeBox is 2, so only the third box's rim
        // matches.
        const QPoint rim(static_cast<int>(frame.left() * 2 + 1), static_cast<int>(frame.center().y() * 2));
        EXPECT_EQ(isAccent(image.pixel(rim)), box == 2) << box;
    }
    // The typed digits are drawn in white inside the first two boxes only.
    auto whitePixels = [&](int box) {
        const QRectF frame = input.boxRect(box);
        int count = 0;
        // An 8-pixel margin inside each doubled frame skips the border. Red and green both above
        // 200 then count near-white glyph pixels.
        for (int y = static_cast<int>(frame.top() * 2) + 8; y < static_cast<int>(frame.bottom() * 2) - 8; ++y)
            for (int x = static_cast<int>(frame.left() * 2) + 8; x < static_cast<int>(frame.right() * 2) - 8; ++x)
                count += qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 ? 1 : 0;
        return count;
    };
    EXPECT_GT(whitePixels(0), 10);
    EXPECT_GT(whitePixels(1), 10);
    // The third box holds no digit, so no white pixel is expected at all.
    EXPECT_EQ(whitePixels(2), 0);
}

}  // namespace
