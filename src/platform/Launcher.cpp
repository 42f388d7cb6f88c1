/*
 * Starts outside programs detached. ProcessLauncher overlays the request's entries on the system
 * environment, feeds the null device as input and returns the new pid, or 0 on failure.
 * FakeLauncher only records each request and returns result.
 */
#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

Launcher::~Launcher() = default;

qint64 ProcessLauncher::launch(const LaunchRequest& request)
{
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert replaces a system variable of the same name.
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    if (!request.workingDirectory.isEmpty())
        process.setWorkingDirectory(request.workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return 0;
    return pid;
}

FakeLauncher::FakeLauncher()
    : result(QCoreApplication::applicationPid())
{
}

qint64 FakeLauncher::launch(const LaunchRequest& request)
{
    requests.append(request);
    return result;
}
