/*
 * Builds the request bytes for the intercom and turns its status reply into texts and flags. The
 * request builders keep no state and return raw bytes for the caller to send. clockCommand takes
 * its moment from clockTimeSent and packs the fields with packedBcd; bcdDigits undoes that packing
 * when DecodeStatusReply reads the clock back. The decoder walks tag and value bytes in the order
 * they arrive, and its clock text depends on that order.
 */
#include "protocol.h"

namespace Protocol {

QByteArray statusRequest(bool chipSet) { return chipSet ? QByteArray("v") : QByteArray("V"); }
QByteArray readParameters() { return QByteArrayLiteral("RP"); }
QByteArray readNumber(int record) { return QByteArray("RT") + char(record); }
QByteArray writeParameters() { return QByteArrayLiteral("WP"); }
QByteArray writeNumber(int record) { return QByteArray("WT") + char(record); }
QByteArray dayNightToggle() { return QByteArrayLiteral("WG"); }

// Tens go in the high half and units in the low: 47 gives 4 * 16 + 7 = 71, which is 0x47. Values
// from 0 to 99 fit the scheme.
int packedBcd(int value) { return (value / 10) * 16 + value % 10; }

QDateTime clockTimeSent(const QDateTime &pcLocalTime)
{
    // 1e-5 day: the original added it so the intercom's clock lands on the PC's second.
    constexpr qint64 kLeadMs = 864;
    return pcLocalTime.addMSecs(kLeadMs);
}

QByteArray clockCommand(const QDateTime &pcLocalTime)
{
    const QDateTime t = clockTimeSent(pcLocalTime);
    // Date and time both come from the shifted moment, so 23:59:59.500 goes out as 00:00:00 with
    // the next day's date and weekday.
    const QDate d = t.date();
    const QTime tm = t.time();
    QByteArray out("WC");
    const auto add = [&out](char tag, int value) {
        out += tag;
        out += char(value);
    };
    add('S', packedBcd(tm.second()));
    add('N', packedBcd(tm.minute()));
    add('H', packedBcd(tm.hour()));
    add('R', packedBcd(d.year() % 100));
    add('M', packedBcd(d.month()));
    add('D', packedBcd(d.day()));
    add('W', d.dayOfWeek() % 7); // Qt counts Monday 1 … Sunday 7; the intercom wants Sunday 0
    out += '~';
    return out;
}

} // namespace Protocol

QString bcdDigits(int byte)
{
    return QString::number((byte >> 4) & 0x0F) + QString::number(byte & 0x0F);
}

namespace {

bool versionSetsFlag(int v)
{
    return (v >= 23 && v <= 48) || (v >= 51 && v <= 68) || (v >= 123 && v <= 198) || (v >= 251 && v <= 255);
}

QString nibbleText(int nibble) { return QString::number(nibble & 0x0F); }

} // namespace

StatusReply DecodeStatusReply(const QByteArray &reply, bool &versionFlag)
{
    constexpr int kLastExamined = 21;
    StatusReply s;
    int resetLow = 0;
    // A short reply is decoded as far as it goes, and bytes past the 21st are ignored.
    const int end = qMin<int>(int(reply.size()), kLastExamined);
    for (int i = 0; i + 1 < end; i += 2) {
        const char tag = reply[i];
        const int v = quint8(reply[i + 1]);
        switch (tag) {
        case 'V': {
            // The first digit stands before the point: 47 reads "4.7" and 123 reads "1.23".
            const QString digits = QString::number(v);
            s.firmwareVersionText = digits.left(1) + u'.' + digits.mid(1);
            if (digits.size() >= 2)
                versionFlag = versionSetsFlag(v);
            break;
        }
        case 'v': {
            // Its second value byte must lie within the examined positions too.
            if (i + 2 >= end)
                return s;
            const int b2 = quint8(reply[i + 2]);
            // A zero high half is dropped, so 0x02 0x34 reads "2.34" while 0x12 0x34 reads
            // "12.34".
            const QString high = (v >> 4) ? nibbleText(v >> 4) : QString();
            s.firmwareVersionText = high + nibbleText(v) + u'.' + nibbleText(b2 >> 4) + nibbleText(b2);
            ++i; // the second value byte is consumed
            break;
        }
        case 'S':
            // The top bit is removed before the digits are read: 0xB0 gives "30". This assigns
            // where the later clock tags prepend, so S has to come first; S, N, H, R, M, D build
            // "17.05.2024 / 10:15:30" from right to left.
            s.intercomTimeText = bcdDigits(v >= 128 ? v - 128 : v);
            break;
        case 'N':
        case 'H':
            s.intercomTimeText = bcdDigits(v) + u':' + s.intercomTimeText;
            break;
        case 'R':
            s.intercomTimeText = QStringLiteral("20") + bcdDigits(v) + QStringLiteral(" / ") + s.intercomTimeText;
            break;
        case 'M':
        case 'D':
            s.intercomTimeText = bcdDigits(v) + u'.' + s.intercomTimeText;
            break;
        case 'I':
            resetLow = v;
            break;
        case 'J':
            s.resetCountText = QString::number(resetLow + 256 * v);
            break;
        case 'G':
            // G ends the decoding; a value other than 'D' counts as night, and dayModeSeen tells
            // that from a reply without G.
            s.dayMode = v == 'D';
            s.dayModeSeen = true;
            return s;
        default:
            break;
        }
    }
    return s;
}
