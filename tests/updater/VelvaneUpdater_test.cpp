// The update check, the window and the download against a local server on 127.0.0.1.

#include "UpdaterTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {
QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray payload(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(i * 31 + (i >> 9));
    return data;
}
} // namespace

TEST_F(UpdaterTest, FeedTableThenASecondCheckInTheSameRun)
{
    using Answer = LocalHttpServer::Answer;
    const Json linuxOnly{{"linux", Json{{"url", "/dl/Setup-2.0.tar.gz"}}}};
    struct Case {
        const char* name;
        std::function<void()> serve;
        bool silent;
        QString message; // empty: none
        QString newVersion; // offered: the new-version label; empty: nothing offered
    };
    const std::vector<Case> cases = {
        {"same build", [&] { serveFeed(Json{{"buildNumber", 55}, {"platforms", linuxOnly}}); }, false,
         VelvaneUpdater::TextUpdateUnavailable, {}},
        {"newer build with versionString", [&] { serveFeed(Json{{"buildNumber", 56}, {"versionString", "2.0"}, {"platforms", linuxOnly}}); },
         false, {}, QStringLiteral("New Version: 2.0")},
        {"newer build without versionString", [&] { serveFeed(Json{{"buildNumber", 56}, {"platforms", linuxOnly}}); }, false, {},
         QStringLiteral("New Version: 56")},
        {"HTML instead of JSON", [&] { server.answer("/feed.json", Answer{200, "<html><body>Maintenance</body></html>", "text/html"}); },
         false, VelvaneUpdater::TextServerUnavailable, {}},
        {"HEAD 404", [&] { server.answer("/feed.json", Answer{200, feedBody(Json{{"buildNumber", 56}, {"platforms", linuxOnly}}),
                                                             "application/json", true, -1, false, false, 404}); },
         false, {}, {}},
        {"no entry for this application", [&] { server.answer("/feed.json", Answer{200, R"({"com.example.other":{"buildNumber":99}})"}); },
         false, VelvaneUpdater::TextUpdateUnavailable, {}},
        {"no platform for this machine",
         [&] { serveFeed(Json{{"buildNumber", 56}, {"platforms", Json{{"mac", Json{{"url", "/dl/S.dmg"}}}, {"linux-arm-64", Json{{"url", "/dl/S"}}}}}}); },
         false, VelvaneUpdater::TextUpdateUnavailable, {}},
        {"platforms is not an object", [&] { serveFeed(Json{{"buildNumber", 56}, {"platforms", "linux"}}); }, false,
         VelvaneUpdater::TextServerUnavailable, {}},
        {"feed answers 500 after the probe", [&] { server.answer("/feed.json", Answer{500, "oops", "text/plain", true, -1, false, false, 200}); },
         false, VelvaneUpdater::TextServerUnavailable, {}},
        {"probe gets no answer", [&] { server.answer("/feed.json", Answer{200, {}, {}, true, -1, false, true}); }, false,
         VelvaneUpdater::TextServerUnavailable, {}},
        {"server stopped", [&] { server.stop(); }, false, VelvaneUpdater::TextServerUnavailable, {}},
        {"server stopped, silent", [&] { server.stop(); }, true, {}, {}},
        {"same build, silent", [&] { serveFeed(Json{{"buildNumber", 55}, {"platforms", linuxOnly}}); }, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a server of its own, so a stopped one cannot leak into the next case.
        server.restart();
        prompter->clear();
        c.serve();
        check(c.silent);
        VelvaneUpdater* window = settle();
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        if (c.newVersion.isEmpty()) {
            EXPECT_EQ(window, nullptr);
            EXPECT_FALSE(VelvaneUpdater::isChecking());
        } else {
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(text(window, "labelNewVersion"), c.newVersion);
            EXPECT_EQ(text(window, "labelCurrentVersion"), QStringLiteral("Current Version: 1.0.0"));
            cancelWindow();
        }
        // A later check in the same run works again.
        server.restart();
        serveFeed(Json{{"buildNumber", 60}, {"versionString", "3.0"}, {"platforms", linuxOnly}});
        prompter->clear();
        check();
        window = settle();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(text(window, "labelNewVersion"), QStringLiteral("New Version: 3.0"));
        EXPECT_EQ(messages(), QStringList{});
        cancelWindow();
    }
}
