/*
 * Makes, reads and writes build steps. Each step holds a name, a bookmarked project file, prebuild
 * and postbuild action lists and a list of targets. A step is made either from a project file,
 * whose type is read at once (or the user is asked for a new file when it is gone), or from a
 * saved JSON object. readStepObject turns that object into actions through buildActionFromJSON and
 * into distinct nonzero targets, and toJSON writes the same members back. Target labels, build
 * codes and levels come from one table indexed by target value, and project types map between
 * their names and the values written in project files.
 */
#include "core/BuildStep.h"

#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildActionZip.h"
#include "core/CoreLogging.h"
#include "core/FileTypes.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QDebug>
#include <QSet>

namespace {

// One row of kTargets: the label given by targetEnumToString, the code given by
// targetEnumToInteger and the count given by targetLibraryLevels.
struct TargetInfo {
    const char* label;
    int buildCode;
    int levels;
};

// Indexed by target value; entry 0 stands for every value that names no target.
const TargetInfo kTargets[] = {
    {"Unknown", -1, 3},
    {"Windows Intel 64-Bit", 19, 3},
    {"Windows ARM 64-Bit", 25, 3},
    {"macOS Intel 64-Bit", 16, 2},
    {"macOS ARM 64-Bit", 24, 2},
    {"macOS Universal", 9, 2},
    {"Linux Intel 64-Bit", 17, 3},
    {"Linux ARM 64-Bit", 26, 3},
    {"Android Emulator", 21, 3},
    {"Android Device", 23, 3},
    {"iOS Simulator", 13, 2},
    {"iOS Device", 14, 2},
};

// A value below 1 or past the table's last index falls back to entry 0. With the 12 entries shown,
// value 12 returns "Unknown", -1, 3.
const TargetInfo& targetInfo(BuildStep::BuildTargets target)
{
    const qint64 value = qint64(target);
    if (value < 1 || value >= qint64(std::size(kTargets)))
        return kTargets[0];
    return kTargets[value];
}

struct ProjectTypeInfo {
    BuildStep::ProjectTypes type;
    const char* name;
    const char* fileValue;
};

// name is the label shown for a type, and fileValue is what a project file's Type line holds. Only
// Web differs: its files read "Web2".
const ProjectTypeInfo kProjectTypes[] = {
    {BuildStep::ProjectTypes::Desktop, "Desktop", "Desktop"},
    {BuildStep::ProjectTypes::iOS, "iOS", "iOS"},
    {BuildStep::ProjectTypes::Web, "Web", "Web2"},
    {BuildStep::ProjectTypes::Android, "Android", "Android"},
    {BuildStep::ProjectTypes::Console, "Console", "Console"},
};

// A text-format Zazo project of even a large application is a few megabytes; anything larger is
// not one, and reading it would only cost time and memory.
constexpr qint64 kMaxProjectFileBytes = 64 * 1024 * 1024;
// The UTF-8 bytes of the longest key that can read as "Type" ignoring case.
constexpr qsizetype kLongestKeyBytes = 16;

const QString kMissingTitle = QStringLiteral("Project File Missing");
const QString kMissingMessage = QStringLiteral(
    "Project file appears to have been moved or deleted. Do you wish to select a new target project file?");
const QString kSelectTitle = QStringLiteral("Select Zazo Project File");
const QString kPrebuildLegacyName = QStringLiteral("Prebuild Script");
const QString kPostbuildLegacyName = QStringLiteral("Postbuild Script");

// A list value of the step object: the empty object until its first element makes it an array.
template <typename Items, typename ToJson>
Json listValue(const Items& items, ToJson toJson)
{
    // An empty list is written as {} rather than []. readStepObject reads {} back as no targets,
    // and readActionList reads it as no actions, so an empty list round-trips as empty.
    Json list = Json::object();
    for (const auto& item : items) {
        if (list.is_object())
            list = Json::array();
        list.push_back(toJson(item));
    }
    return list;
}

} // namespace

// With no project file the step stays empty. An existing file has its type read, and a missing one
// starts the prompt, which may show dialogs.
BuildStep::BuildStep(const BookmarkedFolderItemPtr& projectFile, QObject* parent)
    : QObject(parent), mProjectPath(projectFile)
{
    if (!mProjectPath)
        return;
    if (mProjectPath->Exists())
        readProjectType();
    else
        handleMissingProjectFile();
}

// A null object gives an empty step. Any other value that is not an object throws.
BuildStep::BuildStep(const Json& object, QObject* parent) : QObject(parent)
{
    if (object.is_null())
        return;
    if (!object.is_object())
        throw InvalidJSONException(QStringLiteral("A build step must be a JSON object."), 0);
    readStepObject(object);
}

