// Drags and drops over the syntax editor on the real web engine (offscreen): the drop zone shows
// only for drags that carry files and always goes again, the editor moves its own text by
// dragging, a dropped file is read as text or refused, and the script window puts a dropped text
// file in at the drop point as one undoable edit. The page-side cases dispatch drag events in the
// page; the script window receives its drop as the view receives one from the window system.

#include "EditorTestSupport.h"
#include "SyntaxEditorEngineSupport.h"
#include "SyntaxEditorTestSupport.h"

#include "core/BuildActionIDEScript.h"
#include "editors/windowActionScript.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using DropRefusal = VelvaneSyntaxEditor::DropRefusal;

// Page helpers of these tests: drag events dispatched at a point of the editor's text, with a
// data transfer that carries a text or files made in the page.
const QString kDragHelpers = QStringLiteral(
    "window.testPoint = function(row, column) {var p = window.editor.renderer.textToScreenCoordinates(row, column);"
    "return {x: p.pageX + 1, y: p.pageY + window.editor.renderer.lineHeight / 2};};"
    "window.testFire = function(type, target, dt, at, related) {"
    "var e = new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: dt, clientX: at.x, clientY: at.y,"
    " relatedTarget: related || null});"
    "(target || document.elementFromPoint(at.x, at.y)).dispatchEvent(e);};"
    "window.testZone = function() {return getComputedStyle(window.dropZone).display;};"
    "window.testFiles = function(name, parts) {var dt = new DataTransfer();"
    "if (name) {dt.items.add(new File(parts, name));} return dt;};"
    "window.testText = function(text) {var dt = new DataTransfer(); dt.setData('text/plain', text); return dt;};"
    "true");

class DropEditor : public EngineEditor {
public:
    DropEditor()
    {
        connect(this, &VelvaneWebUIControl::DebugMessage, this,
                [this](VelvaneWebUIControl::MessageLevels, const QString& message) { messages << message; });
    }

    bool open(const QString& text)
    {
        setText(text);
        setMode(Modes::Text);
        return openAndWaitReady() && EvaluateJavaScript(kDragHelpers).toBool();
    }
    // Runs script (statements) in the page and gives back the drop zone's display.
    QString run(const QString& script)
    {
        return EvaluateJavaScript(QStringLiteral("(function() {") + script + QStringLiteral("})(); window.testZone();"))
            .toString();
    }

    QStringList messages;
};

// Errors the page reported (an uncaught error among them).
QStringList pageErrors(const QStringList& messages)
{
    QStringList errors;
    for (const QString& message : messages)
        if (message.contains(QLatin1String("Error"), Qt::CaseInsensitive))
            errors << message;
    return errors;
}

TEST(SyntaxEditorDropTest, DraggingSelectedTextMovesItAndNeverShowsTheDropZone)
{
    DropEditor editor;
    ASSERT_TRUE(editor.open(QStringLiteral("alpha beta gamma")));
    // The editor's own drag, as the engine runs it: a drag start on the selection, the drag
    // entering and moving over the text, the drop before "gamma" and the drag's end.
    const QString seen = editor.EvaluateJavaScript(QStringLiteral(
        "(function() {var ed = window.editor; var Range = ace.require('ace/range').Range;"
        "ed.selection.setRange(new Range(0, 0, 0, 6));"
        "ed.container.draggable = true; ed.$mouseHandler.cancelDrag = false;"
        // A data transfer made in the page keeps its allowed effects at "none"; the engine's own
        // lets the drag start set them.
        "var dt = new DataTransfer(); Object.defineProperty(dt, 'effectAllowed', {value: 'uninitialized', writable: true});"
        "var from = window.testPoint(0, 2); var to = window.testPoint(0, 11);"
        "var zone = [];"
        "[['dragstart', from], ['dragenter', to], ['dragover', to], ['drop', to], ['dragend', to]].forEach(function(step) {"
        "window.testFire(step[0], null, dt, step[1]); zone.push(step[0] + ' ' + window.testZone());});"
        "return zone.join(', ');})()")).toString();
    EXPECT_EQ(seen, "dragstart none, dragenter none, dragover none, drop none, dragend none");
    EXPECT_EQ(editor.Text(), "beta alpha gamma");
    EXPECT_FALSE(editor.isLoadingFile());
    EXPECT_EQ(editor.dragTimer(), nullptr) << "no file drag was announced";
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(pageErrors(editor.messages).isEmpty()) << editor.messages.join('\n').toStdString();
}

