// The syntax editor on the real web engine (offscreen): text through readiness and typing, page
// files, the IDE-script mode in the page, every mode and theme id, and a screenshot.

#include "SyntaxEditorEngineSupport.h"
#include "SyntaxEditorTestSupport.h"

#include "TestSupport.h"
#include "editors/VelvaneSyntaxEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Modes = VelvaneSyntaxEditor::Modes;
using Themes = VelvaneSyntaxEditor::Themes;

const QString kScript = QStringLiteral(
    "' Builds the library\n"
    "Sub Main(target As Integer)\n"
    "  Dim name As String = \"Zazo \"\"IDE\"\"\"\n"
    "  Dim count As Integer = 42\n"
    "  If count > 0 Then // counted\n"
    "    Print(name)\n"
    "  End If\n"
    "End Sub");

TEST(SyntaxEditorEngineTest, TextThroughReadinessTypingAndSelectAllDelete)
{
    EngineEditor editor;
    const QString text = QStringLiteral("first line\nzweite Zeile é\n\nlast");
    editor.setText(text);
    editor.setMode(Modes::Zazo);
    ASSERT_TRUE(editor.openAndWaitReady());

    // Exactly as given: line feeds stay line feeds, nothing is added.
    EXPECT_EQ(editor.EvaluateJavaScript(QStringLiteral("window.editor.getValue();")).toString(), text);
    EXPECT_EQ(editor.Text(), text);
    EXPECT_EQ(editor.EvaluateJavaScript(QStringLiteral("window.editor.session.getMode().$id")).toString(), "ace/mode/zazo");
    EXPECT_FALSE(editor.CanUndo()) << "the host's text is where undo stops";

    QSignalSpy changes(&editor, &VelvaneSyntaxEditor::Change);
    ASSERT_TRUE(editor.focusPage());
    editor.EvaluateJavaScript(QStringLiteral("window.editor.navigateFileEnd(); true"));
    QTest::keyClicks(editor.keyTarget(), QStringLiteral("Go"));
    QTest::keyClick(editor.keyTarget(), Qt::Key_Return);
    QTest::keyClicks(editor.keyTarget(), QStringLiteral("x"));
    const QString typed = text + QStringLiteral("Go\nx");
    // The keys reach the page a moment later; Text holds them long before the page's one-second
    // report (which has not come when the text is read).
    // Whether the page's report had come is taken at the moment Text first holds the keys, so a
    // slow machine only stretches the wait.
    int changesWhenRead = -1;
    EXPECT_TRUE(waitUntil(
        [&] {
            changesWhenRead = changes.count();
            return editor.Text() == typed;
        },
        kEngineTimeoutMs))
        << editor.Text().toStdString();
    EXPECT_EQ(changesWhenRead, 0);
    ASSERT_TRUE(waitUntil([&] { return changes.count() > 0; }, kEngineTimeoutMs));
    // Give a second report time to show up.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(editor.Lines(), typed.split('\n'));
    EXPECT_TRUE(editor.IsDirty());

    // An emptied editor reads as empty, at once.
    editor.SelectAll();
    editor.Delete();
    EXPECT_EQ(editor.Text(), "");
    ASSERT_TRUE(waitUntil([&] { return changes.count() == 2; }, kEngineTimeoutMs));
    EXPECT_EQ(editor.Text(), "");
}

TEST(SyntaxEditorEngineTest, TwoEditorsUseTwoPageFilesThatGoWithThem)
{
    QString first;
    QString second;
    {
        EngineEditor a;
        EngineEditor b;
        a.setText(QStringLiteral("a"));
        b.setText(QStringLiteral("b"));
        ASSERT_TRUE(a.openAndWaitReady());
        ASSERT_TRUE(b.openAndWaitReady());
        first = a.pageFilePath();
        second = b.pageFilePath();
        EXPECT_NE(first, second);
        EXPECT_NE(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());
        EXPECT_TRUE(QFileInfo::exists(first));
        EXPECT_TRUE(QFileInfo::exists(second));
        EXPECT_EQ(a.Text(), "a");
        EXPECT_EQ(b.Text(), "b");
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(first).absolutePath()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(second).absolutePath()));
}

