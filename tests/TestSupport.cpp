#include "TestSupport.h"

#include "platform/SlotGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <mutex>

namespace {
std::mutex gErrorsMutex;
std::vector<QString> gErrors;
} // namespace

void installTestErrorHandler()
{
    setUnhandledErrorHandler([](std::exception_ptr error) {
        std::lock_guard lock(gErrorsMutex);
        gErrors.push_back(describeException(error));
    });
}

std::vector<QString> takeUnhandledErrors()
{
    std::lock_guard lock(gErrorsMutex);
    return std::exchange(gErrors, {});
}

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired())
            return predicate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(500);
    }
    return true;
}

QString binDir()
{
    const QString fromEnv = qEnvironmentVariable("QS_BIN_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(QS_BIN_DIR_FALLBACK);
}

QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("QS_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(QS_SOURCE_DIR_FALLBACK);
}

void writeTextFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(content);
}

QByteArray readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
