// The program's entry: the process-wide set-up that must come before the application object,
// then the application object, whose opening runs once the event loop has started.

#include "app/App.h"
#include "app/AppInfo.h"
#include "app/AppShellMenus.h"
#include "app/CommandLine.h"
#include "app/MainMenuBar.h"
#include "app/SentryCrashReporter.h"
#include "app/UnattendedBuild.h"
#include "core/FileTypes.h"
#include "editors/VelvaneSyntaxEditor.h"
#include "platform/ConsoleMessages.h"
#include "platform/Services.h"
#include "platform/TerminationSignals.h"
#include "platform/WorkPool.h"
#include "updater/VelvaneUpdater.h"
#include "web/WebEngineSetup.h"
#include "web/WebEngineWarmUp.h"
#include "windows/windowProject.h"

#include <QApplication>
#include <QTimer>
#include <memory>

int main(int argc, char* argv[])
{
    // Made first, so gone last: a second signal while the program ends (the bounded wait for the
    // IDEs that never answered) ends it by that signal even when the wait is over before the bound.
    struct EndAtOnceWhenAsked {
        ~EndAtOnceWhenAsked() { TerminationSignals::completeEndAtOnce(); }
    } endAtOnceWhenAsked;
    // High-resolution drawing; the dark style follows the desktop's own colour scheme.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    InitFileTypes();
    // The web views (release notes, script editors) need their process set up before the
    // application object.
    WebEngineSetup::prepareProcess();
    QApplication application(argc, argv);
    // Warnings on standard error, and nothing else of the libraries' own unless the user's
    // QT_LOGGING_RULES asks for it.
    ConsoleMessages::install();
    QApplication::setApplicationName(QStringLiteral("Quillstack"));
    QApplication::setOrganizationDomain(QStringLiteral("vovura.com"));
    QApplication::setApplicationVersion(applicationVersion().versionText());
    // The application object ends the program with its last window (App::Options::endsWithLastWindow):
    // Qt's own rule would not ask the project windows first, and the recent-projects window only hides.
    QApplication::setQuitOnLastWindowClosed(false);

    App::Options options;
    options.arguments = QCoreApplication::arguments().mid(1);
    // "-b PROJECT --quit-after-build": the program ends when the build has ended, with exit code 0
    // when the library was made. Scripts run it so, with nobody to answer a dialog: every dialog
    // on the way ends the run with its message on standard error (see UnattendedBuild).
    std::unique_ptr<UnattendedBuild> unattended;
    if (UnattendedBuild::isRequested(options.arguments)) {
        UnattendedBuild::Options run;
        if (const BookmarkedFolderItemPtr project = CommandLine::buildProject(options.arguments))
            run.project = project->NativePath();
        // A signal that ends the program at once ends the run with its own exit code: failed until
        // it has ended otherwise.
        TerminationSignals::setExitCodeAtOnce(UnattendedBuild::kExitFailed);
        run.quit = [](int exitCode) {
            TerminationSignals::setExitCodeAtOnce(exitCode);
            QCoreApplication::exit(exitCode);
        };
        unattended = std::make_unique<UnattendedBuild>(std::move(run));
        Services::setPrompter(unattended->prompter());
        options.endUnattendedRun = [run = unattended.get()](const QString& message) { run->fail(message); };
    }
    App app(options);
    app.installUnhandledErrorHandler();
    app.installDocumentOpenedHandler();

    // The subsystems that plug into the shell register here, before the opening runs:
    // the menu bar and its application-level handlers, the recent-projects window
    // (App::setRecentWindowFactory), project windows (App::setProjectWindowFactory) and the crash
    // reporter with the program's DSN (App::setCrashReporterStarter).
    AppShellMenus menus(app);
    installCrashReporting(app);

    // The updater behind Help > Check for Updates. Once the downloaded update is open the program
    // quits the way File > Quit does: each project window asks about its unsaved changes and ends
    // its IDE, and a cancelled question keeps the program running.
    VelvaneUpdater::Host updater;
    updater.versionText = applicationVersion().versionText();
    updater.buildNumber = applicationVersion().nonReleaseBuild;
    updater.quit = [&app](int exitCode) { app.quitApplication(exitCode); };
    updater.bindEditCommand = [](QWidget* owner, const QString& item, std::function<bool()> handler) {
        MainMenuBar::instance().addHandler(owner, item, std::move(handler));
    };
    VelvaneUpdater::install(std::move(updater));

    // An unattended run ends when the first build of a window ends.
    app.setProjectWindowFactory([run = unattended.get()](const BookmarkedFolderItemPtr& file) -> ProjectWindowContract* {
        auto* window = new windowProject(file);
        if (run) {
            QObject::connect(window, &windowProject::buildEnded, window,
                             [run](bool completed) { run->buildEnded(completed); });
        }
        return window;
    });

    // The web engine starts once the first window is on screen, and the script editor's page is made
    // then too: the first script window opens as fast as the later ones. An unattended build opens
    // no editor, and the engine's start would only cost it time.
    if (!unattended)
        WebEngineWarmUp::schedule([] { VelvaneSyntaxEditor::PreparePage(); });

    // Ctrl+C, a closed terminal or a kill end the program the way File > Quit does, so that every
    // window asks its IDE to quit and the IDEs that never answered are ended; an unattended run
    // ends failed. Exit code 128 + the signal's number, as a shell reports a process ended by it.
    // A second signal while the first is carried out ends the program at once.
    app.handleTerminationSignals(TerminationSignals::install());

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app, &App::Event_Closing);
    QTimer::singleShot(0, &app, &App::Event_Opening);
    int exitCode = application.exec();
    // What is left (closing the windows, ending the IDEs that never answered) may block for a few
    // seconds: a signal now ends the program at once.
    TerminationSignals::programEnds();
    if (unattended) {
        // Outside every event loop now: closing the windows asks each one's IDE to quit, and an
        // unsaved project is left as it is on disk.
        unattended->close();
        QApplication::closeAllWindows();
        exitCode = unattended->exitCode(exitCode);
    }
    // The closed windows' builds left their temporary files to the work pool: they are removed
    // before the program ends, not left behind.
    WorkPool::waitForDone();
    return exitCode;
}
