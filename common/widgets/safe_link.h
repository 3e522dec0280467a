#pragma once

#include <QString>
#include <QUrl>

// The About windows open e-mail and web addresses a language file gives. A language file could
// name any target, so only these two kinds are ever handed to the desktop.
bool IsSafeLink(const QUrl &url);

// "mailto:ADDRESS?SUBJECT=SUBJECT", read tolerantly as the Windows shell did.
QUrl MailLink(const QString &address, const QString &subject);
// A bare "www.example.com" means the web site, as the Windows shell took it.
QUrl WebLink(const QString &address);
