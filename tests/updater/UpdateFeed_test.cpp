/*
 * Tests how the update feed is read. platformKeysFor lists a machine's keys from most to least
 * specific, and getAppDownloadURL picks the first of those keys that an entry's platforms contain.
 * evaluate parses the body, finds the entry under the bundle id and returns a FeedVerdict: Offer
 * with build, version, notes, download and digest, UpToDate, or Unusable with a reason.
 * UpdateUrls::isPermitted decides which addresses may be fetched at all.
 */
#include "platform/Json.h"
#include "updater/UpdateFeed.h"
#include "updater/UpdateUrls.h"

#include <gtest/gtest.h>

namespace {
const QString kBundle = QStringLiteral("com.vovura.quillstack");
const QUrl kFeedUrl(QStringLiteral("https://updates.example.com/updater/quillstack/versions.json"));
const QStringList kIntelKeys{QStringLiteral("linux-x86-64"), QStringLiteral("linux-x86"), QStringLiteral("linux")};

// Wraps one entry under the bundle key and evaluates it as if build 55 were installed on a 64-bit
// Intel Linux machine, so only a build number above 55 is newer.
FeedVerdict evaluateEntry(const Json& entry)
{
    Json feed = Json::object();
    feed[toStd(kBundle)] = entry;
    return UpdateFeed::evaluate(QByteArray::fromStdString(toCompactJson(feed)), kBundle, 55, kIntelKeys, kFeedUrl);
}

// Uses only the least specific key, linux, so the entry matches through the last fallback in
// kIntelKeys. The digest field is added only when one is passed.
Json linuxDownload(const char* url, const char* digest = nullptr)
{
    Json platform{{"url", url}};
    if (digest)
        platform["digest"] = digest;
    return Json{{"linux", platform}};
}
} // namespace

TEST(UpdateFeed, PlatformKeysOfEachMachine)
{
    // Keys run os-arch-64, os-arch, os. A machine that isn't 64-bit drops the first, giving
    // linux-x86 and then linux.
    EXPECT_EQ(UpdateFeed::platformKeysFor(QStringLiteral("linux"), QStringLiteral("x86"), true), kIntelKeys);
    EXPECT_EQ(UpdateFeed::platformKeysFor(QStringLiteral("linux"), QStringLiteral("arm"), true),
              (QStringList{QStringLiteral("linux-arm-64"), QStringLiteral("linux-arm"), QStringLiteral("linux")}));
    EXPECT_EQ(UpdateFeed::platformKeysFor(QStringLiteral("mac"), QStringLiteral("arm"), true),
              (QStringList{QStringLiteral("mac-arm-64"), QStringLiteral("mac-arm"), QStringLiteral("mac")}));
    EXPECT_EQ(UpdateFeed::platformKeysFor(QStringLiteral("linux"), QStringLiteral("x86"), false),
              (QStringList{QStringLiteral("linux-x86"), QStringLiteral("linux")}));
    const QStringList own = UpdateFeed::platformKeys();
    ASSERT_FALSE(own.isEmpty());
#if defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
    EXPECT_EQ(own, kIntelKeys);
#endif
}

TEST(UpdateFeed, TheMostSpecificPlatformKeyWins)
{
    struct Case {
        const char* platforms;
        const char* expected; // the chosen value's "url", or null for none
    };
    // The order of kIntelKeys decides, not the order in the JSON: linux-x86-64 beats linux even
    // when it is listed after it. Keys for other machines never match, so an entry with no key
    // from kIntelKeys yields nothing.
    const Case cases[] = {
        {R"({"linux":{"url":"a"}})", "a"},
        {R"({"linux":{"url":"a"},"linux-x86-64":{"url":"c"}})", "c"},
        {R"({"linux-x86":{"url":"b"},"linux":{"url":"a"}})", "b"},
        {R"({"linux-arm-64":{"url":"arm"},"mac":{"url":"m"},"windows":{"url":"w"}})", nullptr},
        {R"({})", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platforms);
        const std::optional<Json> chosen = UpdateFeed::getAppDownloadURL(parseJson(std::string(c.platforms)), kIntelKeys);
        if (!c.expected)
            EXPECT_FALSE(chosen.has_value());
        else
            EXPECT_EQ(chosen.value_or(Json{}).value("url", ""), c.expected);
    }
}