TEST(SyntaxEditorDropTest, TheDropZoneShowsForFileDragsOnlyAndAlwaysGoesAgain)
{
    struct Case {
        const char* title;
        QString then; // what follows the file drag's entering
        QString zone; // the drop zone's display afterwards
    };
    const Case cases[] = {
        {"the file drag moves on", "window.testFire('dragover', null, window.testFiles('a.txt', ['x']), window.testPoint(0, 1));",
         "block"},
        {"a drop that carries no file",
         "window.testFire('drop', window.dropZoneOverlay, window.testFiles(null), window.testPoint(0, 3));", "none"},
        {"a drop of text on the zone",
         "window.testFire('drop', window.dropZoneOverlay, window.testText('x'), window.testPoint(0, 3));", "none"},
        {"the drag leaves the page",
         "window.testFire('dragleave', window.dropZoneOverlay, window.testFiles('a.txt', ['x']), {x: 0, y: 0});", "none"},
        {"the drag ends", "window.testFire('dragend', document.body, new DataTransfer(), {x: 0, y: 0});", "none"},
        {"a click after a lost drag", "window.dropZoneOverlay.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));",
         "none"},
        {"a text drag comes in", "window.testFire('dragenter', null, window.testText('x'), window.testPoint(0, 1));", "none"},
    };
    // Run in one go with what follows, so that nothing else reaches the page in between.
    const QString enterWithFile = QStringLiteral(
        "window.testFire('dragenter', null, window.testFiles('a.txt', ['x']), window.testPoint(0, 3));"
        "window.testShown = window.testZone();");
    DropEditor editor;
    ASSERT_TRUE(editor.open(QStringLiteral("some text")));
    EXPECT_EQ(editor.run(QString()), "none");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(editor.run(enterWithFile + c.then), c.zone);
        EXPECT_EQ(editor.EvaluateJavaScript(QStringLiteral("window.testShown")).toString(), "block")
            << "a file drag shows the zone";
    }
    EXPECT_FALSE(editor.isLoadingFile()) << "no file was read";
    ASSERT_NE(editor.dragTimer(), nullptr) << "the file drag was announced";

    // With the zone gone, a press on the text reaches the editor.
    EXPECT_TRUE(editor.EvaluateJavaScript(QStringLiteral("var at = window.testPoint(0, 4);"
                                                         "document.elementFromPoint(at.x, at.y).className;"))
                    .toString()
                    .startsWith("ace_"));

    editor.setFileDropAllowed(false);
    EXPECT_EQ(editor.run(enterWithFile), "none") << "file drops not allowed";
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(pageErrors(editor.messages).isEmpty()) << editor.messages.join('\n').toStdString();
}

