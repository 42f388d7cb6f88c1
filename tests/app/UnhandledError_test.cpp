/*
 * Tests how App starts its crash reporter at opening and answers an error that escapes event
 * handling. startedApp gives App a starter that records the DSN it is handed and returns the
 * recording reporter, then calls Event_Opening. The scripted prompter gives queued button answers
 * in order and keeps every prompt it showed. The reporter's calls list shows what App asked and in
 * what order, with the save-before-sending flag as it stood at each call.
 */
#include "AppTestSupport.h"

#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QFileInfo>

namespace {
// Records what the shell asks of the crash reporter, with the save-before-sending flag at the time.
class RecordingCrashReporter : public CrashReportController {
public:
    void SendOfflineExceptions() override { calls.append(QStringLiteral("resend")); }
    void applyApplicationOptions() override { calls.append(QStringLiteral("options")); }
    bool saveBeforeSending() const override { return save; }
    void setSaveBeforeSending(bool value) override { save = value; }
    // Records the flag and the described error before throwing NetworkException when failSubmit is
    // set, so the call is listed even when it fails.
    void submitUnhandledError(std::exception_ptr error) override
    {
        calls.append(QStringLiteral("submit save=%1 %2").arg(save).arg(describeException(error)));
        if (failSubmit)
            throw NetworkException(QStringLiteral("offline"), 7);
    }
    void sendAbnormalSession() override { calls.append(QStringLiteral("session save=%1").arg(save)); }

    QStringList calls;
    bool save = false;
    bool failSubmit = false;
};

class UnhandledErrorTest : public AppFixture {
protected:
    // The starter ignores its own argument's origin and returns the shared recording reporter,
    // storing the DSN it was given.
    std::unique_ptr<App> startedApp(const QString& dsn = QStringLiteral("https://0123@example.invalid/1"))
    {
        auto app = makeApp();
        app->setCrashReporterStarter(
            [this](const QString& given) {
                starterDSN = given;
                return reporter;
            },
            dsn);
        app->Event_Opening();
        return app;
    }

    // A fresh exception each call; describeException renders it as "IOException: disk gone (5)".
    std::exception_ptr error() const { return std::make_exception_ptr(IOException(QStringLiteral("disk gone"), 5)); }

