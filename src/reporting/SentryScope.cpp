// The report scope: global and per-event tags, extra data, the request and the user.

#include "reporting/SentryController.h"

#include "reporting/SentryDocuments.h"

#include <QLocale>

namespace SentryReporting {

namespace {
// A tag over the limits is dropped without notice. The first accepted tag turns a null set into an
// object, and a repeated key replaces the earlier value.
void addTagTo(Json& tags, const QString& key, const Json& value)
{
    if (!tagAccepted(key, value))
        return;
    if (tags.is_null())
        tags = Json::object();
    tags[toStd(key)] = value;
}

QString languageOf(const QString& localeName)
{
    // Example: "en_US" gives "en". A name without an underscore is returned unchanged.
    const int underscore = localeName.indexOf(QLatin1Char('_'));
    return underscore < 0 ? localeName : localeName.left(underscore);
}
} // namespace

void SentryController::AddGlobalTag(const QString& key, const Json& value)
{
    addTagTo(globalTags, key, value);
}

void SentryController::AddTag(const QString& key, const Json& value)
{
    addTagTo(tempTags, key, value);
}

void SentryController::RemoveAllGlobalTags()
{
    // The set is emptied only when it is already an object; a null set stays null.
    if (globalTags.is_object())
        globalTags = Json::object();
}

void SentryController::RemoveAllTags()
{
    if (tempTags.is_object())
        tempTags = Json::object();
}

void SentryController::AddExtraKeyValue(const QString& key, const Json& value)
{
    // Values are not checked here. GenerateJSON replaces any value that cannot be written, when
    // the event is built.
    if (tempExtra.is_null())
        tempExtra = Json::object();
    tempExtra[toStd(key)] = value;
}

void SentryController::AddLineNumber(qint64 line)
{
    AddExtraKeyValue(QStringLiteral("line_number"), Json(static_cast<std::int64_t>(line)));
}

void SentryController::RemoveExtraKeyValue(const QString& key)
{
    if (tempExtra.is_object())
        tempExtra.erase(toStd(key));
}

void SentryController::RemoveAllExtra()
{
    if (tempExtra.is_object())
        tempExtra = Json::object();
}

void SentryController::DefineRequest(const QString& method, const QString& url, const QString& data, const Json& headers)
{
    Json request = Json::object();
    request["method"] = toStd(method);
    // The URL is split at the first '?'. Example: "/p?a=1&b=2" gives url "/p" and query_string
    // "a=1&b=2".
    const int question = url.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        request["url"] = toStd(url.left(question));
        request["query_string"] = toStd(url.mid(question + 1));
    } else {
        request["url"] = toStd(url);
    }
    if (!data.isEmpty())
        request["data"] = toStd(data);
    if (headers.is_object() && !headers.empty())
        request["headers"] = headers;
    // The whole previous request is replaced, so fields not given this time disappear.
    lastRequest = std::move(request);
}

void SentryController::RemoveLastRequest()
{
    lastRequest = Json();
}

void SentryController::AddWebUser(const SentryUserPtr& webUser, const QString& key)
{
    webUsers.insert(key, webUser);
}

Json SentryController::validTags(const Json& tags, bool& failed)
{
    failed = false;
    // A non-object or empty set yields an empty object with failed left false. Only a set that
    // cannot be written as JSON sets failed.
    if (!tags.is_object() || tags.empty())
        return Json::object();
    if (!writesAsJson(tags)) {
        failed = true;
        return Json::object();
    }
    return tags;
}

Json SentryController::GenerateTags(const QString& culprit)
{
    // Built-in keys come first, then global tags, then per-event tags. A later key overrides an
    // earlier one, so a tag named "offline" replaces the built-in false.
    Json document = Json::object();
    document["offline"] = false;
    if (!culprit.isEmpty())
        document["culprit"] = toStd(culprit);
    // The user's language wins. Otherwise the language part of the default locale's name is used.
    if (user && !user->language.isEmpty())
        document["language"] = toStd(user->language);
    else
        document["language"] = toStd(languageOf(QLocale().name()));
    // A tag set that cannot be written is dropped for good; the report goes without it.
    for (Json* tags : {&globalTags, &tempTags}) {
        bool failed = false;
        const Json valid = validTags(*tags, failed);
        // The unwritable set is reset to null, so later events no longer try it until new tags are
        // added.
        if (failed)
            *tags = Json();
        for (const auto& [key, value] : valid.items())
            document[key] = value;
    }
    return document;
}

Json SentryController::GenerateUserData()
{
    // Without a user the result is null. GenerateJSON adds "user" only when a user is set.
    if (!user)
        return Json();
    Json document = Json::object();
    document["id"] = toStd(user->user_id);
    document["lang"] = toStd(user->language);
    // "locale" is added only when the user has a locale object. Empty id, language or address are
    // still sent as empty strings.
    if (user->locale)
        document["locale"] = toStd(user->locale->name());
    document["ip_address"] = toStd(user->ip);
    if (!user->email.isEmpty())
        document["email"] = toStd(user->email);
    if (!user->subscription.isEmpty())
        document["subscription"] = toStd(user->subscription);
    return document;
}

} // namespace SentryReporting