// The tokens of one row as "type=value" texts.
QStringList tokens(EngineEditor& editor, int row)
{
    const QString json = editor.EvaluateJavaScript(
        QStringLiteral("JSON.stringify(window.editor.session.getTokens(%1))").arg(row)).toString();
    QStringList result;
    for (const QJsonValue& token : QJsonDocument::fromJson(json.toUtf8()).array())
        result << token[QStringLiteral("type")].toString() + QLatin1Char('=') + token[QStringLiteral("value")].toString();
    return result;
}

TEST(SyntaxEditorEngineTest, IdeScriptModeTokensAndFolds)
{
    EngineEditor editor;
    editor.setText(kScript + QStringLiteral("\nif x then\n  y = 1\nend if\nFor i = 1 To 2\n//x 'note // more\nNext\n"));
    editor.setMode(Modes::Zazo);
    ASSERT_TRUE(editor.openAndWaitReady());

    EXPECT_EQ(tokens(editor, 0), QStringList({"punctuation.definition.comment.zazo='",
                                              "comment.line.apostrophe.zazo= Builds the library"}));
    EXPECT_EQ(tokens(editor, 1),
              QStringList({"storage.type.function.zazo=Sub", "text= ", "entity.name.function.zazo=Main",
                           "punctuation.definition.parameters.zazo=(",
                           "variable.parameter.function.zazo=target As Integer",
                           "punctuation.definition.parameters.zazo=)"}));
    const QStringList row2 = tokens(editor, 2);
    EXPECT_EQ(row2.mid(0, 2), QStringList({"meta.odd-tab.spaces=  ", "keyword.control.zazo=Dim"}));
    EXPECT_TRUE(row2.contains("storage.type.zazo=String"));
    EXPECT_TRUE(row2.contains("keyword.operator.zazo=As"));
    EXPECT_TRUE(row2.contains("punctuation.definition.string.begin.zazo=\""));
    EXPECT_TRUE(row2.contains("string.quoted.double.zazo=Zazo "));
    EXPECT_TRUE(row2.contains("constant.character.escape.apostrophe.zazo=\"\""));
    EXPECT_TRUE(tokens(editor, 3).contains("constant.numeric.zazo=42"));
    const QStringList row4 = tokens(editor, 4);
    EXPECT_TRUE(row4.contains("identifier=count"));
    EXPECT_TRUE(row4.contains("punctuation.definition.comment.zazo=//"));
    EXPECT_TRUE(row4.contains("comment.line.apostrophe.zazo= counted"));
    // Two slashes followed by a letter begin no comment; a later "//" inside a comment is marked.
    const QStringList row12 = tokens(editor, 12);
    EXPECT_EQ(row12.value(0), "text=//");
    EXPECT_EQ(row12.value(1), "identifier=x");
    EXPECT_TRUE(row12.contains("comment.line.doubleslash.zazo=//"));

    // Sub ... End Sub folds from the end of the Sub row to the "End" of "End Sub" (past the inner
    // "End If"); block words are read in any letter case.
    const auto fold = [&](int row) {
        return editor.EvaluateJavaScript(QStringLiteral(
            "(function() {var s = window.editor.session;var w = s.getFoldWidget(%1);"
            "var r = s.getFoldWidgetRange(%1);"
            "return w + (r ? ':' + r.start.row + ',' + r.start.column + '-' + r.end.row + ',' + r.end.column : '');})()")
                                           .arg(row)).toString();
    };
    const QString subRow = kScript.split('\n').at(1);
    EXPECT_EQ(fold(1), QStringLiteral("start:1,%1-7,0").arg(subRow.size()));
    const QString ifRow = kScript.split('\n').at(4);
    EXPECT_EQ(fold(4), QStringLiteral("start:4,%1-6,2").arg(ifRow.size()))
        << "an indented If with a comment after Then folds to its own End If";
    EXPECT_EQ(fold(6), "") << "End If opens nothing";
    EXPECT_EQ(fold(7), "") << "End Sub opens nothing";
    EXPECT_EQ(fold(8), "start:8,9-10,0") << "an unindented if folds to its end";
    EXPECT_EQ(fold(11), "start:11,14-13,0") << "For folds to the next Next";
    EXPECT_EQ(fold(2), "");
    EXPECT_FALSE(editor.IsRowFolded(3));
    editor.EvaluateJavaScript(QStringLiteral(
        "var s = window.editor.session; s.addFold('...', s.getFoldWidgetRange(1)); true"));
    EXPECT_TRUE(editor.IsRowFolded(3));
}

