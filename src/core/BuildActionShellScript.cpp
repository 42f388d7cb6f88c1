#include "core/BuildActionShellScript.h"

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/ProcessGroup.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {
const QString kShell = QStringLiteral("/bin/sh");
// How much of the end of the output a failure reports.
constexpr qsizetype kOutputTailBytes = 2000;
// How long one wait lasts before the output gathered so far is trimmed.
constexpr int kReadSliceMs = 100;

void keepTail(QByteArray& output)
{
    if (output.size() > kOutputTailBytes)
        output.remove(0, output.size() - kOutputTailBytes);
}
} // namespace

BuildActionShellScript::BuildActionShellScript(const Json& object)
    : BuildAction(object), Content(JsonMember::text(object, "content"))
{
}

BuildActionShellScript::BuildActionShellScript(const QString& name, const QString& content)
    : BuildAction(name), Content(content)
{
}

BuildActionShellScript::~BuildActionShellScript()
{
    Kill();
}

QString BuildActionShellScript::GetType() const
{
    return QStringLiteral("ShellScript");
}

Json BuildActionShellScript::toJSON() const
{
    Json object = BuildAction::toJSON();
    object["content"] = toStd(Content);
    return object;
}

QString BuildActionShellScript::prepareScript(const QString& script) const
{
    QString text = expandPlaceholders(script, Services::clock().now());
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r"));
    text.replace(lineEnds, QStringLiteral("\n"));
    return text;
}

void BuildActionShellScript::launch()
{
    if (!instance) {
        instance = std::make_unique<QProcess>();
        instance->setProcessChannelMode(QProcess::MergedChannels);
        // Stopping the script must stop what it started too: its commands run in its own group.
        ProcessGroup::runInOwnGroup(*instance);
        QProcess* process = instance.get();
        QObject::connect(process, &QProcess::readyRead, process, guard([this] { collectOutput(); }));
        // Execute waits for its run itself; only a run begun by Start has a handler to hear of it.
        QObject::connect(process, &QProcess::finished, process, guard([this] {
                             if (mFinished)
                                 deliver(outcome());
                         }));
        QObject::connect(process, &QProcess::errorOccurred, process, guard([this](QProcess::ProcessError error) {
                             if (mFinished && error == QProcess::FailedToStart)
                                 deliver(startFailure());
                         }));
    }
    QProcess& process = *instance;
    mOutput.clear();

    // The script is handed to the shell as its own argument: nothing else is pasted into it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    process.setProcessEnvironment(environment);
    process.setProgram(kShell);
    process.setArguments({QStringLiteral("-e"), QStringLiteral("-c"), prepareScript(Content), kShell});
    process.start(QIODevice::ReadOnly);
    process.closeWriteChannel();
}

void BuildActionShellScript::collectOutput()
{
    // Only the end of the output is kept, however long the script talks.
    if (!instance)
        return;
    mOutput += instance->readAll();
    keepTail(mOutput);
}

RuntimeException BuildActionShellScript::startFailure() const
{
    return RuntimeException(
        QStringLiteral("Unable to run the shell script \"%1\": %2").arg(Name, instance->errorString()), 0);
}

BuildActionShellScript::Outcome BuildActionShellScript::outcome()
{
    collectOutput();
    const QString tail = QString::fromUtf8(mOutput).trimmed();
    if (instance->exitStatus() != QProcess::NormalExit)
        return RuntimeException(
            QStringLiteral("The shell script \"%1\" was stopped before it finished.\n%2").arg(Name, tail), 0);
    const int status = instance->exitCode();
    if (status != 0)
        return RuntimeException(
            QStringLiteral("The shell script \"%1\" failed with exit status %2.\n%3").arg(Name).arg(status).arg(tail),
            status);
    return std::nullopt;
}

void BuildActionShellScript::deliver(const Outcome& result)
{
    FinishedHandler finished = std::exchange(mFinished, {});
    // Queued, so that the handler may start the next run of this same process.
    const quint64 run = mRun;
    QMetaObject::invokeMethod(
        instance.get(),
        [this, run, finished = std::move(finished), result] {
            if (run == mRun)
                guarded([&] { finished(result); });
        },
        Qt::QueuedConnection);
}

void BuildActionShellScript::Start(FinishedHandler finished)
{
    Kill();
    mFinished = std::move(finished);
    launch();
}

bool BuildActionShellScript::IsRunning() const
{
    return instance && instance->state() != QProcess::NotRunning;
}

void BuildActionShellScript::Kill()
{
    ++mRun;
    mFinished = {};
    if (instance)
        ProcessGroup::endGroup(*instance);
}

bool BuildActionShellScript::Execute()
{
    Kill();
    launch();
    QProcess& process = *instance;
    if (!process.waitForStarted(-1))
        throw startFailure();
    while (!process.waitForFinished(kReadSliceMs) && process.state() != QProcess::NotRunning)
        collectOutput();
    if (const Outcome failure = outcome())
        throw *failure;
    return true;
}
