#pragma once
// Which addresses the updater talks to: the feed, the release notes and the download travel over
// https only, except on the loopback interface (a local test or staging server). Redirects are
// held to the same rule, so an allowed address cannot hand the request on to a plain-http host.

#include <QUrl>

class QNetworkReply;
class QNetworkRequest;

namespace UpdateUrls {
// True for an absolute https address with a host, or an http or https address whose host is
// loopback (127.0.0.0/8, ::1 or "localhost").
bool isPermitted(const QUrl& url);
// A request for url that asks before following a redirect; pair it with watchRedirects.
QNetworkRequest request(const QUrl& url);
// Lets reply follow a redirect only to a permitted address; any other redirect aborts the reply
// and marks it, so refusedRedirect names the address afterwards.
void watchRedirects(QNetworkReply* reply);
// The redirect target that watchRedirects refused for reply, or an empty address.
QUrl refusedRedirect(const QNetworkReply* reply);
} // namespace UpdateUrls
