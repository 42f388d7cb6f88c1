#pragma once
// The update feed: a JSON object keyed by application identifier, each entry giving the offered
// build number, its version text, a release-notes address and one download per platform key.
// evaluate() turns a feed body into the verdict the update window acts on; it never throws.

#include "platform/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

struct UpdateOffer {
    qint64 buildNumber = 0;
    QString versionString;
    // Empty when the feed names no notes or an address the updater does not load.
    QUrl notes;
    QUrl download;
    // 32 hexadecimal digits in the feed's letter case, or empty when the feed gives none.
    QString digest;
};

struct FeedVerdict {
    enum class Kind {
        Offer,    // a newer build for this machine
        UpToDate, // no newer build, no entry for the application or nothing for this machine
        Unusable, // not JSON, or not shaped like a feed
    };
    Kind kind = Kind::Unusable;
    UpdateOffer offer; // filled for Offer
    QString reason;    // why, for the log (UpToDate and Unusable)
};

namespace UpdateFeed {
// The feed's own limit: a body larger than this is not a feed.
constexpr qint64 kMaxFeedBytes = 1024 * 1024;

// Decides what body offers the application bundleId at build currentBuild on a machine whose
// platform keys are platformKeys (most specific first). Relative addresses are taken relative to
// feedUrl; a download address that is neither https nor loopback, or whose last path segment is
// no usable file name, makes the feed unusable.
FeedVerdict evaluate(const QByteArray& body, const QString& bundleId, qint64 currentBuild,
                     const QStringList& platformKeys, const QUrl& feedUrl);

// The platform value of the first key of keys that platforms has, or nothing. Every key is looked
// up; the value is returned as it is, whatever its type.
std::optional<Json> getAppDownloadURL(const Json& platforms, const QStringList& keys);

// The platform keys of a machine, most specific first: "<os>-<cpu>-64", "<os>-<cpu>", "<os>",
// the first only for a 64-bit machine.
QStringList platformKeysFor(const QString& os, const QString& cpu, bool sixtyFourBit);
// This machine's keys: mac-arm-64, mac-arm, mac on macOS; linux-x86-64, linux-x86, linux on Intel
// and linux-arm-64, linux-arm, linux on ARM elsewhere.
QStringList platformKeys();
} // namespace UpdateFeed
