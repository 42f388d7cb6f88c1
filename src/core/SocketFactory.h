#pragma once
// Starts Zazo IDE instances and keeps one IDESocket per instance name for the rest of the run,
// probing each new instance until it answers. Errors while an instance starts are expected and
// ignored; once it has answered, the factory watches only for the IDE going away (a lost
// connection that no Quit asked for) and reports it as IDEDisconnected.
//
// An instance that will never answer is given up at once rather than probed until the time-out:
// one that could not be launched, and one whose launched process has ended without an answer (after
// one last probe, in case the launched program handed over to another process that listens). Both
// are reported as IDEStartFailed, always from the event loop.
//
// An instance that never answered does not outlive the factory's interest in it: asked to quit
// (its window closed), it has kQuitWaitMs to go by itself; given up, or past that wait, or once
// nothing can carry its Quit any more, it is sent SIGTERM, and SIGKILL kEndGraceMs later. The
// factory's end, with the program's, completes these endings, blocking, for every such instance
// still running. Until it answers, an instance's process is also on LaunchedProcessKillList, so
// that a program that ends at once (a second signal) kills it. An IDE that answered is never
// signalled: it ends on its own, as asked.

#include "core/IDESocket.h"
#include "platform/Errors.h"
#include "platform/FolderItem.h"
#include "platform/LaunchedProcess.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class Clock;
class DeferredCall;
class Launcher;
struct LaunchRequest;

class SocketFactory : public QObject {
    Q_OBJECT
public:
    enum class Status { Created = 0, Waiting = 1, Ready = 2, TimedOut = 3, Failed = 4, Disconnected = 5 };

    // Test and tuning knobs; the defaults are what the program uses.
    struct Options {
        int probeIntervalMs = 1000;
        // Null means Services::clock() / Services::launcher() at the time of use.
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Launcher> launcher;
        // Handed to every socket the factory makes.
        IDESocket::Options socketOptions;
    };

    explicit SocketFactory(QObject* parent = nullptr);
    explicit SocketFactory(const Options& options, QObject* parent = nullptr);
    // Ends every launched IDE that never answered and still runs (see above); blocks for at most
    // kQuitTakeMs + kQuitWaitMs + kEndGraceMs and a short wait after the SIGKILL.
    ~SocketFactory() override;

    // Error numbers carried by IDEStartFailed.
    enum StartFailure {
        ErrorNotStarted = 110,        // the launcher could not start the IDE application
        ErrorEndedBeforeAnswer = 111, // the launched process ended before the IDE answered
        ErrorNoAnswerInTime = 112     // SocketTimeout ran out
    };
    // Time the IDEs that answered and were asked to quit have together, at the factory's end, to
    // read that request before their connections go.
    static constexpr int kQuitTakeMs = 1000;
    // Time an IDE that never answered has, once asked to quit over its connection, to go by itself.
    static constexpr int kQuitWaitMs = 2000;
    // Time between the SIGTERM and the SIGKILL: enough to write its state, short enough that the
    // program's end does not seem to hang.
    static constexpr int kEndGraceMs = 2000;

    // Seconds an IDE may take to answer its first probe (seconds, not milliseconds).
    int SocketTimeout = 30000;

    // The socket kept under instanceName; for a new name a new socket is made, a new IDE instance
    // is launched from ideApplication and probing starts. The factory owns the socket. A launch that
    // fails is reported by IDEStartFailed once the caller has returned to the event loop.
    IDESocket* RequestSocket(const FolderItem& ideApplication, const QString& instanceName);

    // For a program that ends at once: asks every IDE that answered, is connected and was not asked
    // yet to quit, handing each request to the system without waiting for anything. Returns how
    // many were asked.
    int quitAnsweredAtOnce();

    // The registry, for the application and tests. status() of an unknown name throws
    // KeyNotFoundException.
    QStringList instanceNames() const;
    Status status(const QString& instanceName) const;
    double startTime(const QString& instanceName) const;
    bool isWaiting(IDESocket* socket) const;
    // Where the IDE instance of that name listens (or will listen).
    QString socketPathFor(const QString& instanceName) const;

    // How an IDE instance is started: the application itself with the instance name and the
    // automation flag in its environment (on macOS through "open -n" as an argument list).
    static LaunchRequest launchRequestFor(const FolderItem& ideApplication, const QString& instanceName);
    // "Zazo" followed by a random whole number from 1000 to 100000.
    static QString newInstanceName();

signals:
    // The IDE behind the socket went away without being asked to quit: after it had answered, or
    // while it was not being waited for (timed out). Raised again for every further loss.
    void IDEDisconnected(IDESocket* socket);
    // The socket of an instance that never answered failed while it was not being waited for
    // (timed out); errors while the factory waits, and after the IDE answered, raise nothing here.
    void IDEError(IDESocket* socket, const RuntimeException& error);
    void IDEReady(IDESocket* socket);
    void IDETimeout(IDESocket* socket);
    // The factory stopped waiting for an instance that never answered; error says why, naming the
    // IDE application (StartFailure numbers). Raised once per instance, after IDETimeout for a
    // time-out, and never inside RequestSocket.
    void IDEStartFailed(IDESocket* socket, const RuntimeException& error);

private:
    struct Entry {
        IDESocket* socket = nullptr;
        double startTime = 0;
        Status status = Status::Created;
        DeferredCall* poll = nullptr;
        // The process launched for the instance; empty when the launcher started none we can name.
        LaunchedProcess process;
        // The IDE has answered a probe at least once: from then on it is never signalled.
        bool answered = false;
        // The launched process was seen ended: the probe that went then was the instance's last.
        bool lastProbeSent = false;
    };

    Entry* findInstanceBySocket(IDESocket* socket);
    const Entry* findInstanceBySocket(IDESocket* socket) const;
    void launchZazo(IDESocket* socket);
    void waitForIDE(Entry* entry);
    void scheduleProbe(IDESocket* socket, int delayMs);
    // Stops waiting for the instance, ends its process and reports the failure.
    void giveUp(Entry* entry, Status status, const RuntimeException& error);
    // Ends the instance's process when its Quit is held and no connection will come to carry it.
    void endUnreachedIDE(Entry* entry);
    void onSocketError(IDESocket* socket, const RuntimeException& error);
    void onSocketIDEAvailable(IDESocket* socket);
    void onSocketQuitRequested(IDESocket* socket);
    double nowSeconds() const;
    Clock& clock() const;
    Launcher& launcher() const;

    Options mOptions;
    std::unique_ptr<QMap<QString, Entry>> mInstances;
    LaunchedProcessEnder* mEnder = nullptr;
};
