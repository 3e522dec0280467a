#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <utility>

// Intel HEX files written by the tests themselves, byte by byte, so that a test of an upload
// does not lean on the loader it tests.
inline QByteArray hexRecord(quint16 offset, quint8 type, const QByteArray &data)
{
    QByteArray bytes;
    bytes += char(data.size());
    bytes += char(offset >> 8);
    bytes += char(offset & 0xFF);
    bytes += char(type);
    bytes += data;
    quint8 sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    bytes += char(quint8(-sum));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

// 16 data bytes a record, an extended linear address record wherever the upper 16 bits change,
// and the end-of-file record.
inline QByteArray hexFile(const QList<std::pair<quint32, QByteArray>> &chunks)
{
    QByteArray out;
    int upper = -1;
    for (const auto &[address, data] : chunks) {
        for (qsizetype i = 0; i < data.size(); i += 16) {
            const quint32 a = address + quint32(i);
            if (int(a >> 16) != upper) {
                upper = int(a >> 16);
                out += hexRecord(0, 4, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
            }
            out += hexRecord(quint16(a & 0xFFFF), 0, data.mid(i, 16));
        }
    }
    return out + ":00000001FF\r\n";
}

inline QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(g.bounded(256));
    return b;
}
