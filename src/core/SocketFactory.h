#pragma once
// Starts Zazo IDE instances and keeps one IDESocket per instance name for the rest of the run,
// probing each new instance until it answers. Errors while an instance starts are expected and
// ignored; once it has answered, the factory watches only for the IDE going away (a lost
// connection that no Quit asked for) and reports it as IDEDisconnected.
//
// An IDE that was asked to quit but never took the request (it had not answered yet) is ended by
// signal when nothing can carry the request any more: when the factory gives up on it, and when the
// factory itself goes with the program's end. An IDE that took its Quit ends on its own, as asked.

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
    // Ends every launched IDE whose Quit is still held (see above).
    ~SocketFactory() override;

    // Seconds an IDE may take to answer its first probe (seconds, not milliseconds).
    int SocketTimeout = 30000;

    // The socket kept under instanceName; for a new name a new socket is made, a new IDE instance
    // is launched from ideApplication and probing starts. The factory owns the socket.
    IDESocket* RequestSocket(const FolderItem& ideApplication, const QString& instanceName);

    // The registry, for the application and tests. status() of an unknown name throws
    // KeyNotFoundException.
    QStringList instanceNames() const;
    Status status(const QString& instanceName) const;
    double startTime(const QString& instanceName) const;
    bool isWaiting(IDESocket* socket) const;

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

private:
    struct Entry {
        IDESocket* socket = nullptr;
        double startTime = 0;
        Status status = Status::Created;
        DeferredCall* poll = nullptr;
        // The process launched for the instance; empty when the launcher started none we can name.
        LaunchedProcess process;
    };

    Entry* findInstanceBySocket(IDESocket* socket);
    const Entry* findInstanceBySocket(IDESocket* socket) const;
    void launchZazo(IDESocket* socket);
    void waitForIDE(Entry* entry);
    // Ends the instance's process when its Quit is held and no connection will come to carry it.
    void endUnreachedIDE(Entry* entry);
    void onSocketError(IDESocket* socket, const RuntimeException& error);
    void onSocketIDEAvailable(IDESocket* socket);
    double nowSeconds() const;
    Clock& clock() const;
    Launcher& launcher() const;

    Options mOptions;
    std::unique_ptr<QMap<QString, Entry>> mInstances;
};
