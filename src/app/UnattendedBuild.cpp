#include "app/UnattendedBuild.h"

#include "app/App.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
const QString kNo = QStringLiteral("No");
const QString kNotCompleted = QStringLiteral("The build did not complete.");

// The dialog as one line of text: its title, then what it says.
QString dialogText(const QString& title, const QString& message, const QString& explanation = QString())
{
    QString text = message;
    if (!explanation.isEmpty())
        text += QLatin1Char(' ') + explanation;
    return title.isEmpty() ? text : title + QStringLiteral(": ") + text;
}

QString fileDialogText(const FileDialogRequest& request)
{
    return dialogText(request.title, QStringLiteral("a file would have to be chosen, and nobody is there to choose it."));
}
} // namespace

// Answers for the run; once the run is gone, every dialog is answered as dismissed.
class UnattendedPrompter : public Prompter {
public:
    explicit UnattendedPrompter(UnattendedBuild* run) : mRun(run) {}

    void detach() { mRun = nullptr; }

    int showMessage(const MessageRequest& request) override
    {
        // The statement says what is wrong without asking what nobody here can answer.
        if (mRun) {
            mRun->onDialog(request.statement.isEmpty() ? dialogText(request.title, request.message, request.explanation)
                                                       : dialogText(request.title, request.statement));
        }
        // "No" leaves everything as it is: nothing is chosen, saved or sent.
        const int no = int(request.buttons.indexOf(kNo));
        return no >= 0 ? no : request.cancelButton;
    }
    std::optional<QString> openFile(const FileDialogRequest& request) override
    {
        if (mRun)
            mRun->onDialog(fileDialogText(request));
        return std::nullopt;
    }
    std::optional<QString> selectFolder(const FileDialogRequest& request) override { return openFile(request); }
    std::optional<QStringList> openFiles(const FileDialogRequest& request) override
    {
        if (mRun)
            mRun->onDialog(fileDialogText(request));
        return std::nullopt;
    }
    // Popup menus follow the user's own clicks, which an unattended run has none of.
    int popupMenu(const QStringList&, QPoint, QWidget*) override { return -1; }

protected:
    std::optional<QString> chooseSaveFile(const FileDialogRequest& request) override { return openFile(request); }

private:
    UnattendedBuild* mRun;
};

UnattendedBuild::UnattendedBuild() : UnattendedBuild(Options{}) {}

UnattendedBuild::UnattendedBuild(Options options)
    : mOptions(std::move(options))
    , mPrompter(std::make_shared<UnattendedPrompter>(this))
{
}

UnattendedBuild::~UnattendedBuild()
{
    // The prompter may stay installed a little longer than the run.
    static_cast<UnattendedPrompter*>(mPrompter.get())->detach();
}

bool UnattendedBuild::isRequested(const QStringList& arguments)
{
    return arguments.contains(kOption);
}

bool UnattendedBuild::onDialog(const QString& text)
{
    if (mClosing || mSilenced)
        return false;
    write(text);
    const bool building = mOptions.building ? mOptions.building() : App::instance() && App::instance()->isBuilding();
    if (!mEnded && !building) {
        mSilenced = true;
        end(kExitFailed);
    }
    return true;
}

void UnattendedBuild::fail(const QString& message)
{
    if (mEnded)
        return;
    write(message);
    mSilenced = true;
    end(kExitFailed);
}

void UnattendedBuild::buildEnded(bool completed)
{
    end(completed ? 0 : kExitFailed);
}

void UnattendedBuild::close()
{
    mClosing = true;
    if (mEnded && mExitCode != 0 && !mWritten)
        write(kNotCompleted);
}

void UnattendedBuild::end(int exitCode)
{
    if (mEnded)
        return;
    mEnded = true;
    mExitCode = exitCode;
    if (mOptions.quit)
        mOptions.quit(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

void UnattendedBuild::write(const QString& message)
{
    mWritten = true;
    const QString line = mOptions.project.isEmpty() || message.contains(mOptions.project)
        ? message
        : QStringLiteral("%1: %2").arg(mOptions.project, message);
    if (mOptions.write) {
        mOptions.write(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
