/*
 * Checks the controller's breadcrumb trail: how max_breadcrumbs and persistant_breadcrumbs bound
 * it, where the redaction marker goes, which members each AddBreadcrumb form writes, and that a
 * report carries the trail unchanged. The marker's text holds a count that is shared by the whole
 * process, so the bounds test first runs a small probe trail to learn the current value before its
 * own additions. The last test also walks LastBreadcrumb and RemoveLastBreadcrumb down to an empty
 * trail.
 */
#include "ReportingTestSupport.h"

#include <QRegularExpression>

namespace {
using SentryBreadcrumbsTest = ReportingFixture;

// maximum and persistent go into max_breadcrumbs and persistant_breadcrumbs; adds is how many
// numbered breadcrumbs are added.
struct CleanupCase {
    const char* name;
    qint64 maximum;
    qint64 persistent;
    int adds;
    // The messages left, oldest first; "<marker>" stands for the redaction marker.
    QStringList expected;
    int markerPasses; // how much the process-wide count grows
};

[[maybe_unused]] void PrintTo(const CleanupCase& c, std::ostream* out)
{
    *out << c.name;
}

// Inclusive on both ends: numbered(4, 8) gives "4" to "8", five names.
QStringList numbered(int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names.append(QString::number(i));
    return names;
}

class CleanupTest : public SentryBreadcrumbsTest, public testing::WithParamInterface<CleanupCase> {};

TEST_P(CleanupTest, TrailKeepsItsBoundsWithTheMarkerAfterTheOldest)
{
    const CleanupCase& c = GetParam();
    auto controller = makeController();
    controller->Options->max_breadcrumbs = c.maximum;
    controller->Options->persistant_breadcrumbs = c.persistent;
    // The marker's count is the process's; a probe trail shows where it stands.
    qint64 before = 0;
    {
        // With a maximum of 1, the second addition forces one pass, so the probe's last breadcrumb
        // is the marker and its number is the count after that pass.
        auto probe = makeController();
        probe->Options->max_breadcrumbs = 1;
        probe->Options->persistant_breadcrumbs = 1;
        probe->AddBreadcrumb(QStringLiteral("c"), QStringLiteral("a"), errorLevel::info, Json());
        probe->AddBreadcrumb(QStringLiteral("c"), QStringLiteral("b"), errorLevel::info, Json());
        const QString marker = toQt((*probe->LastBreadcrumb())["message"].get<std::string>());
        // The first run of digits in the marker text becomes the baseline for the expected count.
        before = QRegularExpression(QStringLiteral("(\\d+)")).match(marker).captured(1).toLongLong();
    }
    for (int i = 1; i <= c.adds; ++i)
        controller->AddBreadcrumb(QStringLiteral("step"), QString::number(i), errorLevel::debug,
                                  Json{{"n", i}});
    QStringList messages;
    for (const Json& breadcrumb : controller->breadcrumbs) {
        const QString message = toQt(breadcrumb["message"].get<std::string>());
        // The marker is found by its prefix, and its number must be the baseline plus this row's
        // passes.
        if (message.startsWith(QStringLiteral("<redacted x "))) {
            messages.append(QStringLiteral("<marker>"));
            EXPECT_EQ(message, QStringLiteral("<redacted x %1>").arg(before + c.markerPasses));
            EXPECT_EQ(breadcrumb["category"], "info");
            EXPECT_EQ(breadcrumb["type"], "default");
            EXPECT_EQ(breadcrumb["level"], "info");
            EXPECT_FALSE(breadcrumb.contains("data"));
            EXPECT_TRUE(breadcrumb.contains("timestamp"));
        } else {
            messages.append(message);
        }
    }
    EXPECT_EQ(messages, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanupTest,
    testing::Values(
        CleanupCase{"MarkerAfterThePersistentOnes", 5, 3, 6, QStringList{"1", "2", "3", "<marker>", "6"}, 1},
        CleanupCase{"MarkerCountsEveryPass", 5, 3, 8, QStringList{"1", "2", "3", "<marker>", "8"}, 3},
        CleanupCase{"DefaultsKeepTenMarkerAndNewest", 100, 10, 103,
                    numbered(1, 10) + QStringList{"<marker>"} + numbered(15, 103), 3},
        CleanupCase{"NoPersistentDropsTheOldest", 5, 0, 8, numbered(4, 8), 0},
        CleanupCase{"PersistentBeyondTheMaximumDropsTheOldest", 5, 8, 11, numbered(4, 11), 0},
        CleanupCase{"PersistentEqualToTheMaximumMarksTheNewest", 4, 4, 7, QStringList{"1", "2", "3", "4", "<marker>"}, 3}),
    [](const testing::TestParamInfo<CleanupCase>& info) { return std::string(info.param.name); });

TEST_F(SentryBreadcrumbsTest, EachFormWritesItsMembersInOrder)
{
    auto controller = makeController();
    // An out-of-range level and empty data leave only category and timestamp in the first entry.
    controller->AddBreadcrumb(QStringLiteral("ui"), QString(), static_cast<errorLevel>(5), Json::object());
    // This form writes type, here as an empty string, before category.
    controller->AddBreadcrumb(QString(), QStringLiteral("net"), QStringLiteral("sent"), errorLevel::warning,
                              Json{{"bytes", 3}});
    controller->AddBreadcrumbNavigation(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("went"));
    // The data holds text that is not valid UTF-8; the entry keeps its category, message and level
    // but loses its data.
    controller->AddBreadcrumb(QStringLiteral("bad"), QStringLiteral("m"), errorLevel::error,
                              Json{{"text", std::string("\xff")}});
    // The fixture clock's time in seconds, written the way std::to_string prints a double.
    const double at = 1773480413.0;
    // The serialized texts are compared, so member order is checked too.
    EXPECT_EQ(controller->breadcrumbs.dump(),
              Json::parse(R"([{"category":"ui","timestamp":)" + std::to_string(at) + R"(},)"
                          R"({"type":"","category":"net","timestamp":)" + std::to_string(at) +
                          R"(,"message":"sent","level":"warning","data":{"bytes":3}},)"
                          R"({"type":"navigation","category":"navigation","timestamp":)" + std::to_string(at) +
                          R"(,"data":{"from":"a","to":"b"},"message":"went"},)"
                          R"({"category":"bad","timestamp":)" + std::to_string(at) + R"(,"message":"m","level":"error"}])")
                  .dump());
    // Reports carry the trail and leave it as it was.
    controller->SubmitException(fixedError(), {}, {}, errorLevel::error);
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(Json::parse(server.requests().first().body.toStdString())["breadcrumbs"], controller->breadcrumbs);
    ASSERT_NE(controller->LastBreadcrumb(), nullptr);
    EXPECT_EQ((*controller->LastBreadcrumb())["category"], "bad");
    // Five removals on a trail of four: the extra removal on an empty trail must leave
    // LastBreadcrumb null.
    for (int i = 0; i < 5; ++i)
        controller->RemoveLastBreadcrumb();
    EXPECT_EQ(controller->LastBreadcrumb(), nullptr);
}
} // namespace
