/*
 * Checks the about box: its version line, icon placement, texts set on opening, fixed size, the
 * ways it closes and how it looks when drawn. The version tests switch the process time zone with
 * LocalZone, so the build date is formatted as local time in several zones. The texts test injects
 * a fake clock and a fake desktop service through ServicesOverride, then reads labels by object
 * name with labelText. Screenshots go to a folder next to the binary folder so the drawn window
 * can be inspected after a run.
 */
#include "TestSupport.h"
#include "app/AppIcon.h"
#include "app/AppInfo.h"
#include "app/windowAbout.h"
#include "controls/VelvaneColors.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Services.h"
#include "platform/TitleBarStyling.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimeZone>
#include <QWindow>
#include <gtest/gtest.h>
#include <ctime>

namespace {

// Resolves name inside a screenshots folder one level above binDir(), creating the folder first;
// mkpath also succeeds when the folder already exists.
QString screenshotPath(const QString& name)
{
    const QString folder = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(name);
}

// Runs the test under another local time zone and puts the old one back.
class LocalZone {
public:
    // Records whether TZ was set at all, not only its value, so the destructor can tell an unset
    // variable from an empty one.
    explicit LocalZone(const char* tz) : mHad(qEnvironmentVariableIsSet("TZ")), mOld(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // tzset makes the C library read TZ again, so later local-time conversions use the new
        // zone.
        tzset();
    }
    ~LocalZone()
    {
        // Puts back the earlier value, or removes TZ when there was none, then calls tzset again
        // so later tests run in the original zone.
        if (mHad)
            qputenv("TZ", mOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool mHad;
    QByteArray mOld;
};

// Finds a label by object name and returns its text, or "<missing>", so a renamed or absent label
// fails the comparison with a readable value instead of dereferencing null.
QString labelText(windowAbout& window, const char* name)
{
    auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

TEST(windowAbout, VersionLineUsesTheLocalDateOfTheBuild)
{
    // 2026-02-18 14:59:51 UTC, late enough that far-east zones are already on the next day.
    const QDateTime build = QDateTime::fromSecsSinceEpoch(1771426791, QTimeZone::utc());
    // A default AppVersion prints as 1.0.0, as every expectation in the loop shows.
    AppVersion version;
    struct Case {
        const char* tz;
        const char* expected;
    };
    // XST-14 is POSIX notation for fourteen hours ahead of UTC: 14:59:51 plus 14 hours is 04:59:51
    // on the 19th. YST+10 is ten hours behind: 04:59:51 on the 18th, so the date stays the same.
    for (const Case& c : {Case{"UTC0", "Version 1.0.0 (2026-02-18)"}, Case{"XST-14", "Version 1.0.0 (2026-02-19)"},
                          Case{"YST+10", "Version 1.0.0 (2026-02-18)"}}) {
        SCOPED_TRACE(c.tz);
        LocalZone zone(c.tz);
        EXPECT_EQ(windowAbout::versionText(version, build), QString::fromLatin1(c.expected));
        // The same instant given in local time must give the same date, so versionText depends on
        // the instant and not on how the QDateTime is expressed.
        EXPECT_EQ(windowAbout::versionText(version, build.toLocalTime()), QString::fromLatin1(c.expected));
    }
    // Each part is printed as a plain number, so 12.0.7 keeps its zero minor part.
    version.major = 12;
    version.minor = 0;
    version.revision = 7;
    LocalZone zone("UTC0");
    EXPECT_EQ(windowAbout::versionText(version, build), QStringLiteral("Version 12.0.7 (2026-02-18)"));
}

TEST(windowAbout, BuiltProgramShowsItsOwnBuildDate)
{
    // A zone far ahead of UTC exposes any mix-up between local and UTC dates whenever the build
    // ran late in the UTC day.
    LocalZone zone("XST-14");
    windowAbout window;
    window.show();
    EXPECT_EQ(labelText(window, "labelVersion"),
              QStringLiteral("Version 1.0.0 (%1)").arg(BuildDateTime().date().toString(QStringLiteral("yyyy-MM-dd"))));
    // Pins the fixed prefix without relying on BuildDateTime, which also produces the expected
    // value in the check above.
    EXPECT_TRUE(labelText(window, "labelVersion").startsWith(QStringLiteral("Version 1.0.0 (")));
}

TEST(windowAbout, IconIsScaledToFitAndCentred)
{
    struct Case {
        QSizeF picture;
        QRectF expected;
    };
    // The expectations match fitting the picture into a 64 by 58 area centred in the 74 by 68
    // canvas. A square becomes 58 by 58 at (8, 5), since (74 − 58) / 2 = 8 and (68 − 58) / 2 = 5.
    // A 2:1 picture becomes 64 by 32 at (5, 18). The 16 by 16 case shows that small pictures are
    // scaled up too.
    for (const Case& c : {Case{{512, 512}, {8, 5, 58, 58}}, Case{{200, 100}, {5, 18, 64, 32}},
                          Case{{16, 16}, {8, 5, 58, 58}}}) {
        EXPECT_EQ(windowAbout::iconRect({74, 68}, c.picture), c.expected);
    }
    // Two calls return the same object with the same cache key, so the icon pixmap is built once
    // and shared.
    const QPixmap& first = ZazoQuillstackIcon();
    const QPixmap& second = ZazoQuillstackIcon();
    EXPECT_EQ(&first, &second);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
}

TEST(windowAbout, OpeningSetsTheTextsOnceAndTheWebsiteLinkOpensTheSite)
{
    auto clock = std::make_shared<FakeClock>(QDateTime(QDate(2031, 5, 4), QTime(10, 0)));
    auto desktop = std::make_shared<FakeDesktopServices>();
    ServicesOverride services(nullptr, clock, desktop);
    windowAbout window;
    EXPECT_EQ(window.size(), QSize(406, 164));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Zazo Quillstack"));
    window.show();
    EXPECT_TRUE(window.property(TitleBarStyling::kStyledProperty).toBool());
    EXPECT_EQ(labelText(window, "labelName"), QStringLiteral("Zazo Quillstack"));
    EXPECT_EQ(labelText(window, "labelCopyright"), QStringLiteral("Copyright © 2031 Vovura"));
    EXPECT_EQ(labelText(window, "labelWebsite"), QStringLiteral("Website"));

    // Moving the clock into the next year and reopening checks that the texts are filled on the
    // first show only.
    clock->setNow(QDateTime(QDate(2032, 1, 1), QTime(0, 0)));
    window.hide();
    window.show();
    EXPECT_EQ(labelText(window, "labelCopyright"), QStringLiteral("Copyright © 2031 Vovura")); // texts of the opening

    auto* website = window.findChild<QLabel*>(QStringLiteral("labelWebsite"));
    ASSERT_NE(website, nullptr);
    // Exactly one request must reach the desktop service, carrying the website address.
    QTest::mouseClick(website, Qt::LeftButton);
    ASSERT_EQ(desktop->requests.size(), 1);
    EXPECT_EQ(desktop->requests[0].target, windowAbout::kWebsiteAddress);
    EXPECT_TRUE(window.isVisible()); // the link's own click does not hide the window
}

// The about box has one size and no buttons in its title bar: the window system is told its
// smallest and largest size are that size and is offered no close, minimise or maximise button.
TEST(windowAbout, HasAFixedSizeAndNoTitleBarButtons)
{
    windowAbout window;
    window.show();
    // Lets pending show events run so the native window exists and carries its size limits before
    // they are read.
    QCoreApplication::processEvents();
    const QSize size(windowAbout::kWidth, windowAbout::kHeight);
    EXPECT_EQ(window.size(), size);
    EXPECT_EQ(window.minimumSize(), size);
    EXPECT_EQ(window.maximumSize(), size);
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->minimumSize(), size);
    EXPECT_EQ(window.windowHandle()->maximumSize(), size);
    const Qt::WindowFlags flags = window.windowHandle()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowFullscreenButtonHint));
    // Requests both below and above the fixed size are refused.
    for (const QSize asked : {QSize(64, 64), QSize(800, 700)}) {
        window.resize(asked);
        EXPECT_EQ(window.size(), size);
    }
    window.showMaximized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), size);
}

