#include "core/BuildActionShellScript.h"

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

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
    if (instance && instance->state() != QProcess::NotRunning) {
        instance->kill();
        instance->waitForFinished();
    }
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

bool BuildActionShellScript::Execute()
{
    if (!instance) {
        instance = std::make_unique<QProcess>();
        instance->setProcessChannelMode(QProcess::MergedChannels);
    }
    QProcess& process = *instance;

    // The script is handed to the shell as its own argument: nothing else is pasted into it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    process.setProcessEnvironment(environment);
    process.setProgram(kShell);
    process.setArguments({QStringLiteral("-e"), QStringLiteral("-c"), prepareScript(Content), kShell});
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw RuntimeException(
            QStringLiteral("Unable to run the shell script \"%1\": %2").arg(Name, process.errorString()), 0);

    process.closeWriteChannel();

    // Only the end of the output is kept, however long the script talks.
    QByteArray output;
    while (!process.waitForFinished(kReadSliceMs) && process.state() != QProcess::NotRunning) {
        output += process.readAll();
        keepTail(output);
    }
    output += process.readAll();
    keepTail(output);

    const QString tail = QString::fromUtf8(output).trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        throw RuntimeException(
            QStringLiteral("The shell script \"%1\" was stopped before it finished.\n%2").arg(Name, tail), 0);
    const int status = process.exitCode();
    if (status != 0)
        throw RuntimeException(
            QStringLiteral("The shell script \"%1\" failed with exit status %2.\n%3").arg(Name).arg(status).arg(tail),
            status);
    return true;
}
