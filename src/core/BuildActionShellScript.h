#pragma once
// A build action that runs a shell script of the user's, one command per line.

#include "core/BuildAction.h"

#include <memory>

class QProcess;

class BuildActionShellScript : public BuildAction {
public:
    // Reads "name" and "content" (absent: empty).
    explicit BuildActionShellScript(const Json& object);
    explicit BuildActionShellScript(const QString& name = {}, const QString& content = {});
    ~BuildActionShellScript() override;

    // Runs the script with the placeholders expanded through /bin/sh with errexit and the program's
    // own PATH, waiting (without a time-out) until it ends. Returns true when it exits with status 0;
    // throws RuntimeException carrying the exit status and the end of the output otherwise, or when
    // the shell cannot be started.
    bool Execute() override;
    QString GetType() const override;
    // The base object plus "content", placeholders unexpanded.
    Json toJSON() const override;

    // The script as it will run: placeholders expanded from one clock reading, line ends made LF.
    QString prepareScript(const QString& script) const;

    QString Content;

private:
    // Created by the first run and reused by every later run of this action.
    std::unique_ptr<QProcess> instance;
};
