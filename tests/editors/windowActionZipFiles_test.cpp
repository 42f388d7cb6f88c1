/*
 * Drives the zip-files action editor through the shared FilesWindowTest harness. Each test opens a
 * window on a fresh or preloaded BuildActionZip, works its widgets, and checks what reaches the
 * recorder, the scripted prompter or the screen. The OK table fixes the order of the checks: the
 * name first, then the file name or the path of the chosen destination, then the source rows. It
 * also fixes the six keys a save hands on. Other tests cover how the radio buttons switch the
 * destination controls, the save dialog behind Browse, password masking and logging, and a
 * screenshot.
 */
#include "EditorTestSupport.h"
#include "core/BuildActionZip.h"
#include "core/FileTypes.h"
#include "editors/SourceList.h"
#include "editors/windowActionZipFiles.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>

using namespace editortest;

namespace {

// Adds one reader of the destination controls' enabled states; the fixture, the recorder, the
// prompter and window opening come from FilesWindowTest.
class ZipWindowTest : public FilesWindowTest<windowActionZipFiles> {
protected:
    // Enabled states of the file name field, the path field and the browse button.
    static std::array<bool, 3> enabling(const windowActionZipFiles& w)
    {
        return {w.fieldDestinationFilename()->isEnabled(), w.fieldDestinationPath()->isEnabled(),
                w.buttonBrowse()->isEnabled()};
    }
};

} // namespace

