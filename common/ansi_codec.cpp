#include "ansi_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {
constexpr const char *kAnsiCodePage = "windows-1250";

// The code page has one character per byte, so decoding is a table built once; a decoder for
// every value read made a language load slow.
const std::array<char16_t, 256> &ansiCharacters()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QStringDecoder decoder(kAnsiCodePage);
        for (int b = 0; b < 256; ++b) {
            const QString c = decoder.isValid() ? decoder.decode(QByteArray(1, char(b))) : QString();
            t[b] = c.size() == 1 ? c.front().unicode() : char16_t(b);
        }
        return t;
    }();
    return table;
}
}

QString fromAnsi(const QByteArray &bytes)
{
    const std::array<char16_t, 256> &characters = ansiCharacters();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = characters[quint8(bytes[i])];
    return text;
}

QByteArray toAnsi(const QString &text)
{
    QStringEncoder encoder(kAnsiCodePage);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}
