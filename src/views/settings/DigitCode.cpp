/*
 * Implements the code entry's text rules by walking UTF-16 strings one code point at a time.
 * forEachCodePoint joins surrogate pairs and stops early once the visitor returns false.
 * filterCode and digitSlots use that early stop to halt at six digits.
 */
#include "views/settings/DigitCode.h"

#include <QChar>

#include <algorithm>

namespace alignetta::settings::digitcode {

namespace {

template <typename Visit>
void forEachCodePoint(const QString& text, Visit visit) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // A high surrogate followed by a low one is one code point. For example, U+1D7CE arrives
        // as two QChars and is visited once.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate()) {
            codePoint = 0xFFFD;  // a lone half is no number
        }
        if (!visit(codePoint)) return;
    }
}

QString fromCodePoint(char32_t codePoint) { return QString::fromUcs4(&codePoint, 1); }

}  // namespace

QString digitsOnly(const QString& text) {
    QString digits;
    forEachCodePoint(text, [&](char32_t codePoint) {
        if (QChar::isNumber(codePoint)) digits += fromCodePoint(codePoint);
        return true;
    });
    return digits;
}

int codePointCount(const QString& text) {
    int count = 0;
    forEachCodePoint(text, [&](char32_t) {
        ++count;
        return true;
    });
    return count;
}

QString filterCode(const QString& text) {
    QString code;
    int count = 0;
    forEachCodePoint(digitsOnly(text), [&](char32_t codePoint) {
        code += fromCodePoint(codePoint);
        // Counts after appending, so the sixth digit is kept and then the walk stops. Shorter
        // input keeps all its digits.
        return ++count < kLength;
    });
    return code;
}

QStringList digitSlots(const QString& code) {
    QStringList shown;
    forEachCodePoint(digitsOnly(code), [&](char32_t codePoint) {
        shown << fromCodePoint(codePoint);
        return shown.size() < kLength;
    });
    while (shown.size() < kLength) shown << QString();
    return shown;
}

// Capped at 5. With three digits the fourth box (index 3) is active; with six, the last box (index
// 5).
int activeBox(const QString& code) { return std::min(codePointCount(digitsOnly(code)), kLength - 1); }

QString asciiDecimalDigits(const QString& digits) {
    QString ascii;
    forEachCodePoint(digits, [&](char32_t codePoint) {
        // Only Nd code points with a digit value are mapped; for example, U+0663 becomes '3'.
        // Letter numbers and other numbers pass through unchanged.
        if (QChar::category(codePoint) == QChar::Number_DecimalDigit && QChar::digitValue(codePoint) >= 0)
            ascii += QChar(u'0' + QChar::digitValue(codePoint));
        else
            ascii += fromCodePoint(codePoint);
        return true;
    });
    return ascii;
}

}  // namespace alignetta::settings::digitcode
