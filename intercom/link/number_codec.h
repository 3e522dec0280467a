#pragma once

#include "intercom_settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

// One telephone-number record: a digit code per dial character, padded with 255.
constexpr int kNumberRecordSize = 24;

// Records 1-99 hold the first number of buttons 1-99, records 101-199 the second.
constexpr int kFirstNumberRecord = 1;
constexpr int kLastFirstNumberRecord = 99;
constexpr int kSecondNumberOffset = 100;

using NumberSlots = std::array<int, kNumberRecordSize>;

// The control holding the number of record `n`; empty for 100 and numbers outside both ranges.
QString numberControlForRecord(int n);
// The order in which the records travel: 1 to 99, then 101 to 199.
QList<int> numberRecordOrder();

// "F" is sent as "R"; a character outside the digit-code table leaves its slot as it was.
void BuildNumberRecord(const QString &number, NumberSlots &out);
// Bytes that are no dial character (the end mark 15 and the empty 255 included) give nothing.
QString DecodeNumberRecord(const QByteArray &received);

// True for 24 bytes an intercom can hold as a number: digit codes 0-16 and the padding 255.
// Anything else is noise on the line, not a record.
bool IsNumberRecord(const QByteArray &bytes);

// The same for the setting of record `n`; an unknown record builds nothing and changes nothing.
void BuildNumberRecord(const IntercomSettings &settings, int n, NumberSlots &out);
// False, and nothing changed, unless `received` is one whole record and `n` a record number.
bool DecodeNumberRecord(const QByteArray &received, int n, IntercomSettings &settings);
