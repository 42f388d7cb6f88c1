/*
 * Tests how BuildStep reads a project file's type line and loads pre- and postbuild actions and a
 * target list from a JSON step object. It also checks that toJSON writes those values back, and
 * that a step asks through the services prompter when its project file is missing. Helpers below
 * build a native-path item, write a project file into a temporary directory, and parse step text.
 * The prompting tests install a ServicesOverride with a ScriptedPrompter before building a step,
 * because the step asks its questions inside its constructor.
 */
#include "TestSupport.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildActionZip.h"
#include "core/BuildStep.h"
#include "platform/Errors.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using Targets = BuildStep::BuildTargets;
using Types = BuildStep::ProjectTypes;

// Wraps a path in the native-mode item that BuildStep's constructor and setProjectPath take, so
// tests can compare NativePath() with the same string.
BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

// Returns the full path so one string can serve as item() input and as a step object's "project"
// value; the file lasts only as long as dir.
QString writeProject(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    writeTextFile(path, content);
    return path;
}

// Every literal passed here is valid JSON, so the throws checked later come from BuildStep reading
// the parsed value, not from parsing.
Json stepObject(const QString& text)
{
    return parseJson(text.toStdString());
}
} // namespace

TEST(BuildStep, TargetTableGivesLabelsCodesAndLevels)
{
    // Each row pairs a raw enum value with the label, integer code and library level count that
    // the three lookup functions must return.
    struct Case {
        qint64 value;
        const char* label;
        int code;
        int levels;
    };
    // Values 0, 12 and -4 are cast into the enum without complaint and fall back to "Unknown",
    // code -1 and 3 levels; among the named targets, only the macOS and iOS ones report 2 levels.
    const Case cases[] = {
        {1, "Windows Intel 64-Bit", 19, 3}, {2, "Windows ARM 64-Bit", 25, 3}, {3, "macOS Intel 64-Bit", 16, 2},
        {4, "macOS ARM 64-Bit", 24, 2},     {5, "macOS Universal", 9, 2},     {6, "Linux Intel 64-Bit", 17, 3},
        {7, "Linux ARM 64-Bit", 26, 3},     {8, "Android Emulator", 21, 3},   {9, "Android Device", 23, 3},
        {10, "iOS Simulator", 13, 2},       {11, "iOS Device", 14, 2},        {0, "Unknown", -1, 3},
        {12, "Unknown", -1, 3},             {-4, "Unknown", -1, 3},
    };
    for (const Case& c : cases) {
        // Streaming the value names the failing row.
        EXPECT_EQ(BuildStep::targetEnumToString(Targets(c.value)), QString::fromUtf8(c.label)) << c.value;
        EXPECT_EQ(BuildStep::targetEnumToInteger(Targets(c.value)), c.code) << c.value;
        EXPECT_EQ(BuildStep::targetLibraryLevels(Targets(c.value)), c.levels) << c.value;
    }
    EXPECT_EQ(BuildStep::projectTypeToString(Types::Web), QStringLiteral("Web"));
    EXPECT_EQ(BuildStep::projectTypeToString(Types(9)), QStringLiteral("Unknown"));
}