// Every refusal flashes one field and saves nothing; every accepted case hands exactly the six
// keys, in order.
TEST_F(ZipWindowTest, OKRefusesOrSavesTheValues)
{
    const QString a = fixture.file(QStringLiteral("a.txt"));
    const QString b = fixture.folder(QStringLiteral("Docs"));
    const QString chosenZip = fixture.dir.filePath(QStringLiteral("chosen.zip")); // need not exist
    const QString storedZip = fixture.file(QStringLiteral("stored.zip"));
    const auto typeName = [](windowActionZipFiles& w) { w.fieldName()->setText(QStringLiteral("Pack")); };
    const auto typeFile = [](windowActionZipFiles& w) { w.fieldDestinationFilename()->setText(QStringLiteral("Docs.zip")); };
    // The password mixes double quotes, single quotes and a space, so the saved case proves it is
    // handed on verbatim.
    const auto typePassword = [](windowActionZipFiles& w) { w.fieldPassword()->setText(QStringLiteral("s3cr\"et 'x'")); };
    const Edit addRow = addRowOf(a);
    const Edit absolute = chooseAbsolute;
    const auto library = [](windowActionZipFiles& w) { w.radioStaticLibrary()->setChecked(true); };
    const Edit browse = browseTo(chosenZip);
    // Builds a maker for a preloaded action: folder b before file a as sources, the stored zip as
    // path only when withPath is set, and an old password and file name. Each existing case can
    // then check which stored values survive. The inner lambda holds a, b and storedZip by
    // reference, which works because runOKTable calls it while these locals are still alive.
    const auto existing = [&](qint64 type, bool withPath) -> Make {
        return [&, type, withPath] {
            auto action = std::make_shared<BuildActionZip>(
                QStringLiteral("Existing"), QList<BookmarkedFolderItemPtr>{Fixture::item(b), Fixture::item(a)},
                withPath ? Fixture::item(storedZip) : nullptr);
            action->DestinationType = BuildActionZip::DestinationTypes(type);
            action->Password = QStringLiteral("old");
            action->DestinationFilename = QStringLiteral("Kept.zip");
            return action;
        };
    };
    // One row of the table. When flashed names a field, OK must flash that widget and save
    // nothing, and the expected values go unused; otherwise they must match the single save.
    struct Case {
        const char* title;
        Make action;
        QList<Edit> edits;
        QString flashed; // empty: saved
        QString name;
        QString password;
        qint64 type = 0;
        QString destination; // empty: none
        QString filename;
        QStringList sources;
    };
    // The refusals show the order of the checks. The name wins even when absolute mode also lacks
    // a path; the file name is required only under library root and the path only under absolute;
    // rows come last. Saves hand on both destination fields whatever the mode: a file chosen under
    // absolute, then library root and Docs.zip, saves type 1 with chosenZip and Docs.zip.
    // existing(1, true) saves no destination, so switching it to absolute finds no path and
    // flashes that field.
    const QList<Case> cases = {
        {"new, nothing typed", {}, {}, QStringLiteral("fieldName")},
        {"new, name, no file name, no rows", {}, {typeName}, QStringLiteral("fieldDestinationFilename")},
        {"new, empty name, absolute without file", {}, {absolute}, QStringLiteral("fieldName")},
        {"new, absolute without file, file name typed", {}, {typeName, typeFile, absolute}, QStringLiteral("fieldDestinationPath")},
        {"new, name and file name, no rows", {}, {typeName, typeFile}, QStringLiteral("listSources")},
        {"new, library root", {}, {typeName, typePassword, typeFile, addRow}, {}, QStringLiteral("Pack"),
         QStringLiteral("s3cr\"et 'x'"), 1, {}, QStringLiteral("Docs.zip"), {a}},
        {"new, absolute with a chosen file, empty password", {}, {typeName, absolute, browse, addRow}, {},
         QStringLiteral("Pack"), {}, 0, chosenZip, {}, {a}},
        {"new, file chosen, then library root and a file name", {}, {addRow, typeName, absolute, browse, library, typeFile}, {},
         QStringLiteral("Pack"), {}, 1, chosenZip, QStringLiteral("Docs.zip"), {a}},
        {"new, file name typed, then absolute", {}, {typeName, typeFile, absolute, browse, addRow}, {},
         QStringLiteral("Pack"), {}, 0, chosenZip, QStringLiteral("Docs.zip"), {a}},
        {"existing absolute, OK at once", existing(0, true), {}, {}, QStringLiteral("Existing"), QStringLiteral("old"), 0,
         storedZip, QStringLiteral("Kept.zip"), {b, a}},
        {"existing library root, OK at once", existing(1, true), {}, {}, QStringLiteral("Existing"), QStringLiteral("old"), 1,
         {}, QStringLiteral("Kept.zip"), {b, a}},
        {"existing, password cleared", existing(1, false), {[](windowActionZipFiles& w) { w.fieldPassword()->clear(); }}, {},
         QStringLiteral("Existing"), {}, 1, {}, QStringLiteral("Kept.zip"), {b, a}},
        {"existing library root with a path, switched to absolute", existing(1, true), {absolute}, QStringLiteral("fieldDestinationPath")},
        {"existing absolute without a path", existing(0, false), {}, QStringLiteral("fieldDestinationPath")},
        {"existing library root, file name cleared", existing(1, false),
         {[](windowActionZipFiles& w) { w.fieldDestinationFilename()->clear(); }}, QStringLiteral("fieldDestinationFilename")},
        {"existing, every row removed", existing(0, true),
         {[](windowActionZipFiles& w) {
             // Selecting every row and pressing the files button at index 1 empties the list of an
             // otherwise valid action, so only the sources check is left to refuse it.
             w.sourceList().listSources()->selectAll();
             w.sourceList().buttonsFiles_Pressed(1);
         }},
         QStringLiteral("listSources")},
    };
    // The third argument lists every widget a refusal may flash, and the fourth gives the keys in
    // the exact order a save must hand them. The last argument compares each saved value with its
    // case.
    runOKTable(
        cases, recorder, [this](const BuildActionPtr& action) { return open(action); },
        [](windowActionZipFiles& w) {
            return QList<QWidget*>{w.fieldName(), w.fieldPassword(), w.fieldDestinationFilename(),
                                   w.fieldDestinationPath(), w.sourceList().listSources()};
        },
        {QStringLiteral("name"), QStringLiteral("password"), QStringLiteral("type"), QStringLiteral("destination"),
         QStringLiteral("destinationFilename"), QStringLiteral("sources")},
        [](const Case& c, const ActionValues& values) {
            EXPECT_EQ(values.text(QStringLiteral("name")), c.name);
            EXPECT_EQ(values.text(QStringLiteral("password")), c.password);
            EXPECT_EQ(values.integer(QStringLiteral("type")), c.type);
            const BookmarkedFolderItemPtr destination = values.item(QStringLiteral("destination"));
            // A missing destination compares as an empty path, which matches the empty destination
            // of cases that expect none.
            EXPECT_EQ(destination ? destination->NativePath() : QString(), c.destination);
            EXPECT_EQ(values.text(QStringLiteral("destinationFilename")), c.filename);
            // Sources are compared as paths in order, so the b-before-a order of a loaded action
            // must survive to the save.
            EXPECT_EQ(paths(values.items(QStringLiteral("sources"))), c.sources);
        });
}

TEST_F(ZipWindowTest, TheRadioButtonsEnableTheControlsOfTheirDestination)
{
    using State = std::array<bool, 3>; // file name field, path field, browse button
    auto window = open(nullptr);
    EXPECT_TRUE(window->radioStaticLibrary()->isChecked());
    // Before any toggle the path field is enabled beside the file name field; the toggles below
    // set each control by the checked button.
    EXPECT_EQ(enabling(*window), (State{true, true, false}));
    window->radioAbsolute()->setChecked(true);
    EXPECT_EQ(enabling(*window), (State{false, true, true}));
    window->radioStaticLibrary()->setChecked(true);
    EXPECT_EQ(enabling(*window), (State{true, false, false}));

    struct Case {
        qint64 type;
        State expected;
        bool libraryOn;
        bool absoluteOn;
    };
    // Type 1 loads as library root and 0 as absolute. Type 5 matches neither, so no radio button
    // is checked while the controls take the absolute state.
    for (const Case& c : {Case{1, {true, true, false}, true, false}, Case{0, {false, true, true}, false, true},
                          Case{5, {false, true, true}, false, false}}) {
        SCOPED_TRACE(c.type);
        auto action = std::make_shared<BuildActionZip>(QStringLiteral("Z"), QList<BookmarkedFolderItemPtr>{},
                                                       BuildActionZip::DestinationTypes(c.type));
        action->DestinationFilename = QStringLiteral("Lib.zip");
        auto loaded = open(action);
        EXPECT_EQ(enabling(*loaded), c.expected);
        EXPECT_EQ(loaded->radioStaticLibrary()->isChecked(), c.libraryOn);
        EXPECT_EQ(loaded->radioAbsolute()->isChecked(), c.absoluteOn);
        // The file name is shown whatever the type, in a disabled field too.
        EXPECT_EQ(loaded->fieldDestinationFilename()->text(), QStringLiteral("Lib.zip"));
    }
}