TEST(SyntaxEditorEngineTest, EveryModeAndThemeIdResolvesInThePage)
{
    EngineEditor editor;
    ASSERT_TRUE(editor.openAndWaitReady());
    QStringList modes;
    for (int i = 0; i < SyntaxEditorIds::kModeCount; ++i)
        modes << SyntaxEditorIds::modeId(static_cast<Modes>(i));
    QStringList themes;
    for (int i = 0; i < SyntaxEditorIds::kThemeCount; ++i)
        themes << SyntaxEditorIds::themeId(static_cast<Themes>(i));
    const QString missing = editor.EvaluateJavaScript(
        QStringLiteral("(function() {var missing = [];"
                       "%1.forEach(function(id) {if (!ace.require('ace/mode/' + id)) missing.push('mode ' + id);});"
                       "%2.forEach(function(id) {if (!ace.require('ace/theme/' + id)) missing.push('theme ' + id);});"
                       "return missing.join(', ');})()")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(modes)).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(themes)).toJson(QJsonDocument::Compact))))
            .toString();
    EXPECT_EQ(missing, "");
    EXPECT_EQ(modes.size(), 143);
    EXPECT_EQ(themes.size(), 34);

    // The modes that come with a syntax-check worker start none: there is no worker script beside
    // the page, and the user's editing does not depend on one.
    QSignalSpy messages(&editor, &VelvaneWebUIControl::DebugMessage);
    const QString started = editor.EvaluateJavaScript(
        QStringLiteral("(function() {var s = window.editor.getSession(), started = [];"
                       "['javascript', 'json', 'css', 'html', 'php', 'xquery', 'lua', 'coffee', 'xml']"
                       ".forEach(function(id) {s.setMode('ace/mode/' + id); if (s.$worker) started.push(id);});"
                       "s.setMode('ace/mode/zazo'); return started.join(', ') + (s.getUseWorker() ? ' useWorker' : '');})()"))
            .toString();
    EXPECT_EQ(started, "");
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(messages.count(), 0) << "no console noise about workers";
}

TEST(SyntaxEditorEngineTest, ScreenshotOfIdeScriptInTheDesignerTheme)
{
    EngineEditor editor;
    editor.resize(640, 360);
    editor.setText(kScript);
    editor.setMode(Modes::Zazo);
    editor.setTheme(Themes::Cobalt);
    ASSERT_TRUE(editor.openAndWaitReady());
    // Let the theme's style and the first rendering settle.
    ASSERT_TRUE(waitUntil([&] {
        return editor.EvaluateJavaScript(QStringLiteral("document.querySelectorAll('.ace_keyword').length > 0 && "
                                                        "window.editor.renderer.theme.cssClass === 'ace-cobalt'"))
            .toBool();
    }, kEngineTimeoutMs));
    // Fold widgets stand on the rows that open a block (Sub, If), never on a closing row, once the
    // gutter has been drawn for the mode.
    QString widgetRows;
    EXPECT_TRUE(waitUntil([&] {
        widgetRows = editor.EvaluateJavaScript(QStringLiteral(
            "Array.prototype.filter.call(document.querySelectorAll('.ace_gutter-cell'), function(cell) {"
            "return cell.querySelector('.ace_fold-widget');}).map(function(cell) {"
            "return cell.textContent.trim();}).join(',')")).toString();
        return widgetRows == "2,5";
    }, kEngineTimeoutMs)) << "the rows are numbered from 1 in the gutter: " << widgetRows.toStdString();
    // The cobalt background fills the editor's body once the view shows the themed page.
    QImage shot;
    QColor background;
    EXPECT_TRUE(waitUntil([&] {
        shot = editor.grab().toImage();
        background = shot.isNull() ? QColor() : shot.pixelColor(shot.width() - 20, shot.height() - 20);
        return background.name() == "#002240";
    }, kEngineTimeoutMs)) << background.name().toStdString();
    ASSERT_FALSE(shot.isNull());
    const QString folder = QDir(binDir()).absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    ASSERT_TRUE(shot.save(QDir(folder).absoluteFilePath(QStringLiteral("syntaxEditor_zazo_cobalt.png"))));
}

