/*
 * Converts telephone numbers between the settings and the 24-byte records an intercom stores, and
 * maps record numbers to the settings that hold them. The mapping goes from record number to tag
 * index, from there to a control name and then to a schema index, and the settings overloads of
 * build and decode both rely on it. The plain overloads convert text and bytes without knowing
 * about settings.
 */
#include "number_codec.h"

#include "digit_code.h"

namespace {

constexpr int kButtonsPerPage = 10;
constexpr int kNumbersPerPage = 20;
constexpr int kFullPageButtons = 90;   // the last page has buttons 91-99 only
constexpr int kLastPageFirstTag = 181; // M181: first number of button 91
constexpr int kLastPageSecondTag = 190; // M190: second number of button 91

// The index k of tag M<k> that holds the number of record `n`, or 0.
int numberTagIndex(int n)
{
    // Each full page gives ten tags to first numbers and the next ten to second numbers. Record 12
    // is on page 1 and gets 20 + 0 + 1 + 1 = 22; record 112 gets 32. Record 100 is not above the
    // offset, so it counts as button 100 and is refused.
    const bool second = n > kSecondNumberOffset;
    const int button = second ? n - kSecondNumberOffset : n;
    if (button < kFirstNumberRecord || button > kLastFirstNumberRecord)
        return 0;
    // With nine buttons on the last page its second numbers start nine tags after the first ones,
    // not ten, so the page formula would be off by one for them. Record 99 gives 189 and record
    // 199 gives 198.
    if (button > kFullPageButtons)
        return (second ? kLastPageSecondTag : kLastPageFirstTag) + button - kFullPageButtons - 1;
    const int page = (button - 1) / kButtonsPerPage;
    return page * kNumbersPerPage + (second ? kButtonsPerPage : 0) + (button - 1) % kButtonsPerPage + 1;
}

int settingOfRecord(const IntercomSettings &settings, int n)
{
    const QString control = numberControlForRecord(n);
    return control.isEmpty() ? -1 : settings.schema().indexOf(control);
}

} // namespace

QString numberControlForRecord(int n)
{
    const int k = numberTagIndex(n);
    return k == 0 ? QString() : SettingsSchema::numberControl(k);
}

QList<int> numberRecordOrder()
{
    QList<int> order;
    for (int offset : {0, kSecondNumberOffset}) {
        for (int n = kFirstNumberRecord; n <= kLastFirstNumberRecord; ++n)
            order.append(offset + n);
    }
    return order;
}

void BuildNumberRecord(const QString &number, NumberSlots &out)
{
    CharsToDigitCodes(number, kNumberRecordSize, out, 0, true);
}

QString DecodeNumberRecord(const QByteArray &received)
{
    QString text;
    for (char byte : received)
        text += DigitCodeToChar(quint8(byte));
    return text;
}

bool IsNumberRecord(const QByteArray &bytes)
{
    constexpr quint8 kLastDigitCode = 16;
    constexpr quint8 kEmpty = 255;
    if (bytes.size() != kNumberRecordSize)
        return false;
    for (char c : bytes) {
        // Without the cast the padding 255 would compare as -1 where char is signed.
        const quint8 byte = quint8(c);
        if (byte > kLastDigitCode && byte != kEmpty)
            return false;
    }
    return true;
}

void BuildNumberRecord(const IntercomSettings &settings, int n, NumberSlots &out)
{
    // When no setting is found the slots keep what the caller put in them.
    const int i = settingOfRecord(settings, n);
    if (i >= 0)
        BuildNumberRecord(settings.textAt(i), out);
}

bool DecodeNumberRecord(const QByteArray &received, int n, IntercomSettings &settings)
{
    const int i = settingOfRecord(settings, n);
    // Both checks come before the setting is touched, so a truncated record cannot overwrite a
    // number with part of one.
    if (received.size() != kNumberRecordSize || i < 0)
        return false;
    settings.setTextAt(i, DecodeNumberRecord(received));
    return true;
}
