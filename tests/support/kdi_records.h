#pragma once

#include <QByteArray>
#include <QList>

// Keypad settings files built by hand, byte for byte as the original program wrote them, for
// tests that must not use the file code they check.

// One 50-byte record: key length and key, zero fill (a five-character key keeps a blank at
// offset 6), value length, the value and blanks up to offset 48, a zero at 49.
inline QByteArray kdiRecord(const QByteArray &key, const QByteArray &value)
{
    QByteArray r(50, '\0');
    r[0] = char(key.size());
    r.replace(1, key.size(), key);
    if (key.size() == 5)
        r[6] = ' ';
    r[17] = char(value.size());
    for (int i = 18; i < 49; ++i)
        r[i] = ' ';
    r.replace(18, value.size(), value);
    return r;
}

inline const QList<QByteArray> &kdiKeys()
{
    static const QList<QByteArray> kKeys = {
        "CB01: ", "CB02: ", "CB03: ", "CB04: ", "CoB1: ", "CoB4:", "CoB5:", "CoB2:", "CoB6:", "CoB3:", "CoB7:",
        "CoB8:", "RB01: ", "ED01:", "ED02:", "ED03:", "ED04:", "ED05:", "ED06:", "ED07:", "ED08:", "ED09:",
        "ED10:", "ED11:", "ED12:", "ED13:", "ED14:", "ED15:", "ED16:", "ED17:", "ED18:", "ED19:", "ED20:"};
    return kKeys;
}

// The 33 records with these values (missing ones empty), under the original keys or others.
inline QByteArray kdiFile(const QList<QByteArray> &values, const QList<QByteArray> &keys = {})
{
    QByteArray bytes;
    for (int i = 0; i < 33; ++i)
        bytes += kdiRecord(keys.isEmpty() ? kdiKeys()[i] : keys[i], values.value(i));
    return bytes;
}

// The values of New: CB01–CB04, CoB1, CoB4, CoB5, CoB2, CoB6, CoB3, CoB7, CoB8, RB01.
inline const QList<QByteArray> &kdiNewValues()
{
    static const QList<QByteArray> kValues = {"0", "0", "1", "1", "5", "0", "5", "5", "0", "5", "0", "1", "0"};
    return kValues;
}
