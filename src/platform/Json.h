#pragma once
// JSON documents keep their key order: every document of the system is an ordered_json.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <string>

using Json = nlohmann::ordered_json;

// Compact text, as sent over sockets and HTTP and stored inside settings values.
std::string toCompactJson(const Json& value);
// Indented text (2 spaces for projects and settings, 4 for library metadata), no final line end.
std::string toIndentedJson(const Json& value, int indent);

// Parses UTF-8 JSON text. Throws InvalidJSONException with the parser's message on failure, and
// for documents nested more than 512 levels deep.
Json parseJson(const QByteArray& text);
Json parseJson(const std::string& text);

inline std::string toStd(const QString& text)
{
    return text.toStdString();
}
inline QString toQt(const std::string& text)
{
    return QString::fromStdString(text);
}
