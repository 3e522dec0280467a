/*
 * Checks how status replies are decoded and how requests are encoded, byte for byte. The reply
 * tests build a tagged reply by hand, pass it to DecodeStatusReply with a flag the caller owns,
 * then compare the decoded texts and the state of the flag. The request tests compare what
 * Protocol returns with literal bytes, so no device or connection is needed.
 */
#include "protocol.h"

#include <gtest/gtest.h>

namespace {

QByteArray statusReply(int version, int seconds)
{
    QByteArray r;
    const auto pair = [&r](char tag, int value) { r += tag; r += char(value); };
    pair('V', version);
    pair('S', seconds);
    pair('N', 0x05);
    pair('H', 0x17);
    pair('R', 0x24);
    pair('M', 0x03);
    pair('D', 0x31);
    pair('I', 5);
    pair('J', 1);
    pair('G', 'D');
    return r;
}

} // namespace

TEST(StatusReply, WorkedExample)
{
    for (int seconds : {0x89, 0x09}) {
        bool flag = false;
        const StatusReply s = DecodeStatusReply(statusReply(252, seconds), flag);
        EXPECT_EQ(s.firmwareVersionText, "2.52");
        EXPECT_EQ(s.intercomTimeText, "31.03.2024 / 17:05:09") << "bit 7 of the seconds makes no difference";
        EXPECT_EQ(s.resetCountText, "261");
        EXPECT_TRUE(s.dayMode);
        EXPECT_TRUE(flag);
    }
}

TEST(StatusReply, VersionTextAndFlag)
{
    // flagBefore is the opposite of flagAfter wherever the decoder must write the flag, so leaving
    // it untouched would fail. Version 7 runs with both starting values because there the flag
    // must keep what it had.
    struct Case { int version; const char *text; bool flagBefore; bool flagAfter; };
    const Case cases[] = {
        {252, "2.52", false, true}, {23, "2.3", false, true},  {49, "4.9", true, false}, {50, "5.0", true, false},
        {7, "7.", true, true},      {7, "7.", false, false},   {68, "6.8", false, true}, {122, "1.22", true, false},
        {198, "1.98", false, true}, {250, "2.50", true, false}, {255, "2.55", false, true},
    };
    for (const Case &c : cases) {
        bool flag = c.flagBefore;
        QByteArray reply = statusReply(c.version, 0);
        const StatusReply s = DecodeStatusReply(reply, flag);
        EXPECT_EQ(s.firmwareVersionText, QString::fromLatin1(c.text)) << c.version;
        EXPECT_EQ(flag, c.flagAfter) << c.version;
    }
}

TEST(StatusReply, ChipSetFormAndNightMode)
{
    // The v tag takes two BCD value bytes, so the reply grows to 21 bytes; mid(2) drops the V pair
    // that it replaces.
    QByteArray reply("v\x02\x52");
    reply += statusReply(0, 0x59).mid(2);
    reply[reply.size() - 1] = 'N';
    ASSERT_EQ(reply.size(), 21);
    bool flag = true;
    const StatusReply s = DecodeStatusReply(reply, flag);
    EXPECT_EQ(s.firmwareVersionText, "2.52");
    EXPECT_EQ(s.intercomTimeText, "31.03.2024 / 17:05:59");
    EXPECT_FALSE(s.dayMode);
    EXPECT_TRUE(flag) << "the chip-set form leaves the version flag alone";

    reply[1] = char(0x13);
    reply[2] = char(0x07);
    EXPECT_EQ(DecodeStatusReply(reply, flag).firmwareVersionText, "13.07");
}

TEST(StatusReply, PositionsPastTwentyOneAreNotExamined)
{
    // A "v" at position 20 would take its second value byte from position 22 (found by fuzzing).
    struct Case { QByteArray reply; const char *version; };
    // The explicit length keeps zero bytes, where a C string would end. Literals are split before
    // D, which would otherwise be read as one more hex digit. In the second reply the character 7
    // is the byte 0x37, hence 0.37.
    const Case cases[] = {
        {QByteArray("v\x02\x52S\x59N\x05H\x17R\x24M\x03" "D\x31I\x05J\x01v\x03\x07", 22), "2.52"},
        {QByteArray("v\x00" "7Lw\x09N5-H\x15R8S\x12" "D\x16I\x00v\x00" "8", 22), "0.37"},
    };
    for (const Case &c : cases) {
        bool flag = false;
        const StatusReply whole = DecodeStatusReply(c.reply, flag);
        const StatusReply examined = DecodeStatusReply(c.reply.left(21), flag);
        EXPECT_EQ(whole.firmwareVersionText, c.version) << c.reply.toHex().toStdString();
        EXPECT_EQ(whole.intercomTimeText, examined.intercomTimeText);
        EXPECT_EQ(whole.resetCountText, examined.resetCountText);
        EXPECT_FALSE(whole.dayModeSeen);
    }
}

TEST(Requests, BytesOnTheWire)
{
    EXPECT_EQ(Protocol::statusRequest(false), "V");
    EXPECT_EQ(Protocol::statusRequest(true), "v");
    EXPECT_EQ(Protocol::readParameters(), "RP");
    EXPECT_EQ(Protocol::readNumber(101), QByteArray("RT\x65"));
    EXPECT_EQ(Protocol::writeNumber(199), QByteArray("WT\xC7"));
    EXPECT_EQ(Protocol::dayNightToggle(), "WG");
}

TEST(Requests, ClockCommandIsPackedBcdWithSundayZero)
{
    struct Case { QDateTime pc; QByteArray expected; };
    // The expected seconds include the lead: 8.2 + 0.864 = 9.064 is sent as 09, and 0 + 0.864 as
    // 00.
    const Case cases[] = {
        // Sunday 31 March 2024, 17:05:08.2 → sent as 17:05:09
        {QDateTime(QDate(2024, 3, 31), QTime(17, 5, 8, 200)),
         QByteArray("WCS\x09N\x05H\x17R\x24M\x03" "D\x31W\x00~", 17)},
        // Saturday 6 January 2024, 23:59:59.5 → the 0.864 s lead crosses into Sunday
        {QDateTime(QDate(2024, 1, 6), QTime(23, 59, 59, 500)),
         QByteArray("WCS\x00N\x00H\x00R\x24M\x01" "D\x07W\x00~", 17)},
        {QDateTime(QDate(2025, 12, 13), QTime(8, 30, 0)),
         QByteArray("WCS\x00N\x30H\x08R\x25M\x12" "D\x13W\x06~", 17)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Protocol::clockCommand(c.pc).toHex(' ').toStdString(), c.expected.toHex(' ').toStdString()) << c.pc.toString().toStdString();
}
