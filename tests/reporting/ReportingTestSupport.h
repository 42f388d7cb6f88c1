#pragma once
// A controller the tests can make as often as they like (the program has only one), a fixture
// with a recording server, a fake clock and a private caches folder.

#include "reporting/SentryController.h"

#include "RecordingServer.h"
#include "TestSupport.h"

#include "platform/Clock.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <deque>

using namespace SentryReporting;

// The controller with its protected parts open to the tests and the random draws scripted.
class TestController : public SentryController {
public:
    explicit TestController(const QString& dsn) : SentryController(dsn) { Options = std::make_shared<SentryOptions>(); }

    using SentryController::breadcrumbs;
    using SentryController::currentSpansIDs;
    using SentryController::currentTrace;
    using SentryController::errorCount;
    using SentryController::GenerateJSON;
    using SentryController::GenerateTags;
    using SentryController::GenerateUserData;
    using SentryController::GenerateUUID;
    using SentryController::GetEnvelopeHeader;
    using SentryController::GetSentryFolder;
    using SentryController::lastRequest;
    using SentryController::now;
    using SentryController::ProcessQueue;
    using SentryController::PublicKey;
    using SentryController::queue;
    using SentryController::SaveOfflineException;
    using SentryController::sessionID;
    using SentryController::tempExtra;
    using SentryController::URI;

    // Draws taken in order; without any left the draw is 0 (everything is kept).
    std::deque<int> draws;
    int drawCount = 0;
    bool networkConnected = true;

protected:
    int drawPercent() override
    {
        ++drawCount;
        if (draws.empty())
            return 0;
        const int draw = draws.front();
        draws.pop_front();
        return draw;
    }
    bool isNetworkConnected() override { return networkConnected; }
};

// Records the debug log while it lives.
class LogCapture {
public:
    LogCapture() : mPrevious(qInstallMessageHandler(&LogCapture::record)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(mPrevious); }
    static QStringList& lines()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler mPrevious;
};

class ReportingFixture : public testing::Test {
protected:
    static constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

    void SetUp() override
    {
        ASSERT_TRUE(mCaches.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    QString dsn() const { return QStringLiteral("http://%1@127.0.0.1:%2/42").arg(QLatin1String(kKey)).arg(server.port()); }

    // A controller for the test's server, application data and caches folder.
    std::unique_ptr<TestController> makeController(const QString& given = {})
    {
        auto controller = std::make_unique<TestController>(given.isEmpty() ? dsn() : given);
        SentryApplication application;
        application.executableName = QStringLiteral("quillstack");
        application.major = 1;
        application.nonReleaseBuild = 55;
        application.buildDateTime = QDateTime(QDate(2026, 2, 18), QTime(14, 59, 51), QTimeZone::utc());
        application.cachesFolder = mCaches.path();
        controller->setApplication(application);
        return controller;
    }

    QString storeFolder() const { return mCaches.filePath(QStringLiteral("quillstack/sentry")); }
    QStringList storedNames() const { return QDir(storeFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    bool waitForRequests(int count, int timeoutMs = 5000)
    {
        return waitUntil([&] { return server.requests().size() >= count; }, timeoutMs);
    }

    // An error with a fixed stack, innermost first, so documents do not depend on the build.
    static IOException fixedError(const QString& message = QStringLiteral("disk gone"), int number = 5)
    {
        IOException error(message, number);
        error.setStackFrames({{QStringLiteral("RaiseError"), 0x1000}, {QStringLiteral("Main.Work"), 0x2000},
                              {QStringLiteral("Main.Run"), 0x3000}});
        return error;
    }

    QTemporaryDir mCaches;
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone::utc()));
    ServicesOverride services{nullptr, clock};
    RecordingServer server;
};
