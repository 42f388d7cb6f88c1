/*
 * Turns an update feed body into a verdict by capping the size, parsing the JSON, finding the
 * application's entry, and then checking the build number, text members, platform entry, addresses
 * and digest in that order, returning at the first problem. Absent or inapplicable data ends as
 * UpToDate, malformed data as Unusable, and only an entry that passes every check becomes an
 * Offer. The platform keys come from platformKeysFor() with the compile-time system, processor and
 * pointer size, and getAppDownloadURL() picks the entry's value for the first of them it has.
 */
#include "updater/UpdateFeed.h"

#include "platform/Errors.h"
#include "updater/UpdateDownload.h"
#include "updater/UpdateUrls.h"

#include <QRegularExpression>
#include <limits>

namespace {
FeedVerdict upToDate(const QString& reason)
{
    return FeedVerdict{FeedVerdict::Kind::UpToDate, {}, reason};
}

FeedVerdict unusable(const QString& reason)
{
    return FeedVerdict{FeedVerdict::Kind::Unusable, {}, reason};
}

// The text member key of object, or fallback when it is missing; nothing when it is not text.
std::optional<QString> optionalText(const Json& object, const char* key, const QString& fallback = {})
{
    const auto found = object.find(key);
    // A missing member gives fallback, so a missing "notes" becomes empty and a missing
    // "versionString" becomes the build number's text.
    if (found == object.end())
        return fallback;
    if (!found->is_string())
        return std::nullopt;
    return toQt(found->get<std::string>());
}
} // namespace

std::optional<Json> UpdateFeed::getAppDownloadURL(const Json& platforms, const QStringList& keys)
{
    std::optional<Json> chosen;
    for (const QString& key : keys) {
        const auto found = platforms.find(toStd(key));
        // A later key never replaces an earlier match: with keys linux-x86-64, linux-x86, linux
        // and platforms holding linux-x86 and linux, the linux-x86 value is returned.
        if (found != platforms.end() && !chosen)
            chosen = *found;
    }
    return chosen;
}

QStringList UpdateFeed::platformKeysFor(const QString& os, const QString& cpu, bool sixtyFourBit)
{
    QStringList keys;
    if (sixtyFourBit)
        keys << os + QLatin1Char('-') + cpu + QStringLiteral("-64");
    keys << os + QLatin1Char('-') + cpu << os;
    return keys;
}

QStringList UpdateFeed::platformKeys()
{
#if defined(Q_OS_MACOS)
    return platformKeysFor(QStringLiteral("mac"), QStringLiteral("arm"), true);
#else
#if defined(Q_PROCESSOR_ARM)
    const QString cpu = QStringLiteral("arm");
#else
    const QString cpu = QStringLiteral("x86");
#endif
    // QT_POINTER_SIZE == 8 decides whether the "-64" key leads the list.
    return platformKeysFor(QStringLiteral("linux"), cpu, QT_POINTER_SIZE == 8);
#endif
}

FeedVerdict UpdateFeed::evaluate(const QByteArray& body, const QString& bundleId, qint64 currentBuild,
                                 const QStringList& platformKeys, const QUrl& feedUrl)
{
    // The size is checked before parsing, so an oversized body is never parsed.
    if (body.size() > kMaxFeedBytes)
        return unusable(QStringLiteral("the feed is larger than %1 bytes").arg(kMaxFeedBytes));
    Json feed;
    try {
        feed = parseJson(body);
    } catch (const InvalidJSONException& error) {
        return unusable(QStringLiteral("the feed is not JSON: ") + error.Message());
    }
    if (!feed.is_object())
        return unusable(QStringLiteral("the feed is not a JSON object"));
    const auto entryFound = feed.find(toStd(bundleId));
    if (entryFound == feed.end())
        return upToDate(QStringLiteral("the feed has no entry for ") + bundleId);
    const Json& entry = *entryFound;
    if (!entry.is_object())
        return unusable(QStringLiteral("the entry for %1 is not an object").arg(bundleId));

    UpdateOffer offer;
    // Without a "buildNumber" the offer counts as the current build, and the comparison below ends
    // as UpToDate.
    offer.buildNumber = currentBuild;
    if (const auto build = entry.find("buildNumber"); build != entry.end()) {
        // A whole number above the qint64 maximum is refused before the signed read; a fractional
        // or non-numeric value then fails the integer test.
        if (build->is_number_unsigned() && build->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return unusable(QStringLiteral("\"buildNumber\" is out of range"));
        if (!build->is_number_integer())
            return unusable(QStringLiteral("\"buildNumber\" is not a whole number"));
        offer.buildNumber = build->get<qint64>();
    }
    // Equal builds are not offered: feed build 42 against current build 42 is UpToDate.
    if (offer.buildNumber <= currentBuild)
        return upToDate(QStringLiteral("the feed offers build %1, this is build %2").arg(offer.buildNumber).arg(currentBuild));

    const std::optional<QString> version = optionalText(entry, "versionString", QString::number(offer.buildNumber));
    const std::optional<QString> notes = optionalText(entry, "notes");
    if (!version || !notes)
        return unusable(QStringLiteral("\"versionString\" or \"notes\" is not text"));
    offer.versionString = *version;
    if (!notes->isEmpty()) {
        // A relative notes address is resolved against feedUrl; one that is not permitted only
        // leaves notes empty and does not make the feed unusable.
        const QUrl notesUrl = feedUrl.resolved(QUrl(*notes));
        if (UpdateUrls::isPermitted(notesUrl))
            offer.notes = notesUrl;
    }

    const auto platforms = entry.find("platforms");
    if (platforms == entry.end() || !platforms->is_object())
        return unusable(QStringLiteral("\"platforms\" is missing or not an object"));
    const std::optional<Json> platform = getAppDownloadURL(*platforms, platformKeys);
    if (!platform)
        return upToDate(QStringLiteral("no download for ") + platformKeys.join(QStringLiteral(", ")));
    if (!platform->is_object())
        return unusable(QStringLiteral("the platform entry is not an object"));
    const std::optional<QString> url = optionalText(*platform, "url");
    const std::optional<QString> digest = optionalText(*platform, "digest");
    if (!url || !digest)
        return unusable(QStringLiteral("\"url\" or \"digest\" is not text"));
    // An empty url means nothing to download for this machine, so the check ends as UpToDate
    // rather than Unusable.
    if (url->isEmpty())
        return upToDate(QStringLiteral("the platform entry has no download address"));
    offer.download = feedUrl.resolved(QUrl(*url));
    if (!UpdateUrls::isPermitted(offer.download))
        return unusable(QStringLiteral("the download address is not https: ") + offer.download.toDisplayString());
    // Refused here, so UpdateDownload, which throws for such an address, is never handed one.
    if (UpdateDownload::fileNameFor(offer.download).isEmpty())
        return unusable(QStringLiteral("the download address names no usable file: ") + offer.download.toDisplayString());
    static const QRegularExpression md5Hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    // An empty digest passes on as empty; any other must be exactly 32 hexadecimal digits in
    // either letter case.
    if (!digest->isEmpty() && !md5Hex.match(*digest).hasMatch())
        return unusable(QStringLiteral("\"digest\" is not an MD5 digest in hexadecimal"));
    offer.digest = *digest;
    return FeedVerdict{FeedVerdict::Kind::Offer, offer, {}};
}
