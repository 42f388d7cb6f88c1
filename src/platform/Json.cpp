#include "platform/Json.h"

#include "platform/Errors.h"

std::string toCompactJson(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string toIndentedJson(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json parseJson(const std::string& text)
{
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw InvalidJSONException(QString::fromUtf8(e.what()), e.id);
    }
}

Json parseJson(const QByteArray& text)
{
    return parseJson(text.toStdString());
}