TEST(UpdateFeed, VerdictForEachFeedShape)
{
    using Kind = FeedVerdict::Kind;
    const auto entry = [](Json platforms) { return Json{{"buildNumber", 56}, {"platforms", std::move(platforms)}}; };
    struct Case {
        const char* name;
        Json entry;
        Kind expected;
    };
    // An entry with no build number, no URL or an empty URL is UpToDate because there is nothing
    // to install. A field of the wrong type, a build number that is too large, plain http off
    // loopback, a file address or a URL whose last segment is no file name makes it Unusable.
    const std::vector<Case> cases = {
        {"newer build", entry(linuxDownload("https://cdn.example.com/Setup.tar.gz")), Kind::Offer},
        {"same build", Json{{"buildNumber", 55}, {"platforms", linuxDownload("https://h/Setup")}}, Kind::UpToDate},
        {"older build", Json{{"buildNumber", -3}, {"platforms", linuxDownload("https://h/Setup")}}, Kind::UpToDate},
        {"no build number", Json{{"platforms", linuxDownload("https://h/Setup")}}, Kind::UpToDate},
        {"build number as text", Json{{"buildNumber", "56"}, {"platforms", linuxDownload("https://h/Setup")}}, Kind::Unusable},
        {"build number too large", Json{{"buildNumber", 18446744073709551615ULL}, {"platforms", linuxDownload("https://h/S")}},
         Kind::Unusable},
        {"platforms is a list", entry(Json::array({1, 2})), Kind::Unusable},
        {"no platforms", Json{{"buildNumber", 56}}, Kind::Unusable},
        {"platform value is text", entry(Json{{"linux", "https://h/Setup"}}), Kind::Unusable},
        {"no url", entry(Json{{"linux", Json{{"digest", "00112233445566778899aabbccddeeff"}}}}), Kind::UpToDate},
        {"empty url", entry(linuxDownload("")), Kind::UpToDate},
        {"url is a number", entry(Json{{"linux", Json{{"url", 7}}}}), Kind::Unusable},
        {"plain http on the internet", entry(linuxDownload("http://cdn.example.com/Setup.tar.gz")), Kind::Unusable},
        {"plain http on loopback", entry(linuxDownload("http://127.0.0.1:8080/Setup.tar.gz")), Kind::Offer},
        {"file address", entry(linuxDownload("file:///etc/passwd")), Kind::Unusable},
        {"address ends in a slash", entry(linuxDownload("https://h/dl/")), Kind::Unusable},
        {"address ends in ..", entry(linuxDownload("https://h/dl/..")), Kind::Unusable},
        {"encoded separator", entry(linuxDownload("https://h/dl/..%2F..%2F.bashrc")), Kind::Unusable},
        {"digest not hexadecimal", entry(linuxDownload("https://h/Setup", "not-a-digest")), Kind::Unusable},
        {"digest upper case", entry(linuxDownload("https://h/Setup", "00112233445566778899AABBCCDDEEFF")), Kind::Offer},
        {"version is a number", Json{{"buildNumber", 56}, {"versionString", 2}, {"platforms", linuxDownload("https://h/S")}},
         Kind::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FeedVerdict verdict = evaluateEntry(c.entry);
        EXPECT_EQ(verdict.kind, c.expected) << verdict.reason.toStdString();
        // Every verdict except an offer carries a reason, so the reason being empty must match the
        // verdict being Offer exactly.
        EXPECT_EQ(verdict.reason.isEmpty(), c.expected == Kind::Offer);
    }
}

TEST(UpdateFeed, BodiesThatAreNoFeed)
{
    using Kind = FeedVerdict::Kind;
    struct Case {
        QByteArray body;
        Kind expected;
    };
    // A body that isn't a JSON object, or is one byte past kMaxFeedBytes even if it is only
    // spaces, is Unusable. A feed that lacks this bundle's key is UpToDate.
    const Case cases[] = {
        {"<html><body>Service moved</body></html>", Kind::Unusable},
        {"", Kind::Unusable},
        {"[1,2,3]", Kind::Unusable},
        {R"({"com.example.other":{"buildNumber":99}})", Kind::UpToDate},
        {R"({"com.vovura.quillstack":"56"})", Kind::Unusable},
        {QByteArray(UpdateFeed::kMaxFeedBytes + 1, ' '), Kind::Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        EXPECT_EQ(UpdateFeed::evaluate(c.body, kBundle, 55, kIntelKeys, kFeedUrl).kind, c.expected);
    }
}

TEST(UpdateFeed, OfferCarriesVersionNotesDownloadAndDigest)
{
    FeedVerdict verdict = evaluateEntry(Json{{"buildNumber", 57},
                                             {"notes", "notes/2.0.html"},
                                             {"platforms", linuxDownload("/dl/Setup-2.0.tar.gz?t=1", "ABCDEF00112233445566778899aabbcc")}});
    ASSERT_EQ(verdict.kind, FeedVerdict::Kind::Offer);
    EXPECT_EQ(verdict.offer.buildNumber, 57);
    // With no versionString, the build number is used as the version text.
    EXPECT_EQ(verdict.offer.versionString, QStringLiteral("57"));
    // Relative addresses resolve against the feed URL: notes/2.0.html replaces versions.json under
    // /updater/quillstack/, while /dl/... starts from the host root and keeps its query.
    EXPECT_EQ(verdict.offer.notes, QUrl(QStringLiteral("https://updates.example.com/updater/quillstack/notes/2.0.html")));
    EXPECT_EQ(verdict.offer.download, QUrl(QStringLiteral("https://updates.example.com/dl/Setup-2.0.tar.gz?t=1")));
    // The digest keeps the letter case the feed gave it.
    EXPECT_EQ(verdict.offer.digest, QStringLiteral("ABCDEF00112233445566778899aabbcc"));

    // Notes the view may not load are left out; the update is still offered.
    verdict = evaluateEntry(Json{{"buildNumber", 57}, {"versionString", "2.0 beta"}, {"notes", "javascript:alert(1)"},
                                 {"platforms", linuxDownload("https://h/Setup")}});
    ASSERT_EQ(verdict.kind, FeedVerdict::Kind::Offer);
    EXPECT_EQ(verdict.offer.versionString, QStringLiteral("2.0 beta"));
    // javascript: is such a notes address. With no digest field in the platform, the digest stays
    // empty.
    EXPECT_TRUE(verdict.offer.notes.isEmpty());
    EXPECT_TRUE(verdict.offer.digest.isEmpty());
}

TEST(UpdateUrls, OnlyHttpsOrLoopback)
{
    struct Case {
        const char* url;
        bool permitted;
    };
    const Case cases[] = {
        {"https://updates.vovura.com/versions.json", true},
        {"HTTPS://updates.vovura.com/versions.json", true},
        {"http://updates.vovura.com/versions.json", false},
        {"http://127.0.0.1:8080/feed.json", true},
        {"http://127.8.9.10/feed.json", true},
        {"http://[::1]:9/feed.json", true},
        {"http://localhost/feed.json", true},
        {"http://localhost.example.com/feed.json", false},
        {"http://10.0.0.1/feed.json", false},
        {"ftp://127.0.0.1/feed.json", false},
        {"file:///tmp/feed.json", false},
        {"https:///no-host", false},
        {"/relative/feed.json", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UpdateUrls::isPermitted(QUrl(QString::fromLatin1(c.url))), c.permitted);
    }
}
