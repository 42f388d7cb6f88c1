/*
 * Decides which addresses the updater may contact and holds redirects to the same rule: request()
 * asks before each redirect, and watchRedirects() answers each one by allowing it or by aborting
 * the reply after recording the refused target in a property that refusedRedirect() reads back.
 */
#include "updater/UpdateUrls.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
const char* const kRefusedRedirectProperty = "updaterRefusedRedirect";

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host that is not an IP address parses to a null address and counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

bool UpdateUrls::isPermitted(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QNetworkRequest UpdateUrls::request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return request;
}

void UpdateUrls::watchRedirects(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        // The redirect target may be relative, so it is resolved against the reply's current
        // address before the check.
        const QUrl resolved = reply->url().resolved(target);
        if (isPermitted(resolved)) {
            emit reply->redirectAllowed();
        } else {
            // Set before the abort, so the property is already there when the finished handler
            // reads it.
            reply->setProperty(kRefusedRedirectProperty, resolved);
            reply->abort();
        }
    });
}

QUrl UpdateUrls::refusedRedirect(const QNetworkReply* reply)
{
    return reply->property(kRefusedRedirectProperty).toUrl();
}