TEST_F(ZipWindowTest, BrowseAsksForAZipFileAndACancelledDialogKeepsTheChoice)
{
    // out.zip is never created, so the last check can show that Browse neither makes the file nor
    // requires it.
    const QString target = fixture.dir.filePath(QStringLiteral("out.zip"));
    auto window = open(nullptr);
    window->radioAbsolute()->setChecked(true);
    prompter->answerPath(target);
    window->buttonBrowse()->click();
    // The second Browse is cancelled, and the destination and path field must still show the first
    // answer.
    prompter->answerPath(std::nullopt);
    window->buttonBrowse()->click();

    // Both clicks reach the prompter, but only the first prompt's kind, title and filter are
    // checked.
    ASSERT_EQ(prompter->prompts().size(), 2);
    EXPECT_EQ(prompter->prompts()[0].kind, ScriptedPrompter::Kind::SaveFile);
    EXPECT_EQ(prompter->prompts()[0].title, QStringLiteral("Select Destination"));
    EXPECT_EQ(prompter->prompts()[0].filter, QStringLiteral("ZIParchive (*.zip)"));
    ASSERT_TRUE(window->destination());
    EXPECT_EQ(window->destination()->NativePath(), target);
    EXPECT_EQ(window->fieldDestinationPath()->text(), target);
    EXPECT_FALSE(QFileInfo::exists(target)); // neither created nor tested
}

TEST_F(ZipWindowTest, ThePasswordIsMaskedUntilTheUserShowsItAndNeverLogged)
{
    auto action = std::make_shared<BuildActionZip>(QStringLiteral("Z"), QList<BookmarkedFolderItemPtr>{},
                                                   BuildActionZip::DestinationTypes::LibraryRoot);
    action->Password = QStringLiteral("hunter2-secret");
    action->DestinationFilename = QStringLiteral("Lib.zip");
    action->Targets.append(Fixture::item(fixture.file(QStringLiteral("a.txt"))));

    // Static because the handler is a capture-less lambda converted to a QtMessageHandler function
    // pointer, so it can only reach statics. It is cleared because it outlives a single run.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); });
    auto window = open(action);
    QLineEdit* field = window->fieldPassword();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->text(), QStringLiteral("hunter2-secret"));
    EXPECT_EQ(window->buttonShowPassword()->text(), QStringLiteral("Show"));
    window->buttonShowPassword()->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(window->buttonShowPassword()->text(), QStringLiteral("Hide"));
    window->buttonShowPassword()->click();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    // The label names the field correctly.
    auto* label = window->findChild<QLabel*>(QStringLiteral("labelPassword"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Password"));

    pressOK(*window);
    // The previous handler is restored before any ASSERT can return early, so later tests keep
    // their logging.
    qInstallMessageHandler(previous);
    ASSERT_EQ(recorder.calls.size(), 1);
    // The save hands the password on in clear, yet no message logged from opening through the save
    // may contain it.
    EXPECT_EQ(recorder.calls.front().values.text(QStringLiteral("password")), QStringLiteral("hunter2-secret"));
    for (const QString& message : logged)
        EXPECT_FALSE(message.contains(QStringLiteral("hunter2"))) << message.toStdString();
}

TEST_F(ZipWindowTest, Screenshot)
{
    auto action = std::make_shared<BuildActionZip>(
        QStringLiteral("Zip examples"),
        QList<BookmarkedFolderItemPtr>{Fixture::item(fixture.folder(QStringLiteral("Examples"))),
                                       Fixture::item(fixture.file(QStringLiteral("README.md")))},
        BuildActionZip::DestinationTypes::LibraryRoot);
    action->Password = QStringLiteral("secret");
    action->DestinationFilename = QStringLiteral("Examples.zip");
    auto window = open(action);
    const QImage image = window->grab().toImage();
    // A grab is sized in device pixels: a 400x300 window at ratio 2 gives an 800x600 image.
    EXPECT_EQ(image.size(), window->size() * image.devicePixelRatio());
    ASSERT_TRUE(image.save(screenshotPath(QStringLiteral("windowActionZipFiles.png"))));
}
