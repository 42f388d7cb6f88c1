/*
 * Holds the text of an IDE script, and Execute sends it, with its date and time placeholders
 * filled, to the IDE over the socket the step passes in; the JSON constructor and toJSON carry the
 * text unexpanded.
 */
#include "core/BuildActionIDEScript.h"

#include "core/IDESocket.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Services.h"

BuildActionIDEScript::BuildActionIDEScript(const Json& object)
    : BuildAction(object), Content(JsonMember::text(object, "content"))
{
}

BuildActionIDEScript::BuildActionIDEScript(const QString& name, const QString& content)
    : BuildAction(name), Content(content)
{
}

QString BuildActionIDEScript::GetType() const
{
    return QStringLiteral("IDEScript");
}

Json BuildActionIDEScript::toJSON() const
{
    Json object = BuildAction::toJSON();
    object["content"] = toStd(Content);
    return object;
}

QString BuildActionIDEScript::prepareScript(const QString& script) const
{
    // The clock is read once per send, so every placeholder in one script shows the same instant.
    return expandPlaceholders(script, Services::clock().now());
}

bool BuildActionIDEScript::Execute(IDESocket* socket)
{
    if (!socket)
        throw NilObjectException(QStringLiteral("The IDE script \"%1\" has no IDE to run in.").arg(Name), 0);
    socket->RunScript(Name, prepareScript(Content));
    return true;
}
