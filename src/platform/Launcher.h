#pragma once
// Starting outside programs: always a program with an argument list and an environment, never a
// shell command line, so no text taken from a document can change what runs.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct LaunchRequest {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment; // added to (and overriding) the program's own environment
    QString workingDirectory;
};

class Launcher {
public:
    virtual ~Launcher();
    // Starts the program detached; returns its process id, or 0 when it could not be started.
    virtual qint64 launch(const LaunchRequest& request) = 0;
};

class ProcessLauncher : public Launcher {
public:
    qint64 launch(const LaunchRequest& request) override;
};

// Records requests; starts nothing.
class FakeLauncher : public Launcher {
public:
    // By default the launch names this program's own process, which was running before it: like
    // any id of an older process, it is never taken for a process the launch started (or ended).
    FakeLauncher();
    qint64 launch(const LaunchRequest& request) override;
    QList<LaunchRequest> requests;
    qint64 result;
};
