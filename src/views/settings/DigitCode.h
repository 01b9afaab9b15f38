#pragma once

#include <QString>
#include <QStringList>

namespace alignetta::settings {

// The rules of the six-box code entry, apart from its widget.
//
// A "digit" is a code point of Unicode general category N (Nd decimal
// digits of any script, Nl letter numbers such as Roman numerals, No other
// numbers such as vulgar fractions and superscripts). We test the category,
// not the Numeric_Type property: Numeric_Type also covers ideographs such as
// 五 (category Lo), which nobody types as a digit of a mailed code. Counts are
// in code points, so a digit outside the Basic Multilingual Plane (a
// surrogate pair in UTF-16) counts once.
namespace digitcode {

inline constexpr int kLength = 6;

// The code points of `text` that are numbers, in order.
QString digitsOnly(const QString& text);
// The number of code points of `text`.
int codePointCount(const QString& text);
// What an edit of the hidden field leaves in the code: the first six digits
// of the new text.
QString filterCode(const QString& text);
// Six one-code-point strings; empty where no digit is typed yet.
QStringList digitSlots(const QString& code);
// The highlighted box: the first empty one, or the last one once six are in.
int activeBox(const QString& code);
// The code as it goes to the server: decimal digits (category Nd) of any
// script become their ASCII digit; anything else stays as typed. The boxes
// keep showing what was typed.
QString asciiDecimalDigits(const QString& digits);

}  // namespace digitcode
}  // namespace alignetta::settings
