#pragma once
// Doubles and a fixture for the application object's tests.

#include "app/App.h"
#include "app/MainMenuBar.h"
#include "app/ProjectWindowContract.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

// A project window that records what the shell asks of it in a shared log. On screen, it shows
// itself when made and comes forward (restored when minimised) when asked, as the program's
// project window does.
class FakeProjectWindow : public QWidget, public ProjectWindowContract {
public:
    FakeProjectWindow(BookmarkedFolderItemPtr file, QStringList* log, bool onScreen = false)
        : mFile(std::move(file))
        , mLog(log)
        , mOnScreen(onScreen)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        record(QStringLiteral("create"));
        if (mOnScreen)
            show();
    }

    QWidget* window() override { return this; }
    BookmarkedFolderItemPtr projectFile() const override { return mFile; }
    IDESocket* socket() const override { return mSocket; }
    void onSocketAvailable(IDESocket* socket) override
    {
        EXPECT_EQ(socket, mSocket);
        record(QStringLiteral("available"));
    }
    void onSocketUnavailable(IDESocket*) override { record(QStringLiteral("unavailable")); }
    void onSocketFailed(IDESocket*, const QString&) override { record(QStringLiteral("failed")); }
    void Build() override { record(QStringLiteral("build")); }
    void showWindow() override
    {
        record(QStringLiteral("show"));
        if (mOnScreen)
            MainMenuBar::bringForward(this);
    }

    void setSocket(IDESocket* socket) { mSocket = socket; }
    QString name() const { return mFile ? mFile->NativePath() : QStringLiteral("untitled"); }

private:
    void record(const QString& what) { mLog->append(what + QLatin1Char(':') + name()); }

    BookmarkedFolderItemPtr mFile;
    QStringList* mLog;
    bool mOnScreen;
    IDESocket* mSocket = nullptr;
};

class AppFixture : public testing::Test {
protected:
    QString dataFolder() const { return mRoot.filePath(QStringLiteral("data/com.vovura.quillstack")); }
    QString path(const QString& name) const { return mRoot.filePath(name); }
    // A project file that exists (a missing one opens no window), as path() names it.
    QString project(const QString& name) const
    {
        writeTextFile(path(name), "{}");
        return path(name);
    }

    App::Options options(QStringList arguments = {})
    {
        App::Options result;
        result.dataFolder = dataFolder();
        result.arguments = std::move(arguments);
        result.forwardingQuitDelayMs = 100;
        result.forwardingRetryWindowMs = 300;
        result.quit = [this](int code) { exitCodes.append(code); };
        result.reportFailure = [this](const QString& message) { failures.append(message); };
        return result;
    }

    // An application object with the project and recent windows replaced by recording doubles.
    std::unique_ptr<App> makeApp(QStringList arguments = {}) { return makeAppWith(options(std::move(arguments))); }
    std::unique_ptr<App> makeAppWith(App::Options options)
    {
        auto app = std::make_unique<App>(std::move(options));
        app->setProjectWindowFactory([this](const BookmarkedFolderItemPtr& file) {
            auto* window = new FakeProjectWindow(file, &log, projectWindowsOnScreen);
            windows.append(window);
            return window;
        });
        app->setRecentWindowFactory([this] {
            log.append(QStringLiteral("create:recent"));
            if (onRecentWindowCreated)
                onRecentWindowCreated();
            return new QWidget;
        });
        return app;
    }

    // Writes bytes to the application's single-instance socket as one later instance would.
    void forward(const App& app, const QList<QByteArray>& writes)
    {
        QLocalSocket socket;
        socket.connectToServer(app.socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        for (const QByteArray& bytes : writes) {
            socket.write(bytes);
            socket.flush();
            socket.waitForBytesWritten(1000);
            waitUntil([] { return false; }, 30);
        }
        socket.disconnectFromServer();
        waitUntil([] { return false; }, 30);
    }

    void TearDown() override
    {
        for (const QPointer<FakeProjectWindow>& window : std::as_const(windows))
            delete window.data();
    }

    QTemporaryDir mRoot;
    // Every dialog of a test is answered and recorded here unless the test installs its own.
    std::shared_ptr<ScriptedPrompter> dialogs = std::make_shared<ScriptedPrompter>();
    ServicesOverride dialogsInstalled{dialogs};
    QStringList log;
    QList<QPointer<FakeProjectWindow>> windows;
    QList<int> exitCodes;
    QStringList failures;
    std::function<void()> onRecentWindowCreated;
    // Project windows show themselves when made, as the program's do.
    bool projectWindowsOnScreen = false;
};
