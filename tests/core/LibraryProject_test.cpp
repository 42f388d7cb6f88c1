/*
 * Checks LibraryProject end to end: the rows and settings a new project starts with, editing
 * metadata rows whose names ignore letter case, saving to exact bytes and reading them back, how
 * reading treats odd, out-of-range, oversized or unreadable input, and what a failed save leaves
 * behind. Most cases write JSON into a temporary folder with writeTextFile and construct a
 * LibraryProject from that path. The constructor does the reading, and LoadFailed and
 * LoadFailureReason report its result. ServicesOverride installs a ScriptedPrompter for the scope
 * of a case, so every question the reader asks is recorded in prompts() and answered only as
 * scripted; most cases expect no question at all. The bound constants of LibraryProject and
 * BuildStep drive the cases that sit at a bound and one past it, both on reading and on saving.
 */
#include "TestSupport.h"
#include "core/BuildActionCopyFiles.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "core/BuildActionZip.h"
#include "core/LibraryProject.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Every path here is wrapped the same way, as a shared BookmarkedFolderItem in native path mode,
// the form that Path, DestinationPath and the step and action paths take.
BookmarkedFolderItemPtr item(const QString& path)
{
    return std::make_shared<BookmarkedFolderItem>(path, FolderItem::PathMode::Native);
}

// Reads a file from tests/core/fixtures in the source tree and replaces each "@DIR@" with dir as
// UTF-8, so a fixture can name files under a temporary folder; with no dir given, the marker is
// simply removed.
QByteArray fixture(const QString& name, const QString& dir = {})
{
    QByteArray text = readTextFile(sourceDir() + QStringLiteral("/tests/core/fixtures/") + name);
    return text.replace("@DIR@", dir.toUtf8());
}

// The project read from a file holding text, with no prompter answers scripted.
std::unique_ptr<LibraryProject> readProject(const QTemporaryDir& dir, const QByteArray& text)
{
    // The file is always named p.quillstack, which lets the bounds test check that it is the only
    // entry left in the folder; the constructor reads it at once, so the returned project already
    // holds the outcome.
    const QString path = dir.filePath(QStringLiteral("p.quillstack"));
    writeTextFile(path, text);
    return std::make_unique<LibraryProject>(item(path));
}

// The project of the full fixture, built through the operations the windows use.
std::unique_ptr<LibraryProject> buildFullProject(const QTemporaryDir& dir)
{
    // The first step below points at this file; because it exists and names a type, reading the
    // saved project back asks no question about a missing project file.
    writeTextFile(dir.filePath(QStringLiteral("App.zazo_project")), "Type=Desktop\n");
    auto project = std::make_unique<LibraryProject>();
    project->DestinationPath = item(dir.filePath(QStringLiteral("out/My Lib.zazo_library")));
    project->ZazoPath = item(QStringLiteral("/opt/Zazo/Zazo IDE"));
    project->ShowResult = true;
    project->UpdateMetadata(QStringLiteral("Version"), true, QStringLiteral("String"), QStringLiteral("2.1"));
    project->UpdateMetadata(QStringLiteral("Copyright"), false, QStringLiteral("String"),
                            QStringLiteral("Copyright {YEAR} Vovura"));
    project->UpdateMetadata(QStringLiteral("Build"), true, QStringLiteral("Integer"), QStringLiteral("42"));

    // This step has a project file, two pre-build actions, two post-build actions and two targets,
    // so the saved fixture holds every action kind used here.
    auto step = std::make_shared<BuildStep>(item(dir.filePath(QStringLiteral("App.zazo_project"))));
    step->Name = QStringLiteral("Desktop");
    step->PrebuildSteps.append(
        std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("Print(\"{CURRENTDATE}\")\n")));
    step->PrebuildSteps.append(
        std::make_shared<BuildActionShellScript>(QStringLiteral("Sign"), QStringLiteral("codesign -s - \"$1\"\n# done")));
    const BookmarkedFolderItemPtr readme = item(dir.filePath(QStringLiteral("README.md")));
    step->PostbuildSteps.append(
        std::make_shared<BuildActionCopyFiles>(QStringLiteral("Docs"), QList{readme}, item(dir.filePath(QStringLiteral("out")))));
    // The zip takes a file and a folder as sources and writes into the library root under
    // DestinationFilename, with a password set.
    auto zip = std::make_shared<BuildActionZip>(QStringLiteral("Pack"), QList{readme, item(dir.filePath(QStringLiteral("docs")))},
                                                BuildActionZip::DestinationTypes::LibraryRoot);
    zip->Password = QStringLiteral("pw");
    zip->DestinationFilename = QStringLiteral("docs.zip");
    step->PostbuildSteps.append(zip);
    step->TargetPlatforms = {BuildStep::BuildTargets::macOSUniversal, BuildStep::BuildTargets::WindowsIntel64};
    project->Steps.append(step);

    // A step with a null project item, so the saved form also holds a step with no project file.
    auto untitled = std::make_shared<BuildStep>(BookmarkedFolderItemPtr{});
    untitled->Name = QStringLiteral("Untitled");
    project->Steps.append(untitled);
    return project;
}