TEST(SyntaxEditorDropTest, ADroppedFileIsReadAsTextOrRefused)
{
    const QString big = QStringLiteral("'a'.repeat(%1)");
    struct Case {
        const char* title;
        QString parts; // the file's parts, a page expression
        QString text;  // what FileDropped carries; empty when refused
        int refusal;   // the refusal, -1 when loaded
    };
    const Case cases[] = {
        {"a script", "['Print(\"one\")\\r\\n', 'Print(\"é\")\\n']", "Print(\"one\")\r\nPrint(\"é\")\n", -1},
        {"an empty file", "[]", "", -1},
        {"the largest file loaded", "[" + big.arg(VelvaneSyntaxEditor::kMaxDroppedFileBytes) + "]",
         QString(VelvaneSyntaxEditor::kMaxDroppedFileBytes, QLatin1Char('a')), -1},
        {"one byte more", "[" + big.arg(VelvaneSyntaxEditor::kMaxDroppedFileBytes + 1) + "]", {},
         int(DropRefusal::TooLarge)},
        {"a program", "[new Uint8Array([0x7f, 0x45, 0x4c, 0x46, 0, 1, 0, 0])]", {}, int(DropRefusal::NotText)},
        {"Latin-1 text", "[new Uint8Array([0x63, 0x61, 0x66, 0xe9])]", {}, int(DropRefusal::NotText)},
    };
    DropEditor editor;
    ASSERT_TRUE(editor.open(QStringLiteral("x")));
    QSignalSpy dropped(&editor, &VelvaneSyntaxEditor::FileDropped);
    QSignalSpy refused(&editor, &VelvaneSyntaxEditor::FileDropRefused);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        dropped.clear();
        refused.clear();
        const QString zone = editor.run(
            QStringLiteral("var dt = window.testFiles('dropped.txt', %1); var at = window.testPoint(0, 0);"
                           "window.testFire('dragenter', null, dt, at); window.testFire('dragover', null, dt, at);"
                           "window.testFire('drop', null, dt, at);")
                .arg(c.parts));
        // While the file is read the zone may still show its working caption.
        EXPECT_TRUE(zone == "block" || zone == "none") << zone.toStdString();
        ASSERT_TRUE(waitUntil([&] { return dropped.count() + refused.count() > 0; }, kEngineTimeoutMs));
        if (c.refusal < 0) {
            ASSERT_EQ(dropped.count(), 1);
            EXPECT_EQ(dropped[0][0].toString(), "dropped.txt");
            EXPECT_EQ(dropped[0][1].toString(), c.text);
        } else {
            ASSERT_EQ(refused.count(), 1);
            EXPECT_EQ(refused[0][0].toString(), "dropped.txt");
            EXPECT_EQ(int(refused[0][1].value<DropRefusal>()), c.refusal);
        }
        EXPECT_EQ(editor.run(QString()), "none");
        EXPECT_FALSE(editor.isLoadingFile());
        EXPECT_FALSE(editor.dragTimer()->isActive());
        // The base drops a packet equal to the one before it within a short time.
        waitUntil([] { return false; }, 100);
    }
}

// The script window on the real engine, with the drop delivered to the web view as the window
// system delivers it.
class ScriptWindowDropTest : public testing::Test {
protected:
    ScriptWindowDropTest()
    {
        InitFileTypes();
        window = std::make_unique<windowActionScript>(
            std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("first line\nsecond line")),
            recorder.callback(), [this](QWidget* in) { return editor = new EngineEditor(in); });
        window->show();
    }

    // The view's position of a point of the editor's text.
    QPoint pointOf(int row, int column)
    {
        const QJsonObject at = QJsonDocument::fromJson(
            editor->EvaluateJavaScript(QStringLiteral("(function() {var p = window.editor.renderer.textToScreenCoordinates(%1, %2);"
                                                      "return JSON.stringify({x: p.pageX + 1, y: p.pageY + "
                                                      "window.editor.renderer.lineHeight / 2});})()")
                                           .arg(row)
                                           .arg(column))
                .toString()
                .toUtf8()).object();
        return QPointF(at[QStringLiteral("x")].toDouble(), at[QStringLiteral("y")].toDouble()).toPoint();
    }

    // Waits for the page; then puts the pointer over the editor, where the drags go (the editor's
    // drag timer looks at it), and waits for the mouse move that this makes to reach the page: one
    // that came after a drag had begun would end it. The pointer comes from outside the window, as
    // one that is already in place makes no move.
    bool openPage()
    {
        if (!waitUntil([&] { return editor->ready; }, kEngineTimeoutMs))
            return false;
        editor->EvaluateJavaScript(QStringLiteral(
            "window.testPointer = '';"
            "window.addEventListener('mousemove', function(e) {"
            "window.testPointer = e.clientX + ',' + e.clientY;}, true); true"));
        const QPoint centre = editor->rect().center();
        QCursor::setPos(window->mapToGlobal(QPoint(-10, -10)));
        QCursor::setPos(editor->mapToGlobal(centre));
        const QPoint onPage = editor->view()->mapFrom(editor, centre);
        const QString expected = QStringLiteral("%1,%2").arg(onPage.x()).arg(onPage.y());
        return waitUntil(
            [&] { return editor->EvaluateJavaScript(QStringLiteral("window.testPointer")).toString() == expected; },
            kEngineTimeoutMs);
    }

    // Drags path over the view to point; drops it there unless drop is false.
    void dragFile(const QString& path, QPoint point, bool drop = true)
    {
        QWidget* view = editor->view();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        if (!drop)
            return;
        QDropEvent dropped(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dropped);
    }

    QString zone() { return editor->EvaluateJavaScript(QStringLiteral("getComputedStyle(window.dropZone).display")).toString(); }

    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services{prompter};
    editortest::Recorder recorder;
    editortest::Fixture files;
    EngineEditor* editor = nullptr;
    std::unique_ptr<windowActionScript> window;
};