    std::shared_ptr<RecordingCrashReporter> reporter = std::make_shared<RecordingCrashReporter>();
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    // App's dialogs reach this prompter, which the prompt checks below read back.
    ServicesOverride services{prompter};
    QString starterDSN;
};

TEST_F(UnhandledErrorTest, StartsTheReporterFirstWithTheProgramDSN)
{
    auto app = startedApp();
    EXPECT_EQ(starterDSN, QStringLiteral("https://0123@example.invalid/1"));
    EXPECT_EQ(app->sentry(), reporter.get());
    // At opening, offline reports are resent first and the application options applied second.
    EXPECT_EQ(reporter->calls, (QStringList{QStringLiteral("resend"), QStringLiteral("options")}));
    EXPECT_TRUE(app->isListening());
}

TEST_F(UnhandledErrorTest, MissingOrPlaceholderDSNEndsWithExitCodeOneBeforeAnythingElse)
{
    // No DSN and a placeholder in two letter cases; each must end with kExitNoCrashReportDSN
    // before the starter runs (starterDSN stays null), before the instance check and before any
    // socket is made.
    for (const QString& dsn : {QString(), QStringLiteral("<<YOUR DSN>>"), QStringLiteral("<<your dsn>>")}) {
        exitCodes.clear();
        auto app = startedApp(dsn);
        EXPECT_EQ(exitCodes, QList<int>{App::kExitNoCrashReportDSN}) << dsn.toStdString();
        EXPECT_EQ(app->sentry(), nullptr);
        EXPECT_TRUE(starterDSN.isNull());
        EXPECT_FALSE(app->isFirstInstance());
        EXPECT_FALSE(QFileInfo::exists(app->socketPath()));
    }
    EXPECT_TRUE(reporter->calls.isEmpty());
}

struct AnswerCase {
    const char* name;
    std::optional<QString> answer; // none: the dialog is dismissed
    bool failSubmit;
    QStringList expectedCalls;
};

// Names the case in test output instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnhandledAnswerTest : public UnhandledErrorTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(UnhandledAnswerTest, AsksOnceAndKeepsRunning)
{
    auto app = startedApp();
    reporter->calls.clear();
    reporter->failSubmit = GetParam().failSubmit;
    // With no answer queued, the prompt is dismissed.
    if (GetParam().answer)
        prompter->answerButton(*GetParam().answer);
    EXPECT_TRUE(app->Event_UnhandledException(error()));
    ASSERT_EQ(prompter->prompts().size(), 1);
    const ScriptedPrompter::Prompt& prompt = prompter->prompts().constFirst();
    EXPECT_EQ(prompt.title, QStringLiteral("Oopsie!"));
    EXPECT_EQ(prompt.message, QStringLiteral("An error has occurred. Would you like to submit it to the developer?"));
    EXPECT_EQ(prompt.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(reporter->calls, GetParam().expectedCalls);
    // Whatever the answer, the flag is off afterwards, even after a submit that threw.
    EXPECT_FALSE(reporter->save) << "writing before sending is on only for the agreed report";
    EXPECT_TRUE(exitCodes.isEmpty());
}

// No and dismissal send nothing; Yes submits with saving on and then sends the session; a submit
// that throws skips the session and ends no process.
INSTANTIATE_TEST_SUITE_P(
    Table, UnhandledAnswerTest,
    testing::Values(AnswerCase{"No", QStringLiteral("No"), false, {}},
                    AnswerCase{"EscapeActsLikeNo", std::nullopt, false, {}},
                    AnswerCase{"YesSubmitsThenSendsSession",
                               QStringLiteral("Yes"),
                               false,
                               {QStringLiteral("submit save=1 IOException: disk gone (5)"), QStringLiteral("session save=1")}},
                    AnswerCase{"FailedSubmitIsSilent",
                               QStringLiteral("Yes"),
                               true,
                               {QStringLiteral("submit save=1 IOException: disk gone (5)")}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(UnhandledErrorTest, InstalledHandlerAsksForEveryErrorThatEscapesASlot)
{
    auto app = startedApp();
    reporter->calls.clear();
    // Clears the global handler and keeps the old one, restored after the two errors so the other
    // tests keep theirs.
    const UnhandledErrorHandler previous = setUnhandledErrorHandler({});
    app->installUnhandledErrorHandler();
    prompter->answerButton(QStringLiteral("No"));
    prompter->answerButton(QStringLiteral("Yes"));
    // Each error escapes guarded and reaches the installed handler; the first gets No, the second
    // Yes, so only the second is submitted.
    guarded([] { throw KeyNotFoundException(QStringLiteral("first"), 1); });
    guarded([] { throw KeyNotFoundException(QStringLiteral("second"), 2); });
    setUnhandledErrorHandler(previous);
    EXPECT_EQ(prompter->prompts().size(), 2);
    EXPECT_EQ(reporter->calls, (QStringList{QStringLiteral("submit save=1 KeyNotFoundException: second (2)"),
                                            QStringLiteral("session save=1")}));
}

TEST_F(UnhandledErrorTest, WithoutAReporterYesSendsNothingAndTheProgramGoesOn)
{
    // No starter is set, so there is no reporter; Yes is shown but has nothing to send through.
    auto app = makeApp();
    app->Event_Opening();
    prompter->answerButton(QStringLiteral("Yes"));
    EXPECT_TRUE(app->Event_UnhandledException(error()));
    EXPECT_EQ(prompter->prompts().size(), 1);
    EXPECT_TRUE(exitCodes.isEmpty());
}
} // namespace