// One "name|set|type|value" string per row in the order Metadata iterates, with IsSet printed as 1
// or 0, so row order, spelling and values compare as a single list.
QStringList rowSummary(const LibraryProject& project)
{
    QStringList rows;
    for (const auto& [name, row] : project.Metadata)
        rows.append(QStringLiteral("%1|%2|%3|%4").arg(name).arg(row.IsSet()).arg(row.TypeText(), row.ValueText()));
    return rows;
}

// The rows every project starts with, in this order and none of them set; they are also what a
// project keeps when reading fails.
const QStringList kDefaultRows = {QStringLiteral("Version|0|String|1.0"),
                                  QStringLiteral("Copyright|0|String|Copyright 2026 MyCorp"),
                                  QStringLiteral("Description|0|String|My Awesome Library")};
} // namespace

// Both constructors give the defaults and no Path, so Save has nowhere to write and returns false,
// and the folder stays empty.
TEST(LibraryProject, NewProjectHasDefaultsAndCannotSave)
{
    QTemporaryDir dir;
    // Iterated by const reference because a unique_ptr cannot be copied out of an initializer
    // list.
    for (const auto& project : {std::make_unique<LibraryProject>(), std::make_unique<LibraryProject>(nullptr)}) {
        EXPECT_EQ(rowSummary(*project), kDefaultRows);
        EXPECT_FALSE(project->ShowResult);
        EXPECT_TRUE(project->Steps.isEmpty());
        EXPECT_FALSE(project->DestinationPath || project->ZazoPath || project->Path);
        EXPECT_FALSE(project->LoadFailed());
        EXPECT_FALSE(project->Save());
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// Updating an existing name keeps the count at 3 and the row first; a new name is appended last,
// and updating it again changes its entries without adding a fifth row.
TEST(LibraryProject, UpdateMetadataChangesInPlaceOrAdds)
{
    LibraryProject project;
    project.UpdateMetadata(QStringLiteral("Version"), true, QStringLiteral("String"), QStringLiteral("3.0"));
    EXPECT_EQ(project.Metadata.Count(), 3);
    EXPECT_EQ(rowSummary(project).at(0), QStringLiteral("Version|1|String|3.0"));
    project.UpdateMetadata(QStringLiteral("Ratio"), false, QStringLiteral("Double"), QStringLiteral("0.5"));
    project.UpdateMetadata(QStringLiteral("Ratio"), true, QStringLiteral("Double"), QStringLiteral("0.75"));
    EXPECT_EQ(project.Metadata.Count(), 4);
    EXPECT_EQ(project.Metadata.Keys().last(), QStringLiteral("Ratio"));
    EXPECT_EQ(rowSummary(project).last(), QStringLiteral("Ratio|1|Double|0.75"));
}

TEST(LibraryProject, MetadataNamesIgnoreLetterCase)
{
    // "version" is the default row Version, which keeps its spelling; the last write wins.
    LibraryProject project;
    project.UpdateMetadata(QStringLiteral("version"), true, QStringLiteral("String"), QStringLiteral("2.0"));
    project.UpdateMetadata(QStringLiteral("Ratio"), false, QStringLiteral("Double"), QStringLiteral("0.5"));
    project.UpdateMetadata(QStringLiteral("RATIO"), true, QStringLiteral("Double"), QStringLiteral("0.75"));
    EXPECT_EQ(rowSummary(project), QStringList({"Version|1|String|2.0", kDefaultRows[1], kDefaultRows[2],
                                                "Ratio|1|Double|0.75"}));
    // HasKey ignores letter case as well.
    EXPECT_TRUE(project.Metadata.HasKey(QStringLiteral("DESCRIPTION")));
    // A new spelling keeps the row's place.
    EXPECT_TRUE(project.Metadata.respell(QStringLiteral("VERSION")));
    EXPECT_EQ(rowSummary(project).first(), QStringLiteral("VERSION|1|String|2.0"));
    // respell changes only the spelling of a name already present; for a name not found it returns
    // false and adds nothing.
    EXPECT_FALSE(project.Metadata.respell(QStringLiteral("Edition")));
    EXPECT_TRUE(project.Metadata.respell(QStringLiteral("Version")));
    EXPECT_FALSE(project.RemoveMetadata(QStringLiteral("copyright")));
    EXPECT_TRUE(project.RemoveMetadata(QStringLiteral("ratio")));
    EXPECT_EQ(rowSummary(project).size(), 3);
}

// The saved project must match full.quillstack byte for byte, with the folder's path put in place
// of its marker; reading that file and saving it again must give the same bytes.
TEST(LibraryProject, SavedBytesAreExact)
{
    QTemporaryDir dir;
    const auto project = buildFullProject(dir);
    project->Path = item(dir.filePath(QStringLiteral("Full.quillstack")));
    ASSERT_TRUE(project->Save());
    const QByteArray expected = fixture(QStringLiteral("full.quillstack"), dir.path());
    EXPECT_EQ(readTextFile(dir.filePath(QStringLiteral("Full.quillstack"))), expected);

    // Reading it back and saving again gives the same bytes.
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    // Reading happens in the constructor, under the scripted prompter installed just above; no
    // question is expected because the step's project file exists.
    LibraryProject back(item(dir.filePath(QStringLiteral("Full.quillstack"))));
    EXPECT_FALSE(back.LoadFailed()) << back.LoadFailureReason().toStdString();
    EXPECT_TRUE(prompter->prompts().isEmpty());
    back.Path = item(dir.filePath(QStringLiteral("Again.quillstack")));
    ASSERT_TRUE(back.Save());
    // Getting the same bytes a second time shows that reading keeps every field the writer emits,
    // including both steps, all actions and the targets.
    EXPECT_EQ(readTextFile(dir.filePath(QStringLiteral("Again.quillstack"))), expected);
    EXPECT_EQ(rowSummary(back), rowSummary(*project));
    ASSERT_EQ(back.Steps.size(), 2);
    EXPECT_EQ(back.Steps.at(0)->TargetPlatforms, project->Steps.at(0)->TargetPlatforms);
    EXPECT_EQ(back.DestinationPath->NativePath(), project->DestinationPath->NativePath());
}

TEST(LibraryProject, ReadingToleratesWhatTheFileFormatAllows)
{
    // One reading case: the file's text and what the project must hold afterwards, where rows
    // lists the expected rows, steps the number of steps read, destination whether DestinationPath
    // is set, and check any further test.
    struct Case {
        const char* what;
        QByteArray text;
        bool loadFailed;
        bool showResult;
        QStringList rows; // empty: the default rows
        qsizetype steps;
        bool destination;
        std::function<void(const LibraryProject&)> check;
    };
    // Empty or blank text reads as an empty project without failure, and showResult reads as true
    // when the key is absent; text that is not a JSON object fails. On a failure, what was read
    // before the bad entry is kept, such as the row Kept or the step A. Duplicate row names leave
    // one row holding the last entry's values, its missing set included, and a row without a name
    // reads with an empty one.
    const Case cases[] = {
        {"empty object", "{}", false, true, {}, 0, false, {}},
        {"empty text", "", false, true, {}, 0, false, {}},
        {"white space", " \n\t\n", false, true, {}, 0, false, {}},
        {"not JSON", "{ not json", true, false, {}, 0, false, {}},
        {"root is an array", "[1,2]", true, false, {}, 0, false, {}},
        {"showResult false", R"({"showResult":false})", false, false, {}, 0, false, {}},
        {"showResult as text", R"({"showResult":"TRUE"})", false, true, {}, 0, false, {}},
        {"empty destination", R"({"destination":"","zazopath":""})", false, true, {}, 0, false, {}},
        {"empty lists", R"({"metadata":{},"steps":[]})", false, true, {}, 0, false, {}},
        {"empty array and object", R"({"metadata":[],"steps":{}})", false, true, {}, 0, false, {}},
        {"rows: duplicate, untyped, odd types",
         R"({"metadata":[{"name":"Copyright","set":true,"value":"a"},{"name":"Copyright","value":"b"},)"
         R"({"name":"N","type":"Integer","value":7,"set":1},{"value":"nameless"}]})",
         false,
         true,
         {QStringLiteral("Version|0|String|1.0"), QStringLiteral("Copyright|0|String|b"),
          QStringLiteral("Description|0|String|My Awesome Library"), QStringLiteral("N|1|Integer|7"),
          QStringLiteral("|0|String|nameless")},
         0,
         false,
         {}},
        {"metadata is text", R"({"destination":"/d/x.zazo_library","metadata":"rows","showResult":true})", true, false,
         {}, 0, true, {}},
        {"bad row after a good one",
         R"({"metadata":[{"name":"Kept","value":"1"},"bad",{"name":"Lost"}],"showResult":true})", true, false,
         {kDefaultRows + QStringList{QStringLiteral("Kept|0|String|1")}}, 0, false, {}},
        {"steps is text", R"({"showResult":false,"steps":"none"})", true, false, {}, 0, false, {}},
        {"bad step after a good one",
         R"({"steps":[{"name":"A"},{"name":"B","targets":"5"},{"name":"C"}]})", true, true, {}, 1, false,
         [](const LibraryProject& p) { EXPECT_EQ(p.Steps.at(0)->Name, QStringLiteral("A")); }},
        {"action without type", R"({"steps":[{"name":"A","prebuild":[{"name":"x"}]}]})", true, true, {}, 0, false, {}},
        {"unknown action type and slash paths",
         R"({"steps":[{"name":"A","postbuild":[{"name":"?","type":"Teleport"},)"
         R"({"name":"c","type":"CopyFiles","sources":["/src/a b.txt"],"destination":"/dst/dir"}]}]})",
         false, true, {}, 1, false,
         [](const LibraryProject& p) {
             // An unknown action type is still read, as an action whose GetType is "Unknown", and
             // reading goes on; the copy-files action after it keeps its paths, spaces included,
             // as given.
             const auto& actions = p.Steps.at(0)->PostbuildSteps;
             ASSERT_EQ(actions.size(), 2);
             EXPECT_EQ(actions.at(0)->GetType(), QStringLiteral("Unknown"));
             const auto* copy = dynamic_cast<const BuildActionCopyFiles*>(actions.at(1).get());
             ASSERT_NE(copy, nullptr);
             EXPECT_EQ(copy->Sources.at(0)->NativePath(), QStringLiteral("/src/a b.txt"));
             EXPECT_EQ(copy->DestinationPath->NativePath(), QStringLiteral("/dst/dir"));
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        auto prompter = std::make_shared<ScriptedPrompter>();
        ServicesOverride services(prompter);
        const auto project = readProject(dir, c.text);
        // The reason is printed with the case name, so a failing case shows why the load failed or
        // passed.
        EXPECT_EQ(project->LoadFailed(), c.loadFailed) << c.what << ": " << project->LoadFailureReason().toStdString();
        // The reason is non-empty exactly when the load failed.
        EXPECT_EQ(project->LoadFailed(), !project->LoadFailureReason().isEmpty()) << c.what;
        EXPECT_EQ(project->ShowResult, c.showResult) << c.what;
        EXPECT_EQ(rowSummary(*project), c.rows.isEmpty() ? kDefaultRows : c.rows) << c.what;
        EXPECT_EQ(project->Steps.size(), c.steps) << c.what;
        EXPECT_EQ(bool(project->DestinationPath), c.destination) << c.what;
        // Path is set whether or not reading succeeded.
        ASSERT_TRUE(project->Path) << c.what;
        // No case here may ask the user anything, not even one that fails.
        EXPECT_TRUE(prompter->prompts().isEmpty()) << c.what;
        if (c.check)
            c.check(*project);
    }
}

TEST(LibraryProject, NumbersOutOfRangeReadAsInvalid)
{
    // One step object, placed as the only entry of "steps", with whether reading fails and, if
    // not, the targets the step must hold.
    struct Case {
        const char* what;
        const char* step; // one step object
        bool loadFailed;
        QList<qint64> targets; // of the step, when it was read
    };
    // Targets and destination types are read as 64-bit integers. Any number beyond the qint64
    // range fails with "out of range", whether it is written as an integer or in exponent form;
    // -9.3e18 lies below -2^63, about -9.22e18, so it fails too. Both ends of the range read
    // exactly, and the fraction 3.9 reads as 3.
    const Case cases[] = {
        {"target beyond every integer", R"({"name":"A","targets":[1e300]})", true, {}},
        {"target just past 2^63", R"({"name":"A","targets":[9223372036854775808]})", true, {}},
        {"largest unsigned target", R"({"name":"A","targets":[18446744073709551615]})", true, {}},
        {"target below -2^63", R"({"name":"A","targets":[-1e19]})", true, {}},
        {"copy-files destination type",
         R"({"name":"A","postbuild":[{"name":"c","type":"CopyFiles","destinationtype":1e30}]})", true, {}},
        {"zip destination type", R"({"name":"A","postbuild":[{"name":"z","type":"Zip","destinationType":-9.3e18}]})",
         true, {}},
        {"largest and smallest integers and a fraction",
         R"({"name":"A","targets":[9223372036854775807,-9223372036854775808,3.9]})", false,
         {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), 3}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        auto prompter = std::make_shared<ScriptedPrompter>();
        ServicesOverride services(prompter);
        // The first case, for example, becomes {"steps":[{"name":"A","targets":[1e300]}]}.
        const auto project = readProject(dir, QByteArray(R"({"steps":[)") + c.step + "]}");
        EXPECT_EQ(project->LoadFailed(), c.loadFailed) << c.what;
        if (c.loadFailed) {
            EXPECT_TRUE(project->LoadFailureReason().contains(QStringLiteral("out of range"))) << c.what;
            // The file's only step is not kept once one of its numbers fails.
            EXPECT_TRUE(project->Steps.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(project->Steps.size(), 1) << c.what;
        QList<qint64> targets;
        // Targets are compared as integers so that values outside the named targets can be listed.
        for (const BuildStep::BuildTargets target : project->Steps.at(0)->TargetPlatforms)
            targets.append(qint64(target));
        EXPECT_EQ(targets, c.targets) << c.what;
    }
}

// Each path below is named as the project file of the second step: a FIFO, the /dev/zero device, a
// symbolic link to it, and a regular file just past the size bound.
TEST(LibraryProject, StepProjectThatIsNoReadableFileStopsReadingAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.zazo_project"));
    // mkfifo makes a named pipe; opening or reading it with no writer can wait indefinitely, which
    // the time check below would catch.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Sparse: just past the bound without writing it.
    const QString large = dir.filePath(QStringLiteral("large.zazo_project"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing extends the file to 67108865 bytes, 64 MiB plus one, without writing its
        // contents.
        ASSERT_TRUE(file.resize(qint64(64) * 1024 * 1024 + 1));
    }
    const QString link = dir.filePath(QStringLiteral("zero.zazo_project"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), link));
    const QString fine = dir.filePath(QStringLiteral("fine.zazo_project"));
    // The first step's project file is small and uses CRLF line ends; its type must still read as
    // Console.
    writeTextFile(fine, "Name=x\r\nType=Console\r\n");

    for (const QString& path : {pipe, QStringLiteral("/dev/zero"), link, large}) {
        auto prompter = std::make_shared<ScriptedPrompter>();
        ServicesOverride services(prompter);
        QElapsedTimer timer;
        timer.start();
        const auto project = readProject(
            dir, QStringLiteral(R"({"steps":[{"name":"A","project":"%1"},{"name":"B","project":"%2"}]})")
                     .arg(fine, path)
                     .toUtf8());
        // Wall time must stay under 5 s: a reader that blocked on the pipe or kept reading the
        // endless device would exceed it.
        EXPECT_LT(timer.elapsed(), 5000) << path.toStdString();
        EXPECT_TRUE(project->LoadFailed()) << path.toStdString();
        // The reason names the file that could not be read.
        EXPECT_TRUE(project->LoadFailureReason().contains(path)) << project->LoadFailureReason().toStdString();
        // Reading stops at the step whose type cannot be read; the one before it is kept whole.
        ASSERT_EQ(project->Steps.size(), 1) << path.toStdString();
        EXPECT_EQ(project->Steps.at(0)->ProjectTypeName(), QStringLiteral("Console"));
        EXPECT_TRUE(prompter->prompts().isEmpty());
    }

    // The project document itself is read the same way.
    for (const QString& path : {pipe, QStringLiteral("/dev/zero")}) {
        // No ServicesOverride is installed here; the read fails and the default rows remain.
        const LibraryProject project(item(path));
        EXPECT_TRUE(project.LoadFailed()) << path.toStdString();
        EXPECT_EQ(rowSummary(project), kDefaultRows);
    }
}

// A file in the older form is read, and toJSON writes it back in the current form.
TEST(LibraryProject, LegacyFileIsReadAndWrittenInTheCurrentForm)
{
    QTemporaryDir dir;
    const auto project = readProject(dir, fixture(QStringLiteral("legacy.quillstack")));
    ASSERT_FALSE(project->LoadFailed()) << project->LoadFailureReason().toStdString();
    EXPECT_TRUE(project->ShowResult);
    EXPECT_EQ(project->ZazoPath->NativePath(), QStringLiteral("/Applications/Zazo.app"));
    ASSERT_EQ(project->Steps.size(), 1);
    const BuildStep& step = *project->Steps.at(0);
    // Target 12 is kept as BuildTargets(12) beside macOSIntel64.
    EXPECT_EQ(step.TargetPlatforms, (QList{BuildStep::BuildTargets::macOSIntel64, BuildStep::BuildTargets(12)}));
    ASSERT_EQ(step.PrebuildSteps.size(), 1);
    EXPECT_EQ(step.PrebuildSteps.at(0)->Name, QStringLiteral("Prebuild Script"));
    EXPECT_TRUE(step.PostbuildSteps.isEmpty());

    // toJSON gives the JSON the writer would save, without the keys the reader did not know.
    const Json written = project->toJSON();
    EXPECT_FALSE(written.contains("unknownKey"));
    // Rows that were not edited keep the file's own JSON types.
    EXPECT_EQ(toCompactJson(written.at("metadata")),
              R"([{"set":"true","name":"Version","type":"String","value":"0.9"},)"
              R"({"set":false,"name":"Copyright","type":"String","value":"Copyright 2026 MyCorp"},)"
              R"({"set":false,"name":"Description","type":"String","value":"My Awesome Library"},)"
              R"({"set":false,"name":"Extra","type":"String","value":7}])");
    // A step with no project file writes "project" as an empty string, the pre-build action takes
    // its current type name, and the targets are written as the numbers 3 and 12, macOSIntel64
    // being 3.
    EXPECT_EQ(toCompactJson(written.at("steps")),
              R"json([{"name":"Old","project":"","prebuild":[{"name":"Prebuild Script","type":"IDEScript",)json"
              R"json("content":"Print(\"before\")"}],"postbuild":{},"targets":[3,12]}])json");
}

// A step whose project file is gone asks "Project File Missing" while the file is read. Answered
// No, the step keeps its old path; answered Yes, a second question picks the replacement path.
// Either way the step is marked LoadedDirty and reading does not fail, while step B, which names
// no project file, asks nothing.
TEST(LibraryProject, StepWithMissingProjectFileAsksWhileReading)
{
    QTemporaryDir dir;
    const QString replacement = dir.filePath(QStringLiteral("Found.zazo_project"));
    writeTextFile(replacement, "Type=Console\n");
    const QByteArray text = QStringLiteral(R"({"steps":[{"name":"A","project":"%1"},{"name":"B"}]})")
                                .arg(dir.filePath(QStringLiteral("Gone.zazo_project")))
                                .toUtf8();
    for (bool accept : {false, true}) {
        auto prompter = std::make_shared<ScriptedPrompter>();
        // The prompter answers in order: first the button of the missing-file question, then, when
        // accepting, the path.
        prompter->answerButton(accept ? QStringLiteral("Yes") : QStringLiteral("No"));
        if (accept)
            prompter->answerPath(replacement);
        ServicesOverride services(prompter);
        const auto project = readProject(dir, text);
        EXPECT_FALSE(project->LoadFailed());
        ASSERT_EQ(project->Steps.size(), 2);
        EXPECT_TRUE(project->Steps.at(0)->LoadedDirty);
        EXPECT_FALSE(project->Steps.at(1)->LoadedDirty);
        EXPECT_EQ(project->Steps.at(0)->ProjectPath()->Name(),
                  accept ? QStringLiteral("Found.zazo_project") : QStringLiteral("Gone.zazo_project"));
        // One question when refused and two when accepted: the button, then the path chosen.
        EXPECT_EQ(prompter->prompts().size(), accept ? 2 : 1);
        EXPECT_EQ(prompter->prompts().at(0).title, QStringLiteral("Project File Missing"));
    }
}

// A file that does not exist fails to load, is named in the reason and keeps its path; everything
// else stays as in a new project, showResult false included.
TEST(LibraryProject, UnreadableFileIsFlaggedAndKeepsItsPath)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.quillstack"));
    const LibraryProject project(item(missing));
    EXPECT_TRUE(project.LoadFailed());
    EXPECT_TRUE(project.LoadFailureReason().contains(QStringLiteral("missing.quillstack")));
    EXPECT_EQ(project.Path->NativePath(), missing);
    EXPECT_EQ(rowSummary(project), kDefaultRows);
    EXPECT_FALSE(project.ShowResult);
}

// A write made to fail part-way must keep the old contents, and no other file starting with Keep
// may stay behind.
TEST(LibraryProject, FailedSaveLeavesTheOldFileIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Keep.quillstack"));
    writeTextFile(path, "{\"showResult\":false}");
    const auto project = buildFullProject(dir);
    project->Path = item(path);

    // Files may not grow beyond a few bytes while saving: the write fails part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit tiny = original;
    // Only the soft limit is lowered, to 64 bytes, so it can be raised back to the original below.
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool saved = project->Save();
    // The limit is restored before any check, so the checks and later tests write files normally.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readTextFile(path), QByteArray("{\"showResult\":false}"));
    // Hidden files count too, so a temporary file left beside the target would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Keep*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Keep.quillstack")});

    // A path whose folders do not exist: saving fails and creates no folder.
    project->Path = item(dir.filePath(QStringLiteral("gone/folder/P.quillstack")));
    EXPECT_FALSE(project->Save());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
}

namespace {
// count copies of unit joined by commas, "#" in each replaced by its index.
QByteArray joined(const QByteArray& unit, qint64 count)
{
    // For example, joined("r#", 3) gives "r0,r1,r2", and a count of 0 gives empty text.
    QByteArray text;
    for (qint64 i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        // replace works in place, so each copy starts afresh from unit and every "#" in it becomes
        // the index.
        text += QByteArray(unit).replace('#', QByteArray::number(i));
    }
    return text;
}

// levels opening brackets and then as many closing ones, giving arrays nested levels deep:
// nested(2) is "[[]]".
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}
} // namespace

TEST(LibraryProject, FilesBeyondTheBoundsAreRefusedBeforeAnythingIsMade)
{
    // One file and whether it is refused; reason is the text the failure's message must contain.
    struct Case {
        const char* what;
        QByteArray text;
        bool refused;
        const char* reason; // part of the failure's message when refused
    };
    const qint64 rows = LibraryProject::kMaxMetadataRows;
    const qint64 steps = LibraryProject::kMaxSteps;
    const qint64 actions = LibraryProject::kMaxActions;
    const qint64 targets = BuildStep::kMaxTargets;
    const qint64 members = LibraryProject::kMaxObjectMembers;
    const qint64 values = LibraryProject::kMaxJsonValues;
    // n rows in the file, named r0 to r(n-1), none of them a default name.
    const auto rowsOf = [](qint64 n) { return "{\"metadata\":[" + joined(R"({"name":"r#","value":"v"})", n) + "]}"; };
    // n empty step objects.
    const auto stepsOf = [](qint64 n) { return "{\"steps\":[" + joined("{}", n) + "]}"; };
    // Actions spread over two steps, so that only the project's total is beyond the bound.
    const auto actionsOf = [](qint64 n) {
        const QByteArray action = R"({"name":"a","type":"IDEScript","content":"x"})";
        // Half of the actions become pre-build actions of the first step and the rest post-build
        // actions of the second: for n = 7, that is 3 and 4.
        return "{\"steps\":[{\"prebuild\":[" + joined(action, n / 2) + "]},{\"postbuild\":[" + joined(action, n - n / 2)
               + "]}]}";
    };
    // n different targets (1 to n); repeats and zeros are dropped before they count.
    const auto targetsOf = [](qint64 n) { return "{\"steps\":[{\"targets\":[0,1,1," + joined("#", n + 1) + ",5,0]}]}"; };
    // n members, k0 to k(n-1), in the root object.
    const auto membersOf = [](qint64 n) { return "{" + joined(R"("k#":0)", n) + "}"; };
    // The root and its list are two values; the other values are numbers.
    const auto valuesOf = [](qint64 n) { return "{\"ignored\":[" + joined("0", n - 2) + "]}"; };
    // For targets, n = 6 gives the list 0,1,1,0,1,2,3,4,5,6,5,0, which holds six different
    // non-zero targets. The root object counts as one level, so nested(kMaxNesting - 1) inside it
    // reaches kMaxNesting levels and nested(kMaxNesting) one more.
    const Case cases[] = {
        {"rows at the bound", rowsOf(rows), false, ""},
        {"rows beyond it", rowsOf(rows + 1), true, "metadata rows"},
        {"steps at the bound", stepsOf(steps), false, ""},
        {"steps beyond it", stepsOf(steps + 1), true, "build steps"},
        {"actions at the bound", actionsOf(actions), false, ""},
        {"actions beyond it", actionsOf(actions + 1), true, "build actions"},
        {"targets at the bound", targetsOf(targets), false, ""},
        {"targets beyond it", targetsOf(targets + 1), true, "targets"},
        {"members at the bound", membersOf(members), false, ""},
        {"members beyond it", membersOf(members + 1), true, "members"},
        {"values at the bound", valuesOf(values), false, ""},
        {"values beyond it", valuesOf(values + 1), true, "values"},
        {"nesting at the bound", "{\"ignored\":" + nested(LibraryProject::kMaxNesting - 1) + "}", false, ""},
        {"nesting beyond it", "{\"ignored\":" + nested(LibraryProject::kMaxNesting) + "}", true, "nested"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        auto prompter = std::make_shared<ScriptedPrompter>();
        ServicesOverride services(prompter);
        const auto project = readProject(dir, c.text);
        EXPECT_EQ(project->LoadFailed(), c.refused) << c.what << ": " << project->LoadFailureReason().toStdString();
        if (c.refused) {
            // Every refusal message says "more than" followed by what was counted.
            EXPECT_TRUE(project->LoadFailureReason().contains(QStringLiteral("more than"))) << c.what;
            EXPECT_TRUE(project->LoadFailureReason().contains(QString::fromUtf8(c.reason)))
                << c.what << ": " << project->LoadFailureReason().toStdString();
            // Refusal comes before anything is made: there are no steps and only the three default
            // rows.
            EXPECT_TRUE(project->Steps.isEmpty()) << c.what;
            EXPECT_EQ(project->Metadata.Count(), 3) << c.what;
        }
        // Reading never writes: the file is as it was.
        EXPECT_EQ(readTextFile(dir.filePath(QStringLiteral("p.quillstack"))), c.text) << c.what;
        // Nothing else is created in the folder, hidden files included.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("p.quillstack")})
            << c.what;
        EXPECT_TRUE(prompter->prompts().isEmpty()) << c.what;
    }
}

// A project grown in the window past what a reader takes is not saved: the file it would write
// would no longer open. Up to the bounds it saves and reads back whole.
TEST(LibraryProject, ProjectsBeyondTheReadableBoundsAreNotSaved)
{
    // One way of growing a project, and whether Save must succeed afterwards.
    struct Case {
        const char* what;
        std::function<void(LibraryProject&)> grow;
        bool saved;
    };
    // Returns a grower that appends count steps without project files, each with actionsEach
    // post-build IDE script actions.
    const auto addSteps = [](qint64 count, qint64 actionsEach) {
        return [count, actionsEach](LibraryProject& project) {
            for (qint64 i = 0; i < count; ++i) {
                auto step = std::make_shared<BuildStep>();
                step->Name = QStringLiteral("Step %1").arg(i);
                for (qint64 a = 0; a < actionsEach; ++a)
                    step->PostbuildSteps.append(
                        std::make_shared<BuildActionIDEScript>(QStringLiteral("A"), QStringLiteral("x")));
                project.Steps.append(step);
            }
        };
    };
    // The three default rows count among the rows.
    const auto addRows = [](qint64 count) {
        return [count](LibraryProject& project) {
            for (qint64 i = 0; i < count; ++i)
                project.UpdateMetadata(QStringLiteral("Row %1").arg(i), true, QStringLiteral("String"),
                                       QStringLiteral("v"));
        };
    };
    const qint64 steps = LibraryProject::kMaxSteps;
    // With integer division, steps * actionsEach is at most kMaxActions; the case past it adds a
    // single pre-build action to the first step.
    const qint64 actionsEach = LibraryProject::kMaxActions / steps;
    const auto oneActionTooMany = [&](LibraryProject& project) {
        addSteps(steps, actionsEach)(project);
        project.Steps.front()->PrebuildSteps.append(
            std::make_shared<BuildActionIDEScript>(QStringLiteral("B"), QStringLiteral("y")));
    };
    // Counting the three defaults, kMaxMetadataRows - 3 added rows make exactly kMaxMetadataRows
    // rows, and kMaxMetadataRows - 2 make one more.
    const Case cases[] = {
        {"steps at the bound", addSteps(steps, 0), true},
        {"steps beyond it", addSteps(steps + 1, 0), false},
        {"actions at the bound", addSteps(steps, actionsEach), true},
        {"actions beyond it", oneActionTooMany, false},
        {"rows at the bound", addRows(LibraryProject::kMaxMetadataRows - 3), true},
        {"rows beyond it", addRows(LibraryProject::kMaxMetadataRows - 2), false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Grown.quillstack"));
        // The file already exists, so a refused save can be seen to leave its old text.
        writeTextFile(path, "{\"showResult\":false}");
        LibraryProject project;
        project.Path = item(path);
        c.grow(project);
        EXPECT_EQ(project.Save(), c.saved) << c.what;
        if (!c.saved) {
            // A refused save writes nothing over the old file.
            EXPECT_EQ(readTextFile(path), QByteArray("{\"showResult\":false}")) << c.what;
            continue;
        }
        ServicesOverride services(std::make_shared<ScriptedPrompter>());
        // The project is read back under a scripted prompter; its steps have no project files to
        // ask about.
        const LibraryProject back(item(path));
        EXPECT_FALSE(back.LoadFailed()) << c.what << ": " << back.LoadFailureReason().toStdString();
        EXPECT_EQ(back.Steps.size(), project.Steps.size()) << c.what;
        EXPECT_EQ(back.Metadata.Count(), project.Metadata.Count()) << c.what;
        // The text rendered from the project read back matches the one saved, so nothing was lost
        // or reordered.
        EXPECT_EQ(back.toText(), project.toText()) << c.what;
    }
}

TEST(LibraryProject, RowsAndTargetsKeepTheirOrder)
{
    QTemporaryDir dir;
    // Many rows, each named again later: a repeated name keeps the place of its first row and the
    // entries of its last.
    QByteArray rows;
    // 5000 rows, named r4999 down to r0 so that file order differs from name order; the even ones
    // are named again later, with "last" values and set.
    const int count = 5000;
    for (int i = 0; i < count; ++i)
        rows += QStringLiteral(R"({"name":"r%1","value":"first %1"},)").arg(count - 1 - i).toUtf8();
    for (int i = 0; i < count; i += 2)
        rows += QStringLiteral(R"({"name":"r%1","value":"last %1","set":true},)").arg(i).toUtf8();
    rows += R"({"name":"Version","value":"9"})";
    // The targets include repeats, a zero, a negative and a number past 32 bits.
    const auto project = readProject(
        dir, "{\"metadata\":[" + rows + "],\"steps\":[{\"targets\":[12,5,3,5,0,12,-4,3,1,9000000000000,1]}]}");
    ASSERT_FALSE(project->LoadFailed()) << project->LoadFailureReason().toStdString();
    const QStringList keys = project->Metadata.Keys();
    ASSERT_EQ(keys.size(), 3 + count);
    // The defaults stay first, and Version, named again at the end of the file, keeps that place.
    EXPECT_EQ(keys.mid(0, 3), LibraryProject::defaultRowNames());
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("r%1").arg(count - 1 - i);
        ASSERT_EQ(keys.at(3 + i), name);
        const MetadataRow* row = project->Metadata.find(name);
        ASSERT_NE(row, nullptr);
        const int number = count - 1 - i;
        // For example, r4998 is even, so it holds "last 4998" and is set, while r4999 holds "first
        // 4999" and is not.
        EXPECT_EQ(row->ValueText(), QStringLiteral("%1 %2").arg(number % 2 == 0 ? "last" : "first").arg(number));
        EXPECT_EQ(row->IsSet(), number % 2 == 0);
    }
    EXPECT_EQ(project->Metadata.find(QStringLiteral("Version"))->ValueText(), QStringLiteral("9"));

    QList<qint64> targets;
    for (const BuildStep::BuildTargets target : project->Steps.at(0)->TargetPlatforms)
        targets.append(qint64(target));
    // Repeats keep their first place and 0 is dropped, while -4 and 9000000000000 are kept:
    // 12,5,3,5,0,12,-4,3,1,9000000000000,1 gives 12,5,3,-4,1,9000000000000.
    EXPECT_EQ(targets, QList<qint64>({12, 5, 3, -4, 1, 9000000000000}));
}

TEST(LibraryProject, RemovingARowKeepsTheOthersFound)
{
    // MetadataRows is tested on its own here, filled through insert with rows given as set, type
    // and value.
    MetadataRows rows;
    for (const char* name : {"a", "b", "c", "d"})
        rows.insert(QString::fromLatin1(name), MetadataRow{false, "String", name});
    // Removing a name returns true once, and false once it is already gone.
    EXPECT_TRUE(rows.remove(QStringLiteral("b")));
    EXPECT_FALSE(rows.remove(QStringLiteral("b")));
    EXPECT_EQ(rows.Keys(), QStringList({"a", "c", "d"}));
    // After the removal, the later rows are still found by name, each with its own value.
    for (const char* name : {"a", "c", "d"}) {
        ASSERT_NE(rows.find(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_EQ(rows.find(QString::fromLatin1(name))->ValueText(), QString::fromLatin1(name));
    }
    EXPECT_EQ(rows.find(QStringLiteral("b")), nullptr);
    // A removed name inserted again goes to the end, while inserting an existing name replaces its
    // entries in place.
    rows.insert(QStringLiteral("b"), MetadataRow{true, "String", "again"});
    rows.insert(QStringLiteral("c"), MetadataRow{true, "String", "changed"});
    EXPECT_EQ(rows.Keys(), QStringList({"a", "c", "d", "b"}));
    EXPECT_EQ(rows.find(QStringLiteral("c"))->ValueText(), QStringLiteral("changed"));
    EXPECT_EQ(rows.Count(), 4);
}