// Stops any action still running before the step goes away.
BuildStep::~BuildStep()
{
    stopRunningAction();
}

// The action and target lists are appended to, not replaced, so reading into a step that already
// has entries keeps them.
void BuildStep::readStepObject(const Json& object)
{
    Name = JsonMember::text(object, "name");
    const QString project = JsonMember::text(object, "project");
    if (!project.isEmpty())
        mProjectPath = BookmarkedFolderItem::FromSaveInfo(project);

    if (const auto found = object.find("prebuild"); found != object.end())
        PrebuildSteps += readActionList(*found, kPrebuildLegacyName);
    if (const auto found = object.find("postbuild"); found != object.end())
        PostbuildSteps += readActionList(*found, kPostbuildLegacyName);
    if (const auto found = object.find("targets"); found != object.end()) {
        // A scalar is refused. An object, which is what toJSON writes for an empty list, or null
        // is accepted as no targets.
        if (found->is_string() || found->is_number() || found->is_boolean())
            throw InvalidJSONException(QStringLiteral("\"targets\" must be a list."), 0);
        if (found->is_array()) {
            // A run finds its next target by the position of the current one, so a target may be
            // listed once only (its first place counts), and 0 names no target.
            QSet<qint64> listed;
            for (const Json& element : *found) {
                const qint64 value = JsonMember::integerOf(element);
                // Zeros and repeats are skipped, so [19, 0, 19, 25] gives 19, 25.
                if (value == 0 || listed.contains(value))
                    continue;
                // Only a new distinct value counts against the limit: a list of kMaxTargets
                // distinct values loads, and one more throws.
                if (listed.size() == kMaxTargets)
                    throw OutOfBoundsException(
                        QStringLiteral("A build step lists more than %1 targets.").arg(kMaxTargets), 0);
                listed.insert(value);
                TargetPlatforms.append(BuildTargets(value));
            }
        }
    }

    // The prompt appears only when a project was named but cannot be found. A step naming no
    // project keeps its type unread.
    if (!project.isEmpty() && (!mProjectPath || !mProjectPath->Exists()))
        handleMissingProjectFile();
    else if (mProjectPath && mProjectPath->Exists())
        readProjectType();
}

// In an array every element must be an object. A string is the legacy single script, and an empty
// one adds nothing. Any other kind of value gives no actions.
QList<BuildActionPtr> BuildStep::readActionList(const Json& value, const QString& legacyName) const
{
    QList<BuildActionPtr> actions;
    if (value.is_array()) {
        for (const Json& element : value) {
            if (!element.is_object())
                throw InvalidJSONException(QStringLiteral("A build action must be a JSON object."), 0);
            actions.append(buildActionFromJSON(element));
        }
    } else if (value.is_string()) {
        // Older project files kept one IDE script as plain text.
        const QString script = JsonMember::textOf(value);
        if (!script.isEmpty())
            actions.append(std::make_shared<BuildActionIDEScript>(legacyName, script));
    }
    return actions;
}

// A missing "type" key throws. Names match ignoring case, so "zip" gives a BuildActionZip. An
// unknown type still loads as a plain BuildAction made from the object.
BuildActionPtr BuildStep::buildActionFromJSON(const Json& object)
{
    if (!object.is_object() || !object.contains("type"))
        throw KeyNotFoundException(QStringLiteral("type"), 0);
    const QString type = JsonMember::text(object, "type");
    const auto is = [&type](const char* name) { return type.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("IDEScript"))
        return std::make_shared<BuildActionIDEScript>(object);
    if (is("ShellScript"))
        return std::make_shared<BuildActionShellScript>(object);
    if (is("CopyFiles"))
        return std::make_shared<BuildActionCopyFiles>(object);
    if (is("Zip"))
        return std::make_shared<BuildActionZip>(object);
    return std::make_shared<BuildAction>(object);
}

Json BuildStep::toJSON() const
{
    const auto actionObject = [](const BuildActionPtr& action) { return action->toJSON(); };
    Json object = Json::object();
    object["name"] = toStd(Name);
    object["project"] = toStd(BookmarkedFolderItem::CreateSaveInfo(mProjectPath.get()));
    object["prebuild"] = listValue(PrebuildSteps, actionObject);
    object["postbuild"] = listValue(PostbuildSteps, actionObject);
    object["targets"] = listValue(TargetPlatforms, [](BuildTargets target) { return qint64(target); });
    return object;
}

void BuildStep::setProjectPath(const BookmarkedFolderItemPtr& projectFile)
{
    mProjectPath = projectFile;
    if (mProjectPath)
        readProjectType();
}