// Every row of a script with nested blocks of every kind: the fold widget the page shows for it
// and the rows its fold spans. A block folds to its own closing row; closing rows, middle rows
// (Else, Catch, Case) and one-line Ifs open nothing.
TEST(SyntaxEditorEngineTest, IdeScriptBlocksFoldToTheirOwnClosingRows)
{
    const QStringList script = {
        "' blocks of every kind",                          // 0
        "Sub Main()",                                      // 1
        "  If ready Then",                                 // 2
        "    For i = 1 To 3",                              // 3
        "      While busy",                                // 4
        "        Do Until done",                           // 5
        "          Select Case i",                         // 6
        "            Case 1",                              // 7
        "              Print(\"End Sub\") ' End If here", // 8
        "          End Select",                            // 9
        "        Loop",                                    // 10
        "      Wend",                                      // 11
        "    Next",                                        // 12
        "  Else",                                          // 13
        "    If single Then x = 1",                        // 14
        "    Try",                                         // 15
        "      Risky()",                                   // 16
        "    Catch e As RuntimeException",                 // 17
        "      Print(e.Message)",                          // 18
        "    End Try",                                     // 19
        "  End If",                                        // 20
        "End Sub",                                         // 21
        "Function Twice(v As Integer) As Integer",         // 22
        "  Return v * 2",                                  // 23
        "End Function",                                    // 24
        "Private Class Helper",                            // 25
        "  #If TargetLinux Then",                          // 26
        "    Dim on As Boolean",                           // 27
        "  #EndIf",                                        // 28
        "End Class",                                       // 29
        "Module Tools",                                    // 30
        "  enum Colors",                                   // 31
        "    Red",                                         // 32
        "  END ENUM",                                      // 33
        "End Module",                                      // 34
        "Sub Unclosed()",                                  // 35
        "  Print(1)",                                      // 36
    };
    // The row each opening row folds to; every other row shows no widget. -1: the document ends
    // before the block is closed (a widget, but no fold).
    const QMap<int, int> folds = {{1, 21},  {2, 20},  {3, 12},  {4, 11},  {5, 10},  {6, 9},   {15, 19},
                                  {22, 24}, {25, 29}, {26, 28}, {30, 34}, {31, 33}, {35, -1}};
    EngineEditor editor;
    editor.setText(script.join('\n'));
    editor.setMode(Modes::Zazo);
    ASSERT_TRUE(editor.openAndWaitReady());
    const QString json = editor.EvaluateJavaScript(QStringLiteral(
        "JSON.stringify(window.editor.session.getLines(0, window.editor.session.getLength()).map(function(line, row) {"
        "var s = window.editor.session, r = s.getFoldWidgetRange(row);"
        "return [s.getFoldWidget(row) || '', r ? [r.start.row, r.start.column, r.end.row, r.end.column] : null];}))"))
                             .toString();
    const QJsonArray rows = QJsonDocument::fromJson(json.toUtf8()).array();
    ASSERT_EQ(rows.size(), script.size()) << json.toStdString();
    for (int row = 0; row < script.size(); ++row) {
        SCOPED_TRACE(script[row].toStdString());
        const QJsonArray found = rows[row].toArray();
        const QString widget = found[0].toString();
        const QJsonValue range = found[1];
        if (!folds.contains(row)) {
            EXPECT_EQ(widget, "");
            EXPECT_TRUE(range.isNull());
            continue;
        }
        EXPECT_EQ(widget, "start");
        const int end = folds.value(row);
        if (end < 0) {
            EXPECT_TRUE(range.isNull());
            continue;
        }
        // From the end of the opening row to the first letter of the closing row.
        const int endColumn = int(script[end].size() - script[end].trimmed().size());
        EXPECT_EQ(range.toArray(), QJsonArray({row, int(script[row].size()), end, endColumn}));
    }
}

