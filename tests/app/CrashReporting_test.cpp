// The crash path of the program in one process: the application object, its menus and the crash
// reporter it runs with, a scripted answer to the dialog and a recording stand-in for the service.

#include "AppTestSupport.h"

#include "app/AppMenuCommands.h"
#include "app/AppShellMenus.h"
#include "app/MainMenuBar.h"
#include "app/SentryCrashReporter.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include "../reporting/RecordingServer.h"

#include <QAction>
#include <QDir>
#include <nlohmann/json.hpp>

namespace {
class CrashReportingTest : public AppFixture {
protected:
    void SetUp() override
    {
        mPreviousCaches = qgetenv("XDG_CACHE_HOME");
        mPreviousDSN = qgetenv("QUILLSTACK_SENTRY_DSN");
        qputenv("XDG_CACHE_HOME", path(QStringLiteral("cache")).toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_CACHE_HOME", mPreviousCaches);
        qputenv("QUILLSTACK_SENTRY_DSN", mPreviousDSN);
        AppFixture::TearDown();
    }

    QByteArray mPreviousCaches;
    QByteArray mPreviousDSN;
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services{prompter};
};

TEST_F(CrashReportingTest, DSNComesFromTheEnvironmentWhenSetEvenEmpty)
{
    qputenv("QUILLSTACK_SENTRY_DSN", " https://k@o1.example.com/3 \n");
    EXPECT_EQ(configuredCrashReportDSN(), QStringLiteral("https://k@o1.example.com/3"));
    qputenv("QUILLSTACK_SENTRY_DSN", "");
    EXPECT_EQ(configuredCrashReportDSN(), QString());
    // An empty DSN registers no reporter: the program runs without one.
    auto app = makeApp();
    installCrashReporting(*app);
    app->Event_Opening();
    EXPECT_EQ(app->sentry(), nullptr);
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_TRUE(app->isFirstInstance());
}

// An exception in a menu handler reaches the dialog; "Yes" sends one report of the error, stored
// before it is sent and removed once the service took it, and one session update that opens and
// ends a session with the status abnormal and the one error.
TEST_F(CrashReportingTest, ErrorInAMenuHandlerAnsweredYesIsReported)
{
    RecordingServer server;
    qputenv("QUILLSTACK_SENTRY_DSN",
            QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42").arg(server.port()).toUtf8());
    auto app = makeApp();
    auto menus = std::make_unique<AppShellMenus>(*app);
    // The real starter, with the store in this test's own folder: the user's caches folder is
    // shared by every test process running at the same time, and a report another one left there
    // would be re-sent to this test's server.
    const QString caches = path(QStringLiteral("cache"));
    const QString dsn = configuredCrashReportDSN();
    app->setCrashReporterStarter(
        [caches](const QString& dsn) -> std::shared_ptr<CrashReportController> {
            std::shared_ptr<CrashReportController> reporter = sentryCrashReporterStarter()(dsn);
            SentryReporting::SentryControllerPtr controller = SentryReporting::SentryController::GetInstance(dsn);
            SentryReporting::SentryApplication application = controller->application();
            application.cachesFolder = caches;
            controller->setApplication(application);
            return reporter;
        },
        dsn);
    const UnhandledErrorHandler previous = setUnhandledErrorHandler({});
    app->installUnhandledErrorHandler();
    app->Event_Opening();
    ASSERT_NE(app->sentry(), nullptr);
    EXPECT_FALSE(app->sentry()->saveBeforeSending());

    MainMenuBar& bar = MainMenuBar::instance();
    bar.addHandler(&menus->commands(), QStringLiteral("HelpAbout"), []() -> bool {
        throw IOException(QStringLiteral("The about box is gone"), 9);
    });
    prompter->answerButton(QStringLiteral("Yes"));
    bar.item(QStringLiteral("HelpAbout"))->trigger();
    setUnhandledErrorHandler(previous);

    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts().first().title, QStringLiteral("Oopsie!"));
    // The session update has gone out before the handler returned; the report may still be on its way.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 2; }));
    waitUntil([] { return false; }, 300);
    ASSERT_EQ(server.requests().size(), 2);
    const bool storeFirst = server.requests().at(0).path == "/api/42/store/";
    const RecordingServer::Request& store = server.requests().at(storeFirst ? 0 : 1);
    const RecordingServer::Request& session = server.requests().at(storeFirst ? 1 : 0);
    EXPECT_EQ(store.path, "/api/42/store/");
    EXPECT_EQ(session.path, "/api/42/envelope/");
    const QList<QByteArray> lines = session.body.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), "{}");
    EXPECT_EQ(lines.at(1), "{\"type\":\"session\"}");
    const auto update = nlohmann::ordered_json::parse(lines.at(2).toStdString());
    EXPECT_EQ(update["status"], "abnormal");
    EXPECT_EQ(update["errors"], 1);
    EXPECT_EQ(update["init"], true);
    EXPECT_EQ(update["attrs"]["release"], "Vovura_Zavuver@1.0.0+55");
    const auto event = nlohmann::ordered_json::parse(store.body.toStdString());
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["release"], "Vovura_Zavuver@1.0.0+55");
    EXPECT_EQ(event["exception"][0]["type"], "IOException");
    EXPECT_EQ(event["exception"][0]["value"], "The about box is gone - ErrorNumber: 9");
    EXPECT_EQ(event["exception"][0]["mechanism"]["handled"], false);
    EXPECT_FALSE(app->sentry()->saveBeforeSending());
    // Taken by the service: the copy written before sending is gone.
    const QDir store_(app->sentry() ? QDir(caches).filePath(QStringLiteral("app_tests/sentry")) : QString());
    ASSERT_TRUE(store_.exists()) << store_.path().toStdString();
    EXPECT_TRUE(waitUntil([&] { return store_.entryList(QDir::Files).isEmpty(); })) << store_.path().toStdString();
    EXPECT_EQ(store.method, "POST");
    menus.reset();
}
} // namespace
