/*
 * Decodes each input as a status reply and aborts when the result breaks a promise. For both
 * starting values of the caller's flag it compares a full decode with one cut to 21 bytes, then
 * checks that the reset count fits 16 bits. When pairsStart() finds the complete layout,
 * checkLaidOut() recomputes the texts from the raw bytes and compares them.
 */
#include "fuzz_promise.h"
#include "protocol.h"

// The input is what came as the intercom's status reply. Positions past 21 are never examined,
// and a reply laid out as the intercom sends it gives the texts its values stand for.

namespace {

// The longer layout ends here: "v", two values and nine pairs take 3 + 2 * 9 = 21 bytes, positions
// 0 to 20.
constexpr int kLastExamined = 21;
const QByteArray kPairTags = "SNHRMDIJG";

bool sameReply(const StatusReply &a, const StatusReply &b)
{
    return a.firmwareVersionText == b.firmwareVersionText && a.intercomTimeText == b.intercomTimeText
        && a.resetCountText == b.resetCountText && a.dayMode == b.dayMode && a.dayModeSeen == b.dayModeSeen;
}

// The version ("V" and a value, or "v" and two values), then the nine pairs from "S" to "G".
int pairsStart(const QByteArray &reply)
{
    const int first = reply.startsWith('V') ? 2 : reply.startsWith('v') ? 3 : -1;
    if (first < 0 || reply.size() < first + 2 * kPairTags.size())
        return -1;
    for (int k = 0; k < kPairTags.size(); ++k) {
        if (reply[first + 2 * k] != kPairTags[k])
            return -1;
    }
    return first;
}

void checkLaidOut(const QByteArray &reply, int first, bool flagBefore, bool flag, const StatusReply &s)
{
    // Through quint8, as a plain char can be signed and bytes from 0x80 up would turn negative.
    const auto value = [&](int k) { return int(quint8(reply[first + 2 * k + 1])); };
    const QString time = bcdDigits(value(5)) + u'.' + bcdDigits(value(4)) + QStringLiteral(".20") + bcdDigits(value(3))
        + QStringLiteral(" / ") + bcdDigits(value(2)) + u':' + bcdDigits(value(1)) + u':' + bcdDigits(value(0) & 0x7F);
    require(s.intercomTimeText == time);
    // Low byte first: 2 and 1 give 2 + 256 * 1 = 258.
    require(s.resetCountText == QString::number(value(6) + 256 * value(7)));
    require(s.dayModeSeen && s.dayMode == (value(8) == 'D'));

    const int b1 = quint8(reply[1]);
    if (reply[0] == 'V') {
        // 43 gives "4.3"; 7 gives "7." with nothing after the dot.
        const QString digits = QString::number(b1);
        require(s.firmwareVersionText == digits.left(1) + u'.' + digits.mid(1));
        if (b1 < 10)
            require(flag == flagBefore);
    } else {
        const int b2 = quint8(reply[2]);
        // Each half byte is printed as a decimal number: 0x12 and 0x34 give "12.34", 0x04 and 0x34
        // give "4.34".
        const QString major = (b1 >> 4) ? QString::number(b1 >> 4) + QString::number(b1 & 0x0F) : QString::number(b1 & 0x0F);
        require(s.firmwareVersionText == major + u'.' + QString::number(b2 >> 4) + QString::number(b2 & 0x0F));
        require(flag == flagBefore);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply = fuzzInput(data, size);
    for (const bool flagBefore : {false, true}) {
        bool flag = flagBefore;
        const StatusReply s = DecodeStatusReply(reply, flag);
        bool flagExamined = flagBefore;
        require(sameReply(DecodeStatusReply(reply.left(kLastExamined), flagExamined), s) && flagExamined == flag);

        if (!s.resetCountText.isEmpty()) {
            bool ok = false;
            const int resets = s.resetCountText.toInt(&ok);
            require(ok && resets >= 0 && resets <= 0xFFFF);
        }
        if (const int first = pairsStart(reply); first > 0)
            checkLaidOut(reply, first, flagBefore, flag, s);
    }
    return 0;
}
