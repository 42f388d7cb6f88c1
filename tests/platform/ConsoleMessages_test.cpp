// Which messages the program keeps off standard error: exactly the headless platform's notices.

#include "platform/ConsoleMessages.h"

#include "TestSupport.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One table row: a message's type, category, text and platform name, and whether isHeadlessNotice
// should report it as a notice to drop.
struct NoticeCase {
    const char* name;
    QtMsgType type;
    const char* category;
    QString message;
    QString platform;
    bool dropped;
};

// Lets gtest print a failing row by its name instead of dumping the struct's bytes.
[[maybe_unused]] void PrintTo(const NoticeCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeadlessNoticeTest : public testing::TestWithParam<NoticeCase> {};

TEST_P(HeadlessNoticeTest, OnlyTheHeadlessPlatformsNoticesAreDropped)
{
    const NoticeCase& c = GetParam();
    EXPECT_EQ(ConsoleMessages::isHeadlessNotice(c.type, c.category, c.message, c.platform), c.dropped);
}

// Platform name used by the rows that are dropped; the "xcb" rows show the same texts are kept on
// another platform.
const QString kOffscreen = QStringLiteral("offscreen");

// Only default-category warnings on the offscreen platform with a listed text are dropped, and a
// trailing newline does not stop a match. Changing the text, category, type or platform keeps the
// message. The last argument names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessNoticeTest,
    testing::Values(
        NoticeCase{"RaiseOffscreen", QtWarningMsg, "default", QStringLiteral("This plugin does not support raise()"),
                   kOffscreen, true},
        NoticeCase{"SizeHintsOffscreen", QtWarningMsg, "default",
                   QStringLiteral("This plugin does not support propagateSizeHints()"), kOffscreen, true},
        NoticeCase{"NoGraphicsBackendOffscreen", QtWarningMsg, "default",
                   QStringLiteral("No suitable graphics backend found\n"), kOffscreen, true},
        NoticeCase{"RaiseOnX11IsKept", QtWarningMsg, "default", QStringLiteral("This plugin does not support raise()"),
                   QStringLiteral("xcb"), false},
        NoticeCase{"NoGraphicsBackendOnX11IsKept", QtWarningMsg, "default",
                   QStringLiteral("No suitable graphics backend found"), QStringLiteral("xcb"), false},
        NoticeCase{"OtherWarningOffscreenIsKept", QtWarningMsg, "default",
                   QStringLiteral("QFile::open: No such file or directory"), kOffscreen, false},
        NoticeCase{"CategorisedWarningIsKept", QtWarningMsg, "quillstack.build",
                   QStringLiteral("This plugin does not support raise()"), kOffscreen, false},
        NoticeCase{"CriticalIsKept", QtCriticalMsg, "default", QStringLiteral("This plugin does not support raise()"),
                   kOffscreen, false}),
    [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

TEST(ConsoleMessagesRules, TheEnginesInformationalLinesAreOffAndItsWarningsOn)
{
    // kQuietRules turns off info output for the engine's context category and the default category
    // while leaving their warnings on.
    QLoggingCategory::setFilterRules(ConsoleMessages::kQuietRules);
    const QLoggingCategory context("qt.webenginecontext");
    EXPECT_FALSE(context.isInfoEnabled());
    EXPECT_TRUE(context.isWarningEnabled());
    EXPECT_FALSE(QLoggingCategory::defaultCategory()->isInfoEnabled());
    EXPECT_TRUE(QLoggingCategory::defaultCategory()->isWarningEnabled());
    // Empty rules reset the filter, so later tests start from Qt's defaults.
    QLoggingCategory::setFilterRules(QString());
}

TEST(ConsoleMessagesRules, TheUsersOwnLoggingConfigurationStillDecides)
{
    // The user's QtProject/qtlogging.ini turns the engine's start-up report and the uncategorised
    // notes back on; rules a program sets would otherwise rank above that file.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    // Pointing HOME at an empty temporary folder puts the generic config folder inside it. Qt then
    // reads this test's qtlogging.ini, and the user's real file is left untouched.
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // If the config folder does not follow HOME, the test stops rather than write a file outside
    // the temporary folder.
    ASSERT_TRUE(configFolder.startsWith(home.path())) << configFolder.toStdString();
    writeTextFile(QDir(configFolder).filePath(QStringLiteral("QtProject/qtlogging.ini")),
                  "[Rules]\nqt.webenginecontext.info=true\ndefault.info=true\n");
    // install() is expected to let the file's info=true lines win over the quiet rules.
    ConsoleMessages::install();
    const QLoggingCategory context("qt.webenginecontext");
    const bool contextInfo = context.isInfoEnabled();
    const bool defaultInfo = QLoggingCategory::defaultCategory()->isInfoEnabled();

    // Without the file the defaults hold.
    QFile::remove(QDir(configFolder).filePath(QStringLiteral("QtProject/qtlogging.ini")));
    // With the file removed, a second install() applies the quiet rules again, so context info
    // turns off.
    ConsoleMessages::install();
    const bool quietContextInfo = context.isInfoEnabled();
    // HOME and the filter are restored before the checks, so a failing expectation does not leave
    // them changed for later tests.
    qputenv("HOME", savedHome);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(contextInfo);
    EXPECT_TRUE(defaultInfo);
    EXPECT_FALSE(quietContextInfo);
}

} // namespace
