// Which messages the program keeps off standard error: exactly the headless platform's notices.

#include "platform/ConsoleMessages.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

struct NoticeCase {
    const char* name;
    QtMsgType type;
    const char* category;
    QString message;
    QString platform;
    bool dropped;
};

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

const QString kOffscreen = QStringLiteral("offscreen");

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
    QLoggingCategory::setFilterRules(ConsoleMessages::kQuietRules);
    const QLoggingCategory context("qt.webenginecontext");
    EXPECT_FALSE(context.isInfoEnabled());
    EXPECT_TRUE(context.isWarningEnabled());
    EXPECT_FALSE(QLoggingCategory::defaultCategory()->isInfoEnabled());
    EXPECT_TRUE(QLoggingCategory::defaultCategory()->isWarningEnabled());
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
