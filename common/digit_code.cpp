/*
 * Converts between dial characters and digit codes, where the digit 0 has code 10 because code 0
 * stands for "D".
 */
#include "digit_code.h"

QString ByteToDecimalText(int value)
{
    return QString::number(value);
}

QString DigitCodeToChar(int code)
{
    if (code == 0)
        return QStringLiteral("D");
    if (code >= 1 && code <= 9)
        return QString(QChar(u'0' + code));
    switch (code) {
    case 10: return QStringLiteral("0");
    case 11: return QStringLiteral("*");
    case 12: return QStringLiteral("#");
    case 13: return QStringLiteral("P");
    case 14: return QStringLiteral("R");
    // Decoded only: CharToDigitCode() returns -1 for "-".
    case 16: return QStringLiteral("-");
    default: return QString();
    }
}

int CharToDigitCode(QChar c, bool allowFlash)
{
    const char16_t u = c.unicode();
    if (u >= u'1' && u <= u'9')
        return u - u'0';
    switch (u) {
    case u'0': return 10;
    case u'*': return 11;
    case u'#': return 12;
    case u'P': return 13;
    case u'R': return 14;
    case u'D': return 0;
    // Does not survive a round trip, since code 14 reads back as "R".
    case u'F': return allowFlash ? 14 : -1;
    default: return -1;
    }
}
