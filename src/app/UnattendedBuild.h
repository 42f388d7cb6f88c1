#pragma once
// A command-line build that ends the program when it ends ("-b PROJECT --quit-after-build"), as
// scripts and the run command start it: nobody is there to answer a dialog, and the exit code is
// the answer. Its prompter stands in for every message box and question of the run:
// - before the build runs (opening the project, starting its build), a dialog means the build
//   cannot be done: its text goes to standard error and the run ends with kExitFailed; the dialog
//   is answered "No" (nothing is chosen, saved or sent), or dismissed when it has no "No". A
//   dialog's text is its title and its statement for someone who cannot answer
//   (MessageRequest::statement), else its title, message and explanation;
// - while the build runs, a dialog (another start's request) is written to standard error and the
//   build goes on;
// - the build's own end decides: 0 when the library was made, kExitFailed otherwise, and the
//   message that follows a failed build is written to standard error;
// - once the program closes its windows, dialogs are answered "No" without a word, so that a
//   window closes without saving and its IDE is asked to quit.
// Every message written names the project file of the run, so that a script building several
// projects tells which one failed. Only the first ending counts; a file dialog is never shown.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Prompter;

class UnattendedBuild {
public:
    // The option that makes a command-line build unattended.
    static inline const QString kOption = QStringLiteral("--quit-after-build");
    // Exit code of a run whose build could not be done or did not make the library.
    static constexpr int kExitFailed = 1;

    struct Options {
        // Ends the event loop with an exit code; empty means QCoreApplication::exit.
        std::function<void(int)> quit;
        // Writes one message for the user; empty means a line on standard error.
        std::function<void(const QString&)> write;
        // True while a build runs; empty means App's building flag.
        std::function<bool()> building;
        // The project file the run builds (its native path): a message that does not name it
        // already is written after it ("PATH: message"). Empty for a run without a project.
        QString project;
    };

    UnattendedBuild();
    explicit UnattendedBuild(Options options);
    ~UnattendedBuild();
    UnattendedBuild(const UnattendedBuild&) = delete;
    UnattendedBuild& operator=(const UnattendedBuild&) = delete;

    // True when the command-line arguments ask for an unattended build.
    static bool isRequested(const QStringList& arguments);

    // The prompter to install for the run (Services::setPrompter).
    std::shared_ptr<Prompter> prompter() const { return mPrompter; }

    // Ends the run with kExitFailed and writes message, unless the run has ended already.
    void fail(const QString& message);
    // A build of the run ended; completed means the library replaced the destination.
    void buildEnded(bool completed);
    // The program closes its windows: from now on dialogs are answered without a word. A run that
    // failed without a message gets one now.
    void close();

    bool hasEnded() const { return mEnded; }
    // The run's exit code once it has ended, else loopExitCode (the program ended another way).
    int exitCode(int loopExitCode) const { return mEnded ? mExitCode : loopExitCode; }

    // What the prompter does with a dialog of the given text: see the header. Returns true when
    // the text was written.
    bool onDialog(const QString& text);

private:
    void end(int exitCode);
    void write(const QString& message);

    Options mOptions;
    std::shared_ptr<Prompter> mPrompter;
    bool mEnded = false;
    int mExitCode = 0;
    bool mWritten = false;  // a message of this run reached the user
    bool mSilenced = false; // the run ended with its message: the dialogs that follow are its echoes
    bool mClosing = false;
};
