#include "SimConfig.h"

#include "platform/Json.h"

#include <QFile>
#include <stdexcept>

namespace {

// is_number_integer rejects 1.5 and "3", so "replyDelayMs": 1.5 throws instead of being rounded.
int intOr(const Json& object, const char* key, int fallback)
{
    if (!object.contains(key))
        return fallback;
    if (!object[key].is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" must be a whole number");
    return object[key].get<int>();
}

bool boolOr(const Json& object, const char* key, bool fallback)
{
    if (!object.contains(key))
        return fallback;
    if (!object[key].is_boolean())
        throw std::runtime_error(std::string("\"") + key + "\" must be true or false");
    return object[key].get<bool>();
}

QString textOr(const Json& object, const char* key, const QString& fallback)
{
    if (!object.contains(key))
        return fallback;
    if (!object[key].is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a string");
    return QString::fromStdString(object[key].get<std::string>());
}

// Maps the spellings used in "buildFailures" to enum values. "none" is accepted, so a code can be
// listed with no failure, and any other text, including a different letter case, throws.
SimConfig::BuildFailure failureFromText(const std::string& text)
{
    if (text == "emptyPath")
        return SimConfig::BuildFailure::EmptyPath;
    if (text == "noLibrary")
        return SimConfig::BuildFailure::NoLibrary;
    if (text == "brokenLibraryInfo")
        return SimConfig::BuildFailure::BrokenLibraryInfo;
    if (text == "brokenArchive")
        return SimConfig::BuildFailure::BrokenArchive;
    if (text == "none")
        return SimConfig::BuildFailure::None;
    throw std::runtime_error("unknown build failure \"" + text + "\"");
}

} // namespace

SimConfig SimConfig::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    Json root;
    try {
        // A parse error is thrown again with a "not JSON:" prefix, keeping the parser's own
        // message after it.
        root = parseJson(file.readAll());
    } catch (const std::exception& error) {
        throw std::runtime_error("not JSON: " + std::string(error.what()));
    }
    if (!root.is_object())
        throw std::runtime_error("the configuration must be a JSON object");

    // config starts at the member defaults, and each fallback below is that same default, so an
    // absent key leaves its member unchanged.
    SimConfig config;
    config.listenDelayMs = intOr(root, "listenDelayMs", config.listenDelayMs);
    config.readyAfterMs = intOr(root, "readyAfterMs", config.readyAfterMs);
    config.readyAfterProbes = intOr(root, "readyAfterProbes", config.readyAfterProbes);
    config.replyDelayMs = intOr(root, "replyDelayMs", config.replyDelayMs);
    config.buildDelayMs = intOr(root, "buildDelayMs", config.buildDelayMs);
    config.selectFalseCount = intOr(root, "selectFalseCount", config.selectFalseCount);
    config.mergeWindowMs = intOr(root, "mergeWindowMs", config.mergeWindowMs);
    config.maxLifetimeMs = intOr(root, "maxLifetimeMs", config.maxLifetimeMs);
    config.splitReplies = boolOr(root, "splitReplies", config.splitReplies);
    config.mergeReplies = boolOr(root, "mergeReplies", config.mergeReplies);
    config.malformedPacket = boolOr(root, "malformedPacket", config.malformedPacket);
    config.buildFolder = textOr(root, "buildFolder", config.buildFolder);
    config.libraryVersion = textOr(root, "libraryVersion", config.libraryVersion);
    config.libraryFiles = intOr(root, "libraryFiles", config.libraryFiles);
    config.libraryFileBytes = intOr(root, "libraryFileBytes", config.libraryFileBytes);
    // The file's key is "transcript", not "transcriptPath".
    config.transcriptPath = textOr(root, "transcript", config.transcriptPath);

    if (root.contains("buildWaitsForCancel")) {
        const Json& value = root["buildWaitsForCancel"];
        // true or false sets the flag. A list instead fills waitForCancelCodes and leaves
        // buildWaitsForCancel at its default: [3, 7] gives the set {3, 7}.
        if (value.is_boolean()) {
            config.buildWaitsForCancel = value.get<bool>();
        } else if (value.is_array()) {
            for (const Json& code : value) {
                if (!code.is_number_integer())
                    throw std::runtime_error("\"buildWaitsForCancel\" lists whole build codes");
                config.waitForCancelCodes.insert(code.get<int>());
            }
        } else {
            throw std::runtime_error("\"buildWaitsForCancel\" must be true, false or a list of build codes");
        }
    }
    if (root.contains("buildFailures")) {
        const Json& failures = root["buildFailures"];
        if (!failures.is_object())
            throw std::runtime_error("\"buildFailures\" must map build codes to failures");
        for (const auto& [code, kind] : failures.items()) {
            if (!kind.is_string())
                throw std::runtime_error("a build failure must be a string");
            bool ok = false;
            // JSON object keys are always strings, so each code arrives as text and is converted:
            // "4" gives 4, while "four" or "" throws. "04" also gives 4, and the later insert for
            // the same number replaces the earlier one.
            const int number = QString::fromStdString(code).toInt(&ok);
            if (!ok)
                throw std::runtime_error("\"" + code + "\" is not a build code");
            config.buildFailures.insert(number, failureFromText(kind.get<std::string>()));
        }
    }
    if (root.contains("failScripts")) {
        const Json& names = root["failScripts"];
        if (!names.is_array())
            throw std::runtime_error("\"failScripts\" must be a list of script names");
        for (const Json& name : names) {
            if (!name.is_string())
                throw std::runtime_error("\"failScripts\" must be a list of script names");
            // Names are stored exactly as given, and a repeated name adds nothing to the set.
            config.failScripts.insert(QString::fromStdString(name.get<std::string>()));
        }
    }
    return config;
}
