#pragma once
// The updater's test bed: a local feed server, a scripted prompter, recording desktop services,
// a recording release-notes view, a private downloads folder and a recorded quit.

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "platform/DesktopServices.h"
#include "platform/Json.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "updater/VelvaneUpdater.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the notes view was asked to do.
struct NotesLog {
    QString userAgent;
    QList<QPair<QString, QUrl>> loads; // user agent at the time, address
    QStringList edits;
};

class RecordingNotesView : public ReleaseNotesView {
public:
    RecordingNotesView(QWidget* parent, std::shared_ptr<NotesLog> log) : mWidget(new QWidget(parent)), mLog(std::move(log)) {}
    ~RecordingNotesView() override { delete mWidget.data(); }
    QWidget* widget() override { return mWidget; }
    void setUserAgent(const QString& userAgent) override { mLog->userAgent = userAgent; }
    void load(const QUrl& url) override { mLog->loads.append({mLog->userAgent, url}); }
    bool editCommand(const QString& itemName) override
    {
        mLog->edits.append(itemName);
        return true;
    }

private:
    QPointer<QWidget> mWidget;
    std::shared_ptr<NotesLog> mLog;
};

inline const QString kTestBundle = QStringLiteral("com.vovura.quillstack");

// A feed body with one entry for kTestBundle; platforms as given.
inline QByteArray feedBody(const Json& entry)
{
    Json feed = Json::object();
    feed["com.example.other"] = Json{{"buildNumber", 999}};
    feed[toStd(kTestBundle)] = entry;
    return QByteArray::fromStdString(toCompactJson(feed));
}

// Where a test saves the picture of a window (build/screenshots).
inline QString screenshotPath(const QString& name)
{
    const QString folder = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    return QDir(folder).absoluteFilePath(name);
}

// A stand-in for the application icon: a blue tile with a downward arrow, wider than high so the
// window has to fit it.
inline QPixmap drawLogo()
{
    QPixmap logo(160, 128);
    logo.fill(Qt::transparent);
    QPainter g(&logo);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, 128);
    tile.setColorAt(0, QColor(0x2F, 0xA4, 0xE7));
    tile.setColorAt(1, QColor(0x03, 0x3C, 0x73));
    g.setPen(Qt::NoPen);
    g.setBrush(tile);
    g.drawRoundedRect(QRectF(4, 4, 152, 120), 24, 24);
    g.setBrush(QColor(0xF8, 0xF9, 0xFA));
    g.drawRect(QRectF(68, 24, 24, 44));
    g.drawPolygon(QPolygonF{QPointF(48, 64), QPointF(112, 64), QPointF(80, 100)});
    return logo;
}

class UpdaterTest : public testing::Test {
protected:
    UpdaterTest()
        : prompter(std::make_shared<ScriptedPrompter>()), desktop(std::make_shared<FakeDesktopServices>()),
          services(prompter, nullptr, desktop), notes(std::make_shared<NotesLog>())
    {
        VelvaneUpdater::Host host;
        host.versionText = QStringLiteral("1.0.0");
        host.buildNumber = 55;
        host.quit = [this](int code) { exitCodes.append(code); };
        host.downloadsFolder = downloads.path();
        // Long enough that a loaded test machine never stalls a download or misses the feed's
        // deadline by accident; the tests of those bounds set short ones.
        host.downloadLimits.stallWindowMs = 20000;
        host.feedDeadlineMs = 20000;
        // The same for the probe: only the test of a probe without an answer waits the real bound.
        host.probeTimeoutMs = 20000;
        host.notesView = [log = notes](QWidget* parent) { return std::make_unique<RecordingNotesView>(parent, log); };
        host.platformKeys = QStringList{QStringLiteral("linux-x86-64"), QStringLiteral("linux-x86"), QStringLiteral("linux")};
        VelvaneUpdater::setHost(host);
        logo = drawLogo();
    }
    ~UpdaterTest() override
    {
        // A window a failed test left behind must not stop the next test's check.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("VelvaneUpdater"))
                delete widget;
        }
        EXPECT_FALSE(VelvaneUpdater::isChecking());
        VelvaneUpdater::setHost({});
        takeUnhandledErrors();
    }

    // Serves a feed offering build 56 as "2.0" whose download is body at path.
    void offer(const QByteArray& body, const QString& digest = {}, const QString& path = QStringLiteral("/dl/Setup-2.0.tar.gz"))
    {
        Json platform = Json{{"url", toStd(server.url(path))}};
        if (!digest.isEmpty())
            platform["digest"] = toStd(digest);
        serveFeed(Json{{"buildNumber", 56}, {"versionString", "2.0"}, {"notes", toStd(server.url("/notes.html"))},
                       {"platforms", Json{{"linux", platform}}}});
        server.answer(path, {200, body});
    }
    void serveFeed(const Json& entry) { server.answer(QStringLiteral("/feed.json"), {200, feedBody(entry), "application/json"}); }

    void check(bool silent = false) { VelvaneUpdater::Check(kTestBundle, server.url(QStringLiteral("/feed.json")), silent, logo); }

    // The update window on screen, or null.
    static VelvaneUpdater* shownWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("VelvaneUpdater") && widget->isVisible())
                return static_cast<VelvaneUpdater*>(widget);
        }
        return nullptr;
    }
    // Runs the loop until the check shows its window or ends; returns the window shown.
    static VelvaneUpdater* settle()
    {
        waitUntil([] { return shownWindow() || !VelvaneUpdater::isChecking(); }, 10000);
        return shownWindow();
    }
    template <typename T>
    static T* control(QWidget* window, const char* name)
    {
        return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    static QString text(QWidget* window, const char* name)
    {
        auto* label = control<QLabel>(window, name);
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // The messages shown so far, in order.
    QStringList messages() const
    {
        QStringList shown;
        for (const ScriptedPrompter::Prompt& prompt : prompter->prompts())
            shown << prompt.message;
        return shown;
    }
    QStringList downloadedFiles() const { return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    // Confirms Cancel on the shown window and waits for it to go.
    void cancelWindow()
    {
        VelvaneUpdater* window = shownWindow();
        ASSERT_NE(window, nullptr);
        prompter->answerButton(VelvaneUpdater::TextYes);
        control<QPushButton>(window, "buttonCancel")->click();
        ASSERT_TRUE(waitUntil([] { return !VelvaneUpdater::isChecking(); }));
    }

    LocalHttpServer server;
    QTemporaryDir downloads;
    std::shared_ptr<ScriptedPrompter> prompter;
    std::shared_ptr<FakeDesktopServices> desktop;
    ServicesOverride services;
    std::shared_ptr<NotesLog> notes;
    QList<int> exitCodes;
    QPixmap logo;
};
