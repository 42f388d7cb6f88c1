#pragma once
// A build action that runs a script inside the step's Zazo IDE instance.

#include "core/BuildAction.h"

class IDESocket;

class BuildActionIDEScript : public BuildAction {
public:
    // Reads "name" and "content" (absent: empty).
    explicit BuildActionIDEScript(const Json& object);
    explicit BuildActionIDEScript(const QString& name = {}, const QString& content = {});

    using BuildAction::Execute;
    // Sends the script, placeholders expanded, to the IDE under Name and returns true at once: the
    // IDE's answer arrives later on the socket. Throws NilObjectException without a socket.
    bool Execute(IDESocket* socket);
    QString GetType() const override;
    // The base object plus "content", placeholders unexpanded.
    Json toJSON() const override;

    // The script as it is sent: the placeholders expanded from one clock reading, lines unchanged.
    QString prepareScript(const QString& script) const;

    QString Content;
};