// The text a real key press gives, read back from the page.
TEST(SyntaxEditorEngineTest, TabInsertsTheTabSizeInThePhpAndHtmlModes)
{
    struct Case {
        Modes mode;
        qint64 tabSize;
        bool softTabs;
        QString after; // what follows the "x" the row starts with
    };
    const QList<Case> cases = {
        {Modes::Php, 4, true, QString(4, ' ')},  {Modes::Php, 8, true, QString(8, ' ')},
        {Modes::Html, 4, true, QString(4, ' ')}, {Modes::Html, 8, true, QString(8, ' ')},
        {Modes::Html, 4, false, QStringLiteral("\t")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1, tab size %2, soft tabs %3")
                         .arg(int(c.mode)).arg(c.tabSize).arg(c.softTabs).toStdString());
        EngineEditor editor;
        editor.setText(QStringLiteral("x"));
        editor.setMode(c.mode);
        editor.setTabSize(c.tabSize);
        editor.setUseSoftTabs(c.softTabs);
        ASSERT_TRUE(editor.openAndWaitReady());
        ASSERT_TRUE(editor.focusPage());
        editor.EvaluateJavaScript(QStringLiteral("window.editor.navigateFileEnd(); true"));
        QTest::keyClick(editor.keyTarget(), Qt::Key_Tab);
        const QString expected = QStringLiteral("x") + c.after;
        EXPECT_TRUE(waitUntil([&] { return editor.Text() == expected; }, kEngineTimeoutMs))
            << editor.Text().toStdString();
        // Nothing else follows: neither the editor's own indent nor a second one on the key's release.
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(editor.Text(), expected);
    }
}

// Whether the completion popup is open in the page.
bool completionOpen(EngineEditor& editor)
{
    return editor.EvaluateJavaScript(
        QStringLiteral("!!(window.editor.completer && window.editor.completer.activated)")).toBool();
}

TEST(SyntaxEditorEngineTest, LiveCompletionNeverTakesANumberForAWord)
{
    EngineEditor editor;
    editor.setText(QStringLiteral("_count = 1\n"));
    editor.setMode(Modes::Zazo);
    ASSERT_TRUE(editor.openAndWaitReady());
    ASSERT_TRUE(editor.focusPage());
    ASSERT_TRUE(editor.EvaluateJavaScript(QStringLiteral("window.editor.getOption('enableLiveAutocompletion')")).toBool());
    editor.EvaluateJavaScript(QStringLiteral("window.editor.navigateFileEnd(); true"));

    // Typed as a user types, with a moment between the keys.
    constexpr int kKeyDelayMs = 20;
    QTest::keyClicks(editor.keyTarget(), QStringLiteral("var x as Integer = 3"), Qt::NoModifier, kKeyDelayMs);
    QTest::keyClick(editor.keyTarget(), Qt::Key_Return, Qt::NoModifier, kKeyDelayMs);
    const QString typed = QStringLiteral("_count = 1\nvar x as Integer = 3\n");
    EXPECT_TRUE(waitUntil([&] { return editor.Text() == typed; }, kEngineTimeoutMs)) << editor.Text().toStdString();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(editor.Text(), typed);

    struct Case {
        QString keys;
        bool popup;
    };
    const QList<Case> cases = {
        {QStringLiteral("3"), false},       // digits only
        {QStringLiteral("42"), false},
        {QStringLiteral("y = 7"), false},   // a number after an operator
        {QStringLiteral("in"), true},       // a letter: the keywords integer, int8, ...
        {QStringLiteral("_c"), true},       // an underscore: the word _count of the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        editor.EvaluateJavaScript(QStringLiteral(
            "if (window.editor.completer) window.editor.completer.detach(); window.editor.navigateFileEnd();"
            "window.editor.insert('\\n'); true"));
        QTest::keyClicks(editor.keyTarget(), c.keys, Qt::NoModifier, kKeyDelayMs);
        ASSERT_TRUE(waitUntil([&] { return editor.Text().endsWith(c.keys); }, kEngineTimeoutMs));
        // A popup opens as the key is handled; give a late one time to show.
        if (!c.popup)
            waitUntil([] { return false; }, 200);
        EXPECT_EQ(waitUntil([&] { return completionOpen(editor); }, c.popup ? kEngineTimeoutMs : 0), c.popup);
    }
}