TEST(BuildStep, ProjectTypeComesFromTheLastUsableTypeLine)
{
    struct Case {
        const char* content;
        Types type;
    };
    // Keys and values match case-insensitively, and lines may end in \n, \r\n or a bare \r. A
    // later usable line wins, but an unrecognised value ("Web", "Bogus", empty) is skipped rather
    // than reset. Only the exact key Type counts, so "TypeX" and "MyType" are ignored. Text after
    // a second '=' is dropped. With no usable line, a fresh step is Desktop.
    const Case cases[] = {
        {"Type=Web2\n", Types::Web},
        {"type=web2\r\n", Types::Web},
        {"TYPE=iOS\nVersion=1", Types::iOS},
        {"Type=Android\rType=Console\r", Types::Console},
        {"Type=iOS\nType=Web\n", Types::iOS},                 // "Web" is not a value of the file
        {"Type=Desktop\nType=Bogus\n", Types::Desktop},
        {"Name=App\nTypeX=iOS\nMyType=Console\n", Types::Desktop},
        {"Type=Console=extra\n", Types::Console},
        {"Type\nType=\n", Types::Desktop},
        {"", Types::Desktop},
        {"# Type=iOS\nType=android", Types::Android},
    };
    for (const Case& c : cases) {
        // A new directory per case keeps each step from seeing an earlier case's file.
        QTemporaryDir dir;
        const QString path = writeProject(dir, QStringLiteral("App.zazo_project"), c.content);
        const BuildStep step(item(path));
        EXPECT_EQ(step.ProjectType(), c.type) << c.content;
        EXPECT_EQ(step.ProjectTypeName(), BuildStep::projectTypeToString(c.type)) << c.content;
        // Reading a file that exists leaves LoadedDirty false, even when no type line is usable.
        EXPECT_FALSE(step.LoadedDirty);
    }

    // Without a usable line the type the step had stays.
    QTemporaryDir dir;
    BuildStep step(item(writeProject(dir, QStringLiteral("a.zazo_project"), "Type=Console\n")));
    // setProjectPath re-reads the type; b.zazo_project has no Type line, so Console from
    // a.zazo_project stays until c.zazo_project supplies iOS.
    step.setProjectPath(item(writeProject(dir, QStringLiteral("b.zazo_project"), "Name=Other\n")));
    EXPECT_EQ(step.ProjectType(), Types::Console);
    step.setProjectPath(item(writeProject(dir, QStringLiteral("c.zazo_project"), "Type=iOS\n")));
    EXPECT_EQ(step.ProjectType(), Types::iOS);

    // With a null item the type is Desktop but the type name is empty, so ProjectTypeName depends
    // on having a project.
    const BuildStep none(BookmarkedFolderItemPtr{});
    EXPECT_EQ(none.ProjectType(), Types::Desktop);
    EXPECT_TRUE(none.ProjectTypeName().isEmpty());
    // A directory passed as the project makes the constructor throw IOException.
    EXPECT_THROW(BuildStep(item(dir.path())), IOException) << "a folder is not a project file";
}