TEST_F(ScriptWindowDropTest, ADroppedTextFileGoesInAtTheDropPointAsOneUndoableEdit)
{
    ASSERT_TRUE(openPage());
    const QString original = QStringLiteral("first line\nsecond line");
    ASSERT_EQ(editor->Text(), original);
    const QString path = files.dir.filePath(QStringLiteral("stamp.zazo_script"));
    writeTextFile(path, "Print(\"dropped\")\n");

    dragFile(path, pointOf(1, 0), false);
    ASSERT_TRUE(waitUntil([&] { return zone() == "block"; }, kEngineTimeoutMs)) << "the zone shows for the file";
    EXPECT_EQ(editor->EvaluateJavaScript(QStringLiteral("window.dropZoneLabel.textContent")).toString(), "Drop file to load");
    QTest::qWait(300);
    EXPECT_EQ(zone(), "block") << "the zone stays while the drag is over the editor";
    ASSERT_TRUE(window->grab().toImage().save(editortest::screenshotPath(QStringLiteral("windowActionScript-dropzone.png"))));

    dragFile(path, pointOf(1, 0));
    const QString expected = QStringLiteral("first line\nPrint(\"dropped\")\nsecond line");
    ASSERT_TRUE(waitUntil([&] { return editor->Text() == expected; }, kEngineTimeoutMs)) << editor->Text().toStdString();
    EXPECT_EQ(zone(), "none");
    EXPECT_TRUE(prompter->prompts().isEmpty());
    QTest::qWait(200);
    ASSERT_TRUE(window->grab().toImage().save(editortest::screenshotPath(QStringLiteral("windowActionScript-dropped.png"))));

    // One undo takes the whole file out again.
    editor->Undo();
    ASSERT_TRUE(waitUntil([&] { return editor->Text() == original; }, kEngineTimeoutMs)) << editor->Text().toStdString();
    EXPECT_FALSE(editor->CanUndo());

    // Dropped on the selection, the file replaces it.
    editor->EvaluateJavaScript(QStringLiteral(
        "window.editor.selection.setRange(new (ace.require('ace/range').Range)(0, 0, 0, 5)); true"));
    dragFile(path, pointOf(0, 2));
    const QString replaced = QStringLiteral("Print(\"dropped\")\n line\nsecond line");
    ASSERT_TRUE(waitUntil([&] { return editor->Text() == replaced; }, kEngineTimeoutMs)) << editor->Text().toStdString();
}

TEST_F(ScriptWindowDropTest, AFileThatIsNotTextOrTooLargeIsRefusedWithAMessage)
{
    ASSERT_TRUE(openPage());
    const QString original = editor->Text();
    const QString binary = files.dir.filePath(QStringLiteral("tool.bin"));
    writeTextFile(binary, QByteArray("\x7f" "ELF\0\1\0\0", 8));
    const QString large = files.dir.filePath(QStringLiteral("huge.txt"));
    writeTextFile(large, QByteArray(VelvaneSyntaxEditor::kMaxDroppedFileBytes + 1, 'a'));
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {binary, "\"tool.bin\" was not loaded: it is not a UTF-8 text file."},
        {large, "\"huge.txt\" was not loaded: it is larger than 1024 KB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        prompter->clear();
        prompter->answerButton(0);
        dragFile(c.path, pointOf(1, 0));
        ASSERT_TRUE(waitUntil([&] { return !prompter->prompts().isEmpty(); }, kEngineTimeoutMs));
        EXPECT_EQ(prompter->prompts()[0].title, windowActionScript::kDropRefusedTitle);
        EXPECT_EQ(prompter->prompts()[0].message, c.message);
        EXPECT_EQ(zone(), "none");
        EXPECT_EQ(editor->Text(), original);
        EXPECT_FALSE(editor->isLoadingFile());
    }
}

} // namespace