void BuildStep::handleMissingProjectFile()
{
    // The step is marked dirty before asking, so it stays dirty even if the user declines.
    LoadedDirty = true;

    MessageRequest question;
    question.title = kMissingTitle;
    question.message = kMissingMessage;
    const QString step = Name.isEmpty() ? QStringLiteral("a build step") : QStringLiteral("the build step '%1'").arg(Name);
    question.statement = mProjectPath
        ? QStringLiteral("The Zazo project file '%1' of %2 does not exist.").arg(mProjectPath->NativePath(), step)
        : QStringLiteral("The Zazo project file of %1 cannot be found.").arg(step);
    question.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
    question.defaultButton = 0;
    question.cancelButton = 1;
    question.icon = MessageRequest::Icon::Caution;
    // Button 0 is Yes. Answering No, or cancelling the file dialog below, leaves mProjectPath as
    // it was.
    if (Services::prompter().showMessage(question) != 0)
        return;

    InitFileTypes();
    FileDialogRequest dialog;
    dialog.title = kSelectTitle;
    dialog.filter = FileTypeRegistry::qtNameFilter(filesReadable::ZazoProject()->toString());
    if (mProjectPath)
        dialog.suggestedName = mProjectPath->Name();
    const std::optional<QString> chosen = Services::prompter().openFile(dialog);
    if (!chosen)
        return;
    const FolderItem file(*chosen, FolderItem::PathMode::Native);
    mProjectPath = BookmarkedFolderItem::FromFolderItem(&file);
    readProjectType();
}

// Throws when there is no project file. The last Type line with a known value wins, and when none
// matches, mProjectType keeps its earlier value.
void BuildStep::readProjectType()
{
    qCDebug(lcBuild).noquote() << "BuildStep.readProjectType";
    if (!mProjectPath)
        throw NilObjectException(QStringLiteral("The build step has no project file."), 0);
    const QByteArray bytes = readRegularFile(mProjectPath->NativePath(), kMaxProjectFileBytes);

    // Lines end at "\r\n", "\r" or "\n"; only a line whose key is short enough to be "Type" is
    // decoded, so a large file costs one pass over its bytes.
    for (qsizetype start = 0; start <= bytes.size();) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        const QByteArrayView lineBytes(bytes.constData() + start, end - start);
        // "\r\n" counts as one break. For "A\r\nType=Desktop" the first line is bytes 0 to 1 and
        // start moves to 3. When end reaches the size, start passes it and the loop ends.
        start = end + ((end + 1 < bytes.size() && bytes.at(end) == '\r' && bytes.at(end + 1) == '\n') ? 2 : 1);
        const qsizetype keyEnd = lineBytes.indexOf('=');
        // Keys longer than 16 bytes are rejected before any UTF-8 decoding. A line without '=' is
        // measured whole.
        if ((keyEnd < 0 ? lineBytes.size() : keyEnd) > kLongestKeyBytes)
            continue;
        const QString line = QString::fromUtf8(lineBytes);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? line : line.left(equals);
        if (key.compare(QLatin1String("Type"), Qt::CaseInsensitive) != 0)
            continue;
        qCDebug(lcBuild).noquote() << line;
        // The value stops at the next '=', so "Type=Web2=x" gives "Web2". A bare "Type" line gives
        // an empty value, which matches no type.
        const QString value = equals < 0 ? QString() : line.mid(equals + 1).section(QLatin1Char('='), 0, 0);
        if (const std::optional<ProjectTypes> type = projectTypeFromValue(value))
            mProjectType = *type;
    }
    mProjectTypeName = projectTypeToString(mProjectType);
}

// Unknown targets give "Unknown".
QString BuildStep::targetEnumToString(BuildTargets target)
{
    return QString::fromLatin1(targetInfo(target).label);
}

// Unknown targets give -1.
int BuildStep::targetEnumToInteger(BuildTargets target)
{
    return targetInfo(target).buildCode;
}

// Unknown targets give 3.
int BuildStep::targetLibraryLevels(BuildTargets target)
{
    return targetInfo(target).levels;
}

// A type not in kProjectTypes gives "Unknown".
QString BuildStep::projectTypeToString(ProjectTypes type)
{
    for (const ProjectTypeInfo& info : kProjectTypes) {
        if (info.type == type)
            return QString::fromLatin1(info.name);
    }
    return QStringLiteral("Unknown");
}

// Compares against the file values ignoring case, so "web2" gives Web, while "Web" gives nothing.
std::optional<BuildStep::ProjectTypes> BuildStep::projectTypeFromValue(const QString& value)
{
    for (const ProjectTypeInfo& info : kProjectTypes) {
        if (value.compare(QLatin1String(info.fileValue), Qt::CaseInsensitive) == 0)
            return info.type;
    }
    return std::nullopt;
}
