#include "svg/SvgStyle.h"

#include "platform/Errors.h"
#include "svg/SvgNumber.h"
#include "svg/SvgState.h"

#include <QStringList>

namespace VelvaneSVGPellor {

ModuleState& moduleState()
{
    static ModuleState state;
    return state;
}

void resetModuleState()
{
    ModuleState& state = moduleState();
    state.mClasses = Json::object();
    state.mNodes.clear();
    state.document.reset();
}

namespace {

const Json* findRule(const std::string& key)
{
    const Json& classes = moduleState().mClasses;
    if (!classes.is_object())
        return nullptr;
    const auto found = classes.find(key);
    return found == classes.end() ? nullptr : &*found;
}

void storeDeclarations(Json& item, const QString& styleText)
{
    for (const QString& piece : styleText.split(QLatin1Char(';'))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        // Values are trimmed as the standard does, so "fill: none" reads as the keyword none.
        item[toStd(parts[0].trimmed().toLower())] = toStd(parts[1].trimmed());
    }
}

} // namespace

Json buildStyleItem(const XmlNode& element)
{
    Json item = Json::object();
    if (const Json* rule = findRule(toStd(element.name.toLower())))
        ApplyValues(item, *rule);
    for (const auto& [name, value] : element.attributes) {
        if (name.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0) {
            if (const Json* rule = findRule("." + toStd(value.toLower().trimmed())))
                ApplyValues(item, *rule);
        } else if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            storeDeclarations(item, value);
        } else if (!name.contains(QLatin1Char(':'))) {
            item[toStd(name.toLower())] = toStd(value);
        }
    }
    return item;
}

void ApplyValues(Json& target, const Json& source)
{
    if (!source.is_object())
        throw NilObjectException(QStringLiteral("No style item to copy from."));
    if (!target.is_object())
        target = Json::object();
    for (auto it = source.begin(); it != source.end(); ++it)
        target[it.key()] = it.value();
}

void loadCSS(const QString& css)
{
    enum class Mode { BetweenRules, Selector, Name, Value };
    Json& classes = moduleState().mClasses;
    if (!classes.is_object())
        classes = Json::object();
    Mode mode = Mode::BetweenRules;
    QString selector;
    QString name;
    QString value;
    bool haveRule = false;
    Json rule = Json::object();
    // After a "}" the stored rule and the current rule are the same rule: declarations that
    // follow before the next "{" still land in the stored one.
    std::string storedKey;
    auto storeDeclaration = [&] {
        if (!haveRule)
            throw NilObjectException(QStringLiteral("A style declaration stands outside any rule."));
        rule[toStd(name.toLower())] = toStd(value);
        if (!storedKey.empty())
            classes[storedKey] = rule;
    };
    for (const QChar ch : css) {
        if (ch.unicode() <= 32)
            continue;
        if (ch == QLatin1Char('{')) {
            rule = Json::object();
            haveRule = true;
            storedKey.clear();
            name.clear();
            mode = Mode::Name;
        } else if (ch == QLatin1Char('}')) {
            if (!name.isEmpty())
                storeDeclaration();
            mode = Mode::BetweenRules;
            // A "}" that closes no rule stores nothing.
            if (!haveRule)
                continue;
            storedKey = toStd(selector.trimmed().toLower());
            classes[storedKey] = rule;
        } else if (ch == QLatin1Char(';')) {
            storeDeclaration();
            name.clear();
            value.clear();
            mode = Mode::Name;
        } else if (ch == QLatin1Char(':')) {
            value.clear();
            mode = Mode::Value;
        } else {
            switch (mode) {
            case Mode::BetweenRules:
                selector = ch;
                mode = Mode::Selector;
                break;
            case Mode::Selector:
                selector += ch;
                break;
            case Mode::Name:
                name += ch;
                break;
            case Mode::Value:
                value += ch;
                break;
            }
        }
    }
}

double LookupDouble(const Json& item, const std::string& key, double fallback)
{
    if (!item.is_object())
        return fallback;
    const auto found = item.find(key);
    if (found == item.end())
        return fallback;
    if (!found->is_string())
        return 0;
    return readNumber(std::string_view(found->get_ref<const std::string&>()));
}

QString LookupString(const Json& item, const std::string& key, const QString& fallback)
{
    if (!item.is_object())
        return fallback;
    const auto found = item.find(key);
    if (found == item.end() || !found->is_string())
        return fallback;
    return toQt(found->get_ref<const std::string&>());
}

} // namespace VelvaneSVGPellor
