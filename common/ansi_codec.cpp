#include "ansi_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
constexpr const char *kAnsiCodePage = "windows-1250";
}

QString fromAnsi(const QByteArray &bytes)
{
    QStringDecoder decoder(kAnsiCodePage);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

QByteArray toAnsi(const QString &text)
{
    QStringEncoder encoder(kAnsiCodePage);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}