// Keys that come in one batch, as a page too busy to run its timers between them gets them: the
// completion list opened at the word's first letter has not seen the letters and keys after it when
// Return or Tab comes. The key acts on what was typed: it takes the match for the whole word while
// the word goes on, and does its own work once the word has ended, instead of replacing what was
// typed since the list opened with the match.
TEST(SyntaxEditorEngineTest, ReturnOrTabAfterKeysTheCompletionHasNotSeenActsOnWhatWasTyped)
{
    struct Case {
        const char* name;
        const char* typed; // after "var x as ", in one batch with the key
        int keyCode;
        QStringList lines; // after "_count = 1"
    };
    const QList<Case> cases = {
        {"Return once the word has ended", "Integer = 3", 13, {"var x as Integer = 3", ""}},
        {"Tab once the word has ended", "Integer = 3", 9, {"var x as Integer = 3    "}},
        {"Return within the word", "Integ", 13, {"var x as integer"}}, // the keyword as the mode lists it
    };
    EngineEditor editor;
    editor.setMode(Modes::Zazo);
    editor.setTabSize(4);
    editor.setUseSoftTabs(true);
    ASSERT_TRUE(editor.openAndWaitReady());
    ASSERT_TRUE(editor.focusPage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One script, so that no timer of the page runs between the keys. A key the page does not
        // take (its default not prevented) is typed by the browser itself: Return as a line break.
        const QString script = QStringLiteral(
            "(function() {var e = window.editor;e.setValue('_count = 1\\nvar x as ', 1);"
            "if (e.completer) {e.completer.detach();}"
            "var keys = '%1'.split('');e.onTextInput(keys.shift());"
            "var opened = !!(e.completer && e.completer.activated);"
            "keys.forEach(function(c) {e.onTextInput(c);});"
            "var key = new Event('keydown', {cancelable: true});"
            "e.keyBinding.onCommandKey(key, 0, %2);"
            "if (!key.defaultPrevented && %2 === 13) {e.onTextInput('\\n');}"
            "return JSON.stringify({opened: opened, text: e.getValue()});})()")
                                   .arg(QString::fromLatin1(c.typed))
                                   .arg(c.keyCode);
        const Json result = parseJson(editor.EvaluateJavaScript(script).toString().toUtf8());
        EXPECT_TRUE(result.value("opened", false)) << "the completion list did not open at the word's first letter";
        const QString text = QString::fromStdString(result.value("text", std::string()));
        EXPECT_EQ(text.toStdString(), (QStringLiteral("_count = 1\n") + c.lines.join(QLatin1Char('\n'))).toStdString());
    }
}

// The handlers the editor's class has for the events of its base.
class HandlerEditor : public EngineEditor {
public:
    using VelvaneWebUIControl::IsEventImplemented;
};

TEST(SyntaxEditorEngineTest, TheEditorTellsWhichEventsItHandles)
{
    HandlerEditor editor;
    ASSERT_TRUE(editor.openAndWaitReady());
    for (const char* name : {"ControlReady", "ExecuteEvent", "FocusLost", "FocusReceived", "SetupHeader",
                             "SetupHTML", "SetupJavascriptFramework", "controlready", "SETUPHTML"})
        EXPECT_TRUE(editor.IsEventImplemented(QString::fromLatin1(name))) << name;
    // Left to the base (its own handling, or none): the editor adds nothing to these.
    for (const char* name : {"UIReady", "Opening", "DebugMessage", "FileDropped", "Resized", "KeyDown", ""})
        EXPECT_FALSE(editor.IsEventImplemented(QString::fromLatin1(name))) << name;
}

} // namespace
