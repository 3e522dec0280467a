#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The intercom's byte protocol at 9600 bit/s 8N1: fixed request bytes, replies whose length the
// PC knows from the request, no framing and no checksums.
namespace Protocol {
constexpr int kBaudRate = 9600;
// One byte at 8N1 is ten bits on the line.
constexpr qint64 kByteTimeUs = 10'000'000 / kBaudRate;

constexpr int kStatusLength = 20;
constexpr int kChipSetStatusLength = 21;
constexpr int kBlockLength = 256;
constexpr int kNumberLength = 24;

// Pauses after a byte is written.
constexpr int kBytePauseMs = 2;
constexpr int kClockBytePauseMs = 10;
constexpr int kDayNightFirstPauseMs = 5;
constexpr int kDayNightSecondPauseMs = 100;

constexpr char kAck = 'D';
constexpr char kError = 'E';
constexpr char kDone = 'Z';

QByteArray statusRequest(bool chipSet);
QByteArray readParameters();
QByteArray readNumber(int record);
QByteArray writeParameters();
QByteArray writeNumber(int record);
QByteArray dayNightToggle();
// "W" "C" "S" s "N" n "H" h "R" y "M" m "D" d "W" weekday "~"; the values are packed BCD but the
// weekday (Sunday 0 … Saturday 6). The PC's time is sent 0.864 s ahead, as the original did.
QByteArray clockCommand(const QDateTime &pcLocalTime);
QDateTime clockTimeSent(const QDateTime &pcLocalTime);
int packedBcd(int value);
}

// The texts and flags one status reply produces.
struct StatusReply {
    QString firmwareVersionText;
    QString intercomTimeText;
    QString resetCountText;
    bool dayMode = false;
    bool dayModeSeen = false;
};

// Decodes a 20-byte ("V") or 21-byte ("v") status reply. `versionFlag` is updated as the
// version number says (a one-digit number leaves it alone).
StatusReply DecodeStatusReply(const QByteArray &reply, bool &versionFlag);

// The two BCD digits of a byte: the decimal value of each half (a half above 9 gives two characters).
QString bcdDigits(int byte);
