#pragma once

#include <QByteArray>
#include <QString>

// The files of both programs hold 8-bit text in the Windows ANSI code page of the maker's
// machines (Central European, windows-1250). Values that must survive a round trip byte for
// byte (settings files) use the lossless Latin-1 mapping instead.
QString fromAnsi(const QByteArray &bytes);
QByteArray toAnsi(const QString &text);
