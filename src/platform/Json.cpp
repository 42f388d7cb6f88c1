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

namespace {
// Documents nested deeper than this are refused: writing such a value out again recurses once per
// level and would overflow the stack. No document of ours comes near it.
constexpr int kMaxNestingDepth = 512;

// True when the text opens more than maxDepth arrays or objects inside one another; brackets inside
// strings do not count.
bool nestedDeeperThan(const std::string& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}
} // namespace

Json parseJson(const std::string& text)
{
    if (nestedDeeperThan(text, kMaxNestingDepth))
        throw InvalidJSONException(QStringLiteral("JSON nested more than %1 levels deep.").arg(kMaxNestingDepth), 0);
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
