#include "svg/SvgStyle.h"

#include "platform/Errors.h"
#include "svg/SvgBudget.h"
#include "svg/SvgNumber.h"
#include "svg/SvgState.h"

#include <QStringEncoder>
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
    state.mClassIndex.clear();
    state.mNodes.clear();
    state.document.reset();
    resetRenderBudget();
}

namespace {

bool hasRules()
{
    return !moduleState().mClassIndex.empty();
}

// The text as UTF-8, lowercased first when lower is set. Names and most values are ASCII, which
// needs no detour through the general conversions.
std::string utf8Of(QStringView text, bool lower = false)
{
    if (!lower && text.size() > 16) {
        // Long values (path data, mostly) go through the encoder, which takes ASCII in blocks.
        // A unit below 0x80 makes one byte and any other at most three: room for exactly that
        // much, so that an ASCII value of megabytes clears and touches no more memory than it
        // fills.
        std::size_t room = std::size_t(text.size());
        for (const QChar c : text)
            room += c.unicode() >= 0x80 ? 2 : 0;
        QStringEncoder encoder(QStringEncoder::Utf8);
        std::string bytes(room, '\0');
        const char* end = encoder.appendToBuffer(bytes.data(), text);
        bytes.resize(std::size_t(end - bytes.data()));
        return bytes;
    }
    std::string bytes(std::size_t(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return lower ? text.toString().toLower().toStdString() : text.toString().toStdString();
        bytes[std::size_t(i)] = lower && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    }
    return bytes;
}

// Room for count more entries, so that storing them moves none of those already there.
void reserveEntries(Json& item, std::size_t count)
{
    auto& entries = item.get_ref<Json::object_t&>();
    entries.reserve(entries.size() + count);
}

// The rules keep the order in which they were first stored; the index finds them by key.
const Json* findRule(const std::string& key)
{
    ModuleState& state = moduleState();
    if (!state.mClasses.is_object())
        return nullptr;
    const auto found = state.mClassIndex.find(key);
    if (found == state.mClassIndex.end())
        return nullptr;
    return &(state.mClasses.get_ref<Json::object_t&>().begin() + std::ptrdiff_t(found->second))->second;
}

// Stores rule under key, replacing a rule of the same key, and returns its position in the table.
std::size_t storeRule(const std::string& key, Json&& rule)
{
    ModuleState& state = moduleState();
    if (!state.mClasses.is_object())
        state.mClasses = Json::object();
    chargeWork(Work::StyleBytes, std::int64_t(rule.size()) + std::int64_t(key.size()));
    auto& rules = state.mClasses.get_ref<Json::object_t&>();
    const auto [found, added] = state.mClassIndex.try_emplace(key, rules.size());
    if (added) {
        chargeWork(Work::StyleRules, 1);
        rules.Container::emplace_back(key, std::move(rule));
    } else {
        (rules.begin() + std::ptrdiff_t(found->second))->second = std::move(rule);
    }
    return found->second;
}

Json& storedRule(std::size_t position)
{
    return (moduleState().mClasses.get_ref<Json::object_t&>().begin() + std::ptrdiff_t(position))->second;
}

// The entry of key in a style item, added when missing. Looking a key up compares it with every
// key of the item, which the budget counts.
Json& styleEntry(Json& item, const std::string& key)
{
    chargeWork(Work::StyleKeys, std::int64_t(item.size()) + 1);
    return item[key];
}

void storeValue(Json& item, const std::string& key, std::string value)
{
    chargeWork(Work::StyleBytes, std::int64_t(value.size()));
    styleEntry(item, key) = std::move(value);
}

void storeDeclarations(Json& item, const QString& styleText)
{
    for (const QString& piece : styleText.split(QLatin1Char(';'))) {
        const QStringList parts = piece.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        // Values are trimmed as the standard does, so "fill: none" reads as the keyword none.
        storeValue(item, utf8Of(parts[0].trimmed(), true), utf8Of(parts[1].trimmed()));
    }
}

// The value of key in a style item, or null.
const Json* findValue(const Json& item, const std::string& key)
{
    if (!item.is_object())
        return nullptr;
    chargeWork(Work::StyleKeys, std::int64_t(item.size()) + 1);
    const auto found = item.find(key);
    return found == item.end() ? nullptr : &*found;
}

// Into an empty target every entry is new: the whole source is taken at once. The budget is
// charged what storing the entries one by one costs (each compared with those stored before it).
bool takeWhole(Json& target, std::size_t count)
{
    if (!target.empty())
        return false;
    const auto entries = std::int64_t(count);
    chargeWork(Work::StyleKeys, entries * (entries + 1) / 2);
    return true;
}

} // namespace

Json buildStyleItem(const XmlNode& element)
{
    Json item = Json::object();
    reserveEntries(item, element.attributes.size());
    // Without rules (most documents have no style element) no rule needs looking for.
    if (hasRules()) {
        if (const Json* rule = findRule(utf8Of(element.name, true)))
            ApplyValues(item, *rule);
    }
    for (const auto& [name, value] : element.attributes) {
        if (name.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0) {
            if (hasRules()) {
                if (const Json* rule = findRule("." + utf8Of(value.toLower().trimmed())))
                    ApplyValues(item, *rule);
            }
        } else if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            storeDeclarations(item, value);
        } else if (!name.contains(QLatin1Char(':'))) {
            storeValue(item, utf8Of(name, true), utf8Of(value));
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
    if (takeWhole(target, source.size())) {
        std::int64_t bytes = 0;
        for (const Json& value : source)
            bytes += value.is_string() ? std::int64_t(value.get_ref<const std::string&>().size()) : 1;
        chargeWork(Work::StyleBytes, bytes);
        target = source;
        return;
    }
    reserveEntries(target, source.size());
    for (auto it = source.begin(); it != source.end(); ++it) {
        const Json& value = it.value();
        chargeWork(Work::StyleBytes, value.is_string() ? std::int64_t(value.get_ref<const std::string&>().size()) : 1);
        styleEntry(target, it.key()) = value;
    }
}

void ApplyValues(Json& target, Json&& source)
{
    if (!source.is_object())
        throw NilObjectException(QStringLiteral("No style item to copy from."));
    if (!target.is_object())
        target = Json::object();
    if (takeWhole(target, source.size())) {
        target = std::move(source);
        return;
    }
    reserveEntries(target, source.size());
    for (auto it = source.begin(); it != source.end(); ++it)
        styleEntry(target, it.key()) = std::move(it.value());
}

void loadCSS(const QString& css)
{
    enum class Mode { BetweenRules, Selector, Name, Value };
    Mode mode = Mode::BetweenRules;
    QString selector;
    QString name;
    QString value;
    bool haveRule = false;
    // The rule being read; after its "}" it lives in the table (at stored), and declarations that
    // follow before the next "{" still land in it there.
    Json rule = Json::object();
    constexpr std::size_t kNotStored = std::size_t(-1);
    std::size_t stored = kNotStored;
    std::string storedKey;
    auto storeDeclaration = [&] {
        if (!haveRule)
            throw NilObjectException(QStringLiteral("A style declaration stands outside any rule."));
        if (stored == kNotStored) {
            storeValue(rule, toStd(name.toLower()), toStd(value));
            return;
        }
        Json& target = storedRule(stored);
        storeValue(target, toStd(name.toLower()), toStd(value));
        chargeWork(Work::StyleBytes, std::int64_t(target.size()) + std::int64_t(storedKey.size()));
    };
    const QChar* const end = css.constData() + css.size();
    for (const QChar* at = css.constData(); at != end; ++at) {
        const QChar ch = *at;
        if (ch.unicode() <= 32)
            continue;
        if (ch == QLatin1Char('{')) {
            rule = Json::object();
            haveRule = true;
            stored = kNotStored;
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
            // A second "}" stores the same rule once more, under the selector read since.
            if (stored != kNotStored)
                rule = storedRule(stored);
            if (storedKey.empty()) {
                // Stored as it is now; what follows stays with the rule read here.
                storeRule(storedKey, Json(rule));
                stored = kNotStored;
            } else {
                stored = storeRule(storedKey, std::move(rule));
            }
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
    const Json* found = findValue(item, key);
    if (!found)
        return fallback;
    if (!found->is_string())
        return 0;
    return readNumber(std::string_view(found->get_ref<const std::string&>()));
}

QString LookupString(const Json& item, const std::string& key, const QString& fallback)
{
    const std::string* text = LookupText(item, key);
    return text ? toQt(*text) : fallback;
}

const std::string* LookupText(const Json& item, const std::string& key)
{
    const Json* found = findValue(item, key);
    if (!found || !found->is_string())
        return nullptr;
    return &found->get_ref<const std::string&>();
}

} // namespace VelvaneSVGPellor
