#pragma once
// A build action that runs a shell script of the user's, one command per line. A build step starts
// it and goes on when it has ended, so the event loop keeps running meanwhile; the script runs in a
// process group of its own, which a forced cancel ends as a whole.

#include "core/BuildAction.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

class BuildActionShellScript : public BuildAction {
public:
    // How a run ended: nothing when the script exited with status 0, otherwise the failure.
    using Outcome = std::optional<RuntimeException>;
    using FinishedHandler = std::function<void(const Outcome&)>;

    // Reads "name" and "content" (absent: empty).
    explicit BuildActionShellScript(const Json& object);
    explicit BuildActionShellScript(const QString& name = {}, const QString& content = {});
    // Ends a script that still runs, with everything it started.
    ~BuildActionShellScript() override;

    // Runs the script with the placeholders expanded through /bin/sh with errexit and the program's
    // own PATH, waiting (without a time-out) until it ends. Returns true when it exits with status 0;
    // throws RuntimeException carrying the exit status and the end of the output otherwise, or when
    // the shell cannot be started. A run that Start began is killed first. Blocks the calling
    // thread: a build step uses Start.
    bool Execute() override;
    // Starts the same run as Execute and returns at once. finished is called later on this thread,
    // never from within Start, once the script has ended: with nothing, or with the failure that
    // Execute would throw. A run still going is killed first. A run that is killed, or whose action
    // is destroyed, calls nothing.
    void Start(FinishedHandler finished);
    // True from Start until the script has ended.
    bool IsRunning() const;
    // Ends the running script and every process it started, at once; its finished is not called.
    // Does nothing when no script runs.
    void Kill();

    QString GetType() const override;
    // The base object plus "content", placeholders unexpanded.
    Json toJSON() const override;

    // The script as it will run: placeholders expanded from one clock reading, line ends made LF.
    QString prepareScript(const QString& script) const;

    QString Content;

private:
    // Starts the shell on the prepared content; the outcome is read from the process afterwards.
    void launch();
    void collectOutput();
    RuntimeException startFailure() const;
    Outcome outcome();
    // The process has ended or could not start: hands the outcome to the waiting Start, if any.
    void deliver(const Outcome& result);

    // Created by the first run and reused by every later run of this action.
    std::unique_ptr<QProcess> instance;
    // The end of the output of the current run.
    QByteArray mOutput;
    // The handler of the run that Start began and that has not been delivered or killed.
    FinishedHandler mFinished;
    // Counts runs, so that a delivery queued for a run that was killed meanwhile is dropped.
    quint64 mRun = 0;
};