TEST(BuildStep, ReadsStepObjects)
{
    QTemporaryDir dir;
    const QString project = writeProject(dir, QStringLiteral("Lib.zazo_project"), "Type=iOS\n");
    // prebuild uses the legacy bare-string form, postbuild lists five actions ending with the
    // unknown type "Foo", and targets include repeats and a zero; "shellscript" and "ZIP" show
    // that action type names match case-insensitively.
    const auto json = stepObject(QString::fromUtf8(R"json({
        "name": "Main",
        "project": "%1",
        "prebuild": "Print(\"legacy\")",
        "postbuild": [
            {"name": "a", "type": "shellscript", "content": "echo a"},
            {"name": "b", "type": "IDEScript", "content": "x"},
            {"name": "c", "type": "CopyFiles", "sources": {}, "destinationtype": 1},
            {"name": "d", "type": "ZIP", "password": "", "targets": {}, "destinationType": 1, "destinationFilename": "r"},
            {"name": "e", "type": "Foo", "extra": 1}
        ],
        "targets": [5, 1, 5, 0, 14, 1]
    })json")
                                      .arg(project));
    // The constructor reads the file named by "project", which is how the type becomes iOS with no
    // setProjectPath call.
    const BuildStep step(json);
    EXPECT_EQ(step.Name, QStringLiteral("Main"));
    ASSERT_TRUE(step.ProjectPath());
    EXPECT_EQ(step.ProjectPath()->NativePath(), project);
    EXPECT_EQ(step.ProjectType(), Types::iOS);
    EXPECT_FALSE(step.LoadedDirty);

    // The legacy string becomes one IDEScript action named "Prebuild Script" whose content is the
    // string.
    ASSERT_EQ(step.PrebuildSteps.size(), 1);
    const auto* legacy = dynamic_cast<BuildActionIDEScript*>(step.PrebuildSteps.at(0).get());
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->Name, QStringLiteral("Prebuild Script"));
    EXPECT_EQ(legacy->Content, QStringLiteral("Print(\"legacy\")"));

    ASSERT_EQ(step.PostbuildSteps.size(), 5);
    EXPECT_NE(dynamic_cast<BuildActionShellScript*>(step.PostbuildSteps.at(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<BuildActionIDEScript*>(step.PostbuildSteps.at(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<BuildActionCopyFiles*>(step.PostbuildSteps.at(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<BuildActionZip*>(step.PostbuildSteps.at(3).get()), nullptr);
    // An unrecognised action is kept under its name with type "Unknown"; its extra fields are not
    // written back, as the postbuild check below shows.
    EXPECT_EQ(step.PostbuildSteps.at(4)->GetType(), QStringLiteral("Unknown"));
    EXPECT_EQ(step.PostbuildSteps.at(4)->Name, QStringLiteral("e"));

    // Repeats and zeros would send a run back to an earlier target; values above 11 are kept.
    EXPECT_EQ(step.TargetPlatforms, (QList<Targets>{Targets::macOSUniversal, Targets::WindowsIntel64, Targets(14)}));

    // Writing converts the legacy prebuild string to a one-element list. Targets trace:
    // [5,1,5,0,14,1] drops the second 5, the 0 and the last 1, giving [5,1,14].
    const Json written = step.toJSON();
    EXPECT_EQ(written.at("prebuild"), parseJson(std::string(
                                          R"json([{"name":"Prebuild Script","type":"IDEScript","content":"Print(\"legacy\")"}])json")));
    EXPECT_EQ(written.at("postbuild").at(4), parseJson(std::string(R"({"name":"e","type":"Unknown"})")));
    EXPECT_EQ(written.at("targets"), parseJson(std::string("[5,1,14]")));
}

TEST(BuildStep, ListShapesReadAsTheirElements)
{
    struct Case {
        const char* object;
        qsizetype pre;
        qsizetype post;
        qsizetype targets;
    };
    // A missing key, empty string, empty object, number or null each yields an empty list. A
    // non-empty string yields one legacy script. A single action object given as postbuild is not
    // read as an action. targets as {} is accepted, the form toJSON writes for an empty list.
    const Case cases[] = {
        {R"({})", 0, 0, 0},
        {R"({"prebuild":"","postbuild":"","targets":{}})", 0, 0, 0},
        {R"({"prebuild":{},"postbuild":[],"targets":[]})", 0, 0, 0},
        {R"({"prebuild":7,"postbuild":{"type":"Zip"},"targets":null})", 0, 0, 0},
        {R"({"prebuild":"a","postbuild":"b","targets":[3]})", 1, 1, 1},
    };
    for (const Case& c : cases) {
        const BuildStep step(stepObject(QString::fromUtf8(c.object)));
        EXPECT_EQ(step.PrebuildSteps.size(), c.pre) << c.object;
        EXPECT_EQ(step.PostbuildSteps.size(), c.post) << c.object;
        EXPECT_EQ(step.TargetPlatforms.size(), c.targets) << c.object;
        // Without a "project" key, ProjectPath stays null.
        EXPECT_FALSE(step.ProjectPath()) << c.object;
    }
    const BuildStep legacy(stepObject(QStringLiteral(R"({"postbuild":"b"})")));
    // A legacy postbuild string gets the default name "Postbuild Script".
    EXPECT_EQ(legacy.PostbuildSteps.at(0)->Name, QStringLiteral("Postbuild Script"));
}

TEST(BuildStep, MalformedStepObjectsThrow)
{
    // Each value has the wrong shape: an action without a type, a non-object action, targets as a
    // string, number, bool or list of strings, and CopyFiles with string sources.
    const char* cases[] = {
        R"({"prebuild":[{"name":"no type"}]})",
        R"({"postbuild":["not an object"]})",
        R"({"targets":"1,2"})",
        R"({"targets":3})",
        R"({"targets":true})",
        R"({"targets":["5"]})",
        R"({"postbuild":[{"type":"CopyFiles","sources":"x"}]})",
    };
    for (const char* c : cases)
        EXPECT_THROW(BuildStep(stepObject(QString::fromUtf8(c))), RuntimeException) << c;
    // An action missing its type is also checked for the more specific KeyNotFoundException.
    EXPECT_THROW(BuildStep(stepObject(QStringLiteral(R"({"prebuild":[{"name":"x"}]})"))), KeyNotFoundException);
    // A top-level value that is not an object throws InvalidJSONException, while a null Json
    // (below) builds an empty step.
    EXPECT_THROW(BuildStep(Json("a step")), InvalidJSONException);
}

TEST(BuildStep, NewStepWritesEmptyListsAsEmptyObjects)
{
    // With no item the project is written as "" and empty lists as {}; reading that output back
    // reproduces the same text, so the {} form round-trips.
    BuildStep step(BookmarkedFolderItemPtr{});
    step.Name = QStringLiteral("Untitled");
    EXPECT_EQ(toCompactJson(step.toJSON()),
              R"({"name":"Untitled","project":"","prebuild":{},"postbuild":{},"targets":{}})");
    const BuildStep back(step.toJSON());
    EXPECT_EQ(toCompactJson(back.toJSON()), toCompactJson(step.toJSON()));
    const BuildStep fromNull(Json{});
    EXPECT_TRUE(fromNull.Name.isEmpty());
}

TEST(BuildStep, MissingProjectFileAsksForAReplacement)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Moved.zazo_project"));
    const QString replacement = writeProject(dir, QStringLiteral("New.zazo_project"), "Type=Android\n");
    // The object names a file that is never created, so construction takes the missing-file path.
    const QString object = QStringLiteral(R"({"name":"S","project":"%1","targets":[1]})").arg(missing);

    struct Case {
        const char* what;
        std::function<void(ScriptedPrompter&)> script;
        QString expectedPath;
        Types type;
        int prompts;
    };
    // The scripts answer "No", give no answer at all, answer "Yes" then cancel the file dialog, or
    // answer "Yes" then pick the replacement. Only the last changes path and type; the others keep
    // the missing path and Desktop. The prompt counts include the file dialog.
    const Case cases[] = {
        {"declined", [](ScriptedPrompter& p) { p.answerButton(QStringLiteral("No")); }, missing, Types::Desktop, 1},
        {"dismissed", [](ScriptedPrompter&) {}, missing, Types::Desktop, 1},
        {"dialog cancelled",
         [](ScriptedPrompter& p) {
             p.answerButton(QStringLiteral("Yes"));
             p.answerPath(std::nullopt);
         },
         missing, Types::Desktop, 2},
        {"replaced",
         [&](ScriptedPrompter& p) {
             p.answerButton(QStringLiteral("Yes"));
             p.answerPath(replacement);
         },
         replacement, Types::Android, 2},
    };
    for (const Case& c : cases) {
        // Each script runs through both constructors, which differ only in how the statement names
        // the step.
        for (bool fromObject : {true, false}) {
            auto prompter = std::make_shared<ScriptedPrompter>();
            c.script(*prompter);
            // The override must exist before the step is built, because the question is asked
            // during construction.
            ServicesOverride services(prompter);
            const auto step = fromObject ? std::make_unique<BuildStep>(stepObject(object))
                                         : std::make_unique<BuildStep>(item(missing));
            // LoadedDirty is set in every case, including when the question is declined or
            // dismissed.
            EXPECT_TRUE(step->LoadedDirty) << c.what;
            ASSERT_TRUE(step->ProjectPath()) << c.what;
            EXPECT_EQ(step->ProjectPath()->NativePath(), c.expectedPath) << c.what;
            EXPECT_EQ(step->ProjectType(), c.type) << c.what;
            ASSERT_EQ(prompter->prompts().size(), c.prompts) << c.what;
            const auto& question = prompter->prompts().at(0);
            EXPECT_EQ(question.title, QStringLiteral("Project File Missing"));
            EXPECT_EQ(question.message, QStringLiteral("Project file appears to have been moved or deleted. Do you "
                                                       "wish to select a new target project file?"));
            EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
            // Said to a run that nobody watches: the file that is gone, and no question.
            EXPECT_EQ(question.statement, QStringLiteral("The Zazo project file '%1' of %2 does not exist.")
                                              .arg(missing, fromObject ? QStringLiteral("the build step 'S'")
                                                                       : QStringLiteral("a build step")))
                << c.what;
            // Only after "Yes" does a second, open-file prompt appear, filtered on the project
            // extension.
            if (c.prompts == 2) {
                EXPECT_EQ(prompter->prompts().at(1).kind, ScriptedPrompter::Kind::OpenFile);
                EXPECT_EQ(prompter->prompts().at(1).title, QStringLiteral("Select Zazo Project File"));
                EXPECT_TRUE(prompter->prompts().at(1).filter.contains(QStringLiteral("*.zazo_project")));
            }
            // The step writes the file it ended with.
            EXPECT_EQ(step->toJSON().at("project"), toStd(c.expectedPath)) << c.what;
        }
    }
}

TEST(BuildStep, PresentProjectFileAsksNothing)
{
    QTemporaryDir dir;
    const QString project = writeProject(dir, QStringLiteral("Here.zazo_project"), "Type=Console\n");
    // The prompter starts with no scripted answers, so its empty prompt list shows that a present
    // file raises no question.
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    const BuildStep step(stepObject(QStringLiteral(R"({"project":"%1"})").arg(project)));
    EXPECT_TRUE(prompter->prompts().isEmpty());
    EXPECT_FALSE(step.LoadedDirty);
    EXPECT_EQ(step.ProjectTypeName(), QStringLiteral("Console"));
}