TEST(windowAbout, HidesOnClickDeactivationReturnAndEscape)
{
    windowAbout window;
    QWidget other;
    // Shows the box through showAbout, activates it and waits, because the deactivation case needs
    // the box to have been active first.
    const auto showActive = [&] {
        window.showAbout();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    };

    ASSERT_TRUE(showActive());
    // An ordinary key leaves the box open, while a click inside it hides it.
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_TRUE(window.isVisible());
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(300, 110));
    EXPECT_FALSE(window.isVisible());

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        ASSERT_TRUE(showActive());
        QTest::keyClick(&window, key);
        EXPECT_FALSE(window.isVisible());
    }

    ASSERT_TRUE(showActive());
    other.show();
    QApplication::setActiveWindow(&other);
    // Activating another window hides the box through deactivation, which arrives asynchronously,
    // so the test polls instead of checking at once.
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

TEST(windowAbout, Screenshot)
{
    windowAbout window;
    window.show();
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    ASSERT_TRUE(image.save(screenshotPath(QStringLiteral("windowAbout.png"))));
    // The corner pixel shows the dark blue window background.
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), VelvaneColors::toQColor(VelvaneColors::DarkBlue).rgb());
    // The icon is drawn inside its canvas: its centre is not the background.
    EXPECT_NE(image.pixelColor(57, 54).rgb(), VelvaneColors::toQColor(VelvaneColors::DarkBlue).rgb());
}
