/*
 * Builds mail and web links from text and decides which may be opened; neither builder calls
 * IsSafeLink, so a caller has to run the check itself.
 */
#include "safe_link.h"

bool IsSafeLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QUrl MailLink(const QString &address, const QString &subject)
{
    return QUrl(QStringLiteral("mailto:") + address + QStringLiteral("?SUBJECT=") + subject, QUrl::TolerantMode);
}

QUrl WebLink(const QString &address)
{
    return QUrl::fromUserInput(address);
}
