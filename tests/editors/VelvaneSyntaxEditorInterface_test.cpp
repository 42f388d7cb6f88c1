// The syntax editor's programming interface on the page-host double: the exact script of each
// option, command, find, annotation and fold operation and whether it waits for the page or is
// dropped before it is ready; custom modes and themes; undo and redo; the Edit menu; fold and HTML
// answers; printing.

#include "SyntaxEditorTestSupport.h"

#include "TestSupport.h"
#include "app/MainMenuBar.h"
#include "editors/PrintPageFolder.h"
#include "platform/DesktopServices.h"
#include "platform/Services.h"
#include "web/WebPageText.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Modes = VelvaneSyntaxEditor::Modes;
using Themes = VelvaneSyntaxEditor::Themes;
using Types = VelvaneSyntaxEditor::AnnotationTypes;

// Every script sent to the fake has already passed through wrapScript. Expectations are wrapped
// the same way so they compare equal.
QString wrapped(const QString& script)
{
    return WebPageText::wrapScript(script);
}

struct ScriptCase {
    const char* name;
    // Calls one interface member on the editor. script is the exact text that call must produce
    // before wrapping.
    std::function<void(VelvaneSyntaxEditor&)> call;
    const char* script;
    bool queued; // false: dropped before the page is ready
};

class InterfaceScriptTest : public testing::TestWithParam<ScriptCase> {};

// Each case runs twice: on an editor that is not yet ready, then on a ready one whose earlier
// scripts have been taken away.
TEST_P(InterfaceScriptTest, SendsItsScriptQueuedOrOnlyWhenReady)
{
    const ScriptCase& c = GetParam();
    {
        FakeSyntaxEditor early;
        c.call(early);
        // Before the page is ready, nothing goes out at once, whether the call is queued or
        // dropped.
        EXPECT_TRUE(early.fake.scripts.isEmpty());
        early.makeReady();
        // [0] the load's ready check, [1] the set-up script, [2] the queue when anything waited.
        const QStringList scripts = early.takeScripts();
        // A queued call shows up as the third script after makeReady. A dropped call leaves at
        // most two scripts, or a different third one.
        const bool waited = scripts.size() > 2 && scripts[2] == wrapped(c.script);
        EXPECT_EQ(waited, c.queued) << (scripts.size() > 2 ? scripts[2].toStdString() : std::string());
    }
    FakeSyntaxEditor editor;
    editor.makeReady();
    editor.takeScripts();
    c.call(editor);
    // Once ready, each call sends exactly one wrapped script and nothing else.
    EXPECT_EQ(editor.takeScripts(), QStringList({wrapped(c.script)}));
}

// Escaping shows in the strings. FileDropCaption turns "it's\r\nhere" into \' and \r\n. FindAll
// turns a bare newline into \r\n. ReplaceAll escapes both a double quote and a backslash. A custom
// mode or theme with no name yet gives 'ace/mode/' or 'ace/theme/'.
INSTANTIATE_TEST_SUITE_P(
    SyntaxEditor, InterfaceScriptTest,
    testing::Values(
        // Options.
        ScriptCase{"Autocomplete", [](auto& e) { e.setAutocomplete(true); },
                   "window.editor.setOptions({enableBasicAutocompletion:true,enableLiveAutocompletion:true});", true},
        ScriptCase{"DisplayIndentGuides", [](auto& e) { e.setDisplayIndentGuides(true); }, "window.editor.setDisplayIndentGuides(true);", true},
        ScriptCase{"Enabled", [](auto& e) { e.setEnabled(true); }, "window.editor.setReadOnly(false);", false},
        ScriptCase{"FileDropCaption", [](auto& e) { e.setFileDropCaption("it's\r\nhere"); }, "window.fdCaption = 'it\\'s\\r\\nhere';", true},
        ScriptCase{"FontFamily", [](auto& e) { e.setFontFamily("Menlo"); }, "editor.setOptions({\"fontFamily\":\"Menlo\"});", true},
        ScriptCase{"ShowGutter", [](auto& e) { e.setShowGutter(false); }, "window.editor.renderer.setShowGutter(false);", true},
        ScriptCase{"WordWrap", [](auto& e) { e.setWordWrap(false); }, "window.editor.getSession().setUseWrapMode(false);", false},
        ScriptCase{"Mode_zazo", [](auto& e) { e.setMode(Modes::Zazo); }, "window.editor.getSession().setMode('ace/mode/zazo');", true},
        ScriptCase{"Mode_custom", [](auto& e) { e.setMode(Modes::Custom); }, "window.editor.getSession().setMode('ace/mode/');", true},
        ScriptCase{"Theme_custom", [](auto& e) { e.setTheme(Themes::Custom); }, "window.editor.setTheme('ace/theme/');", true},
        // Commands.
        ScriptCase{"CenterSelection", [](auto& e) { e.CenterSelection(); }, "editor.centerSelection();", true},
        ScriptCase{"CommentToggle", [](auto& e) { e.CommentToggle(); }, "editor.toggleCommentLines();", true},
        ScriptCase{"DeselectAll", [](auto& e) { e.DeselectAll(); }, "window.editor.clearSelection();", false},
        ScriptCase{"MatchingExpandTo", [](auto& e) { e.MatchingExpandTo(); }, "editor.jumpToMatching(true,true);", true},
        ScriptCase{"NavigateDown_zero", [](auto& e) { e.NavigateDown(0); }, "window.editor.navigateDown(0);", false},
        ScriptCase{"NavigateUp_negative", [](auto& e) { e.NavigateUp(-2); }, "window.editor.navigateUp(-2);", false},
        ScriptCase{"NavigateLeft", [](auto& e) { e.NavigateLeft(3); }, "window.editor.navigateLeft(3);", false},
        ScriptCase{"NavigateRight_zero", [](auto& e) { e.NavigateRight(0); }, "window.editor.navigateRight(0);", false},
        ScriptCase{"NavigateTo", [](auto& e) { e.NavigateTo(4, -1); }, "window.editor.navigateTo(4,-1);", false},
        ScriptCase{"Outdent", [](auto& e) { e.Outdent(); }, "window.editor.blockOutdent();", false},
        ScriptCase{"SelectAll", [](auto& e) { e.SelectAll(); },
                   "var focusedEl = document.activeElement;if(focusedEl.className == 'ace_search_field') {"
                   "$(focusedEl).select();} else {window.editor.selectAll();}", false},
        ScriptCase{"SelectionCopyLinesUp", [](auto& e) { e.SelectionCopyLinesUp(); }, "editor.copyLinesUp();", true},
        ScriptCase{"SelectionModifyNumber", [](auto& e) { e.SelectionModifyNumber(-5); }, "editor.modifyNumber(-5);", true},
        ScriptCase{"SelectionTranspose", [](auto& e) { e.SelectionTranspose(); }, "editor.transposeSelections(1);", true},
        ScriptCase{"SelectLine", [](auto& e) { e.SelectLine(); }, "window.editor.getSession().getSelection().selectLine();", false},
        ScriptCase{"SelectPageDown", [](auto& e) { e.SelectPageDown(); }, "editor.selectPageDown();", true},
        ScriptCase{"SelectToEnd", [](auto& e) { e.SelectToEnd(); }, "editor.getSelection().selectFileEnd();", true},
        ScriptCase{"SelectWordRight", [](auto& e) { e.SelectWordRight(); }, "window.editor.getSelection().selectWordRight();", false},
        ScriptCase{"ShowSettingsMenu", [](auto& e) { e.ShowSettingsMenu(); },
                   "ace.config.loadModule('ace/ext/settings_menu', function(module) {module.init(editor);editor.showSettingsMenu();});", true},
        // Find, replace, go to line.
        ScriptCase{"Find", [](auto& e) { e.Find("a.b'[", false, true, false, true); },
                   "window.editor.find('a.b\\'[',{backwards: false,wrap: true,caseSensitive: false,wholeWord: true,regExp: false});", false},
        ScriptCase{"FindAll", [](auto& e) { e.FindAll("x\ny"); }, "window.editor.findAll('x\\r\\ny');", false},
        ScriptCase{"FindPrev", [](auto& e) { e.FindPrev(); }, "window.editor.findPrevious();", false},
        ScriptCase{"ReplaceAll", [](auto& e) { e.ReplaceAll("q\"\\"); }, "window.editor.replaceAll('q\\\"\\\\');", false},
        ScriptCase{"GotoLine", [](auto& e) { e.GotoLine(12); }, "window.editor.gotoLine(12);", false},
        ScriptCase{"ShowReplace", [](auto& e) { e.ShowReplace(); },
                   "ace.config.loadModule('ace/ext/searchbox', function(e) {e.Search(editor, true);});", false},
        ScriptCase{"ShowGotoLine", [](auto& e) { e.ShowGotoLine("Line?"); },
                   "line = parseInt(prompt('Line?'), 10);if (!isNaN(line)) {editor.gotoLine(line);}", false},
        // Annotations and breakpoints.
        ScriptCase{"AddAnnotation", [](auto& e) { e.AddAnnotation(3, "it's \"bad\"\n", Types::Error); },
                   "window.editor.getSession().setAnnotations([ { row: 3, column: 1, text: 'it\\'s \\\"bad\\\"\\r\\n', "
                   "type: 'error' } ]);", false},
        ScriptCase{"ClearAnnotations", [](auto& e) { e.ClearAnnotations(); }, "window.editor.getSession().clearAnnotations();", true},
        ScriptCase{"AddBreakpoint", [](auto& e) { e.AddBreakpoint(7); }, "window.editor.getSession().setBreakpoint(7);", false},
        ScriptCase{"ClearBreakpoints", [](auto& e) { e.ClearBreakpoints(); }, "window.editor.getSession().clearBreakpoints();", false},
        // Folds.
        ScriptCase{"Fold", [](auto& e) { e.Fold(); }, "editor.session.toggleFold(false);", true},
        ScriptCase{"Unfold", [](auto& e) { e.Unfold(); }, "editor.session.toggleFold(true);", true},
        ScriptCase{"FoldAll", [](auto& e) { e.FoldAll(); }, "editor.session.foldAll();", true},
        ScriptCase{"UnfoldAll", [](auto& e) { e.UnfoldAll(); }, "editor.session.unfold();", true}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

TEST(SyntaxEditorInterfaceTest, NegativeCharacterMovesAreRefused)
{
    FakeSyntaxEditor editor;
    editor.makeReady();
    editor.takeScripts();
    // Negative counts for left and right send nothing. NavigateUp(-2) and NavigateDown(0) in the
    // cases above do send.
    editor.NavigateLeft(-1);
    editor.NavigateRight(-100);
    EXPECT_TRUE(editor.fake.scripts.isEmpty());
}

TEST(SyntaxEditorInterfaceTest, AnnotationListGoesWholeAndRemovesTheFirstOfARow)
{
    FakeSyntaxEditor editor;
    // Added before the page is ready: no script goes out, but the later removal shows that this
    // entry was kept in the list.
    editor.AddAnnotation(2, QStringLiteral("early"), Types::Info);
    editor.makeReady();
    editor.takeScripts();
    editor.AddAnnotation(4, QStringLiteral("w"), Types::Warning);
    // A type value outside the named ones is sent as type ''.
    editor.AddAnnotation(2, QStringLiteral("second"), static_cast<Types>(3));
    editor.takeScripts();
    // Removing row 2 drops the first entry for that row, "early", and resends the rest in
    // insertion order. So 4 'w' and then 2 'second' remain.
    editor.RemoveAnnotation(2);
    EXPECT_EQ(editor.takeScripts(),
              QStringList({wrapped("window.editor.getSession().setAnnotations([ { row: 4, column: 1, text: 'w', type: 'warning' } "
                                   ", { row: 2, column: 1, text: 'second', type: '' } ]);")}));
    // Removing an absent row 9 and then the remaining rows ends with an empty list, sent as "[ ]".
    editor.RemoveAnnotation(9);
    editor.RemoveAnnotation(4);
    editor.RemoveAnnotation(2);
    EXPECT_EQ(editor.takeScripts().last(), wrapped("window.editor.getSession().setAnnotations([ ]);"));
}

TEST(SyntaxEditorInterfaceTest, BreakpointsFromTheHostRaiseNothingAndNeedTheReadyPage)
{
    FakeSyntaxEditor editor;
    editor.AddBreakpoint(1);
    // A breakpoint added before the page is ready is not recorded.
    EXPECT_FALSE(editor.IsBreakpoint(1));
    editor.makeReady();
    editor.AddBreakpoint(1);
    editor.AddBreakpoint(1);
    editor.AddBreakpoint(5);
    // Adding row 1 twice keeps it once, and rows stay in the order they were added.
    EXPECT_EQ(editor.Breakpoints(), QList<int>({1, 5}));
    editor.RemoveBreakpoint(1);
    EXPECT_EQ(editor.Breakpoints(), QList<int>({5}));
    editor.ClearBreakpoints();
    EXPECT_TRUE(editor.Breakpoints().isEmpty());
    // Breakpoints changed from the host raise no event with "Breakpoint" in its name.
    EXPECT_TRUE(editor.events.filter("Breakpoint").isEmpty());
}

// Custom names reach the page escaped: a quote in one cannot break the scripts that run with it.
TEST(SyntaxEditorInterfaceTest, CustomModesAndThemes)
{
    FakeSyntaxEditor editor;
    editor.setMode(Modes::Custom);
    editor.setModeName(QStringLiteral("mine"));
    editor.AddMode(QStringLiteral("mine"), QStringLiteral("defineMine();"));
    editor.AddMode(QStringLiteral("mine"), QStringLiteral("other();"));
    editor.AddMode(QString(), QStringLiteral("x();"));
    editor.AddTheme(QStringLiteral("t"), QString());
    editor.makeReady();
    QStringList scripts = editor.takeScripts();
    // Before ready, scripts[1] is the set-up script and scripts[2] is the queue of waiting calls.
    ASSERT_GE(scripts.size(), 3);
    EXPECT_TRUE(scripts[1].contains("setMode('ace/mode/');"));
    EXPECT_TRUE(scripts[1].contains("defineMine();"));
    // Only the first definition given for a name is used. The later "other();" never reaches the
    // page.
    EXPECT_FALSE(scripts[1].contains("other();"));
    // The queue sets the empty custom mode, runs the stored definition, and only then selects
    // 'ace/mode/mine'.
    EXPECT_EQ(scripts[2], wrapped("window.editor.getSession().setMode('ace/mode/');"
                                  "defineMine();window.editor.getSession().setMode('ace/mode/mine');"));

    editor.setTheme(Themes::Custom);
    editor.takeScripts();
    editor.setThemeName(QStringLiteral("it's"));
    // Selecting a custom theme name with no definition yet sends nothing.
    EXPECT_TRUE(editor.takeScripts().isEmpty()) << "no theme of that name yet";
    editor.AddTheme(QStringLiteral("it's"), QStringLiteral("defineTheme();"));
    // Adding the named theme sends its definition first and then selects it, with the quote
    // escaped as \'.
    EXPECT_EQ(editor.takeScripts(), QStringList({wrapped("defineTheme();"),
                                                 wrapped("window.editor.setTheme('ace/theme/it\\'s');")}));
    editor.setModeName(QStringLiteral("a'b\\"));
    EXPECT_TRUE(editor.takeScripts().isEmpty());
    editor.AddMode(QStringLiteral("a'b\\"), QStringLiteral("m();"));
    // Same for modes: the quote and the backslash in the name become \' and \\.
    EXPECT_EQ(editor.takeScripts().last(), wrapped("m();window.editor.getSession().setMode('ace/mode/a\\'b\\\\');"));
}

TEST(SyntaxEditorInterfaceTest, UndoAndRedoFollowTheReportedHistory)
{
    FakeSyntaxEditor editor;
    // The Edit Undo action reports itself handled, yet sends nothing before the page is ready.
    EXPECT_TRUE(editor._EditUndo_Action()) << "handled, even before the page is ready";
    EXPECT_TRUE(editor.fake.scripts.isEmpty());
    editor.makeReady();
    editor.takeScripts();
    editor.fake.evaluator = [](const QString&) { return QVariant(false); };
    // With no history state reported yet and the page answering false, Undo sends nothing.
    editor.Undo();
    EXPECT_TRUE(editor.fake.scripts.isEmpty()) << "nothing to undo";

    // Once a history state packet arrives, Undo and Redo each send one undo-manager script.
    editor.packet(QStringLiteral("historystate"), QStringLiteral("[true, false]"));
    editor.Undo();
    editor.Redo();
    EXPECT_EQ(editor.takeScripts(), QStringList({wrapped("window.editor.getSession().getUndoManager().undo(true);"),
                                                 wrapped("window.editor.getSession().getUndoManager().redo(true);")}));
    // After a focusShift packet, Undo is aimed at the focused search field, using its own undo
    // manager or the document's undo command.
    editor.packet(QStringLiteral("focusShift"), QStringLiteral("[true]"));
    editor.Undo();
    EXPECT_EQ(editor.takeScripts(),
              QStringList({wrapped("var focusedEl = document.activeElement;if(focusedEl.className == 'ace_search_field') {"
                                   "if (focusedEl.undoManager) {focusedEl.undoManager.undo();} else "
                                   "{document.execCommand('undo', false);}}")}));
    // ClearHistory resets the page's undo manager and clears both reported flags.
    editor.ClearHistory();
    EXPECT_EQ(editor.takeScripts(), QStringList({wrapped("window.editor.getSession().getUndoManager().reset();")}));
    EXPECT_FALSE(editor.canUndoReported());
    EXPECT_FALSE(editor.canRedoReported());
}

TEST(SyntaxEditorInterfaceTest, EditMenuReachesTheFocusedEditor)
{
    QWidget window;
    // Created with the window as parent, so the window owns it and deletes it.
    FakeSyntaxEditor& editor = *new FakeSyntaxEditor(&window);
    auto* other = new QLineEdit(&window);
    editor.makeReady();
    window.show();
    window.activateWindow();
    editor.setFocus();
    // Focus arrives through window activation, so the test waits for it instead of checking at
    // once.
    ASSERT_TRUE(waitUntil([&] { return editor.hasFocus(); }));
    editor.takeScripts();
    MainMenuBar& bar = MainMenuBar::instance();
    EXPECT_TRUE(bar.dispatch(QStringLiteral("EditSelectAll")));
    EXPECT_TRUE(bar.dispatch(QStringLiteral("EditFind")));
    // Select All and Find each send one script to the focused editor.
    EXPECT_EQ(editor.takeScripts().size(), 2);
    QApplication::clipboard()->setText(QStringLiteral("pasted 'text'"));
    EXPECT_TRUE(bar.dispatch(QStringLiteral("EditPaste")));
    const QStringList pasted = editor.takeScripts();
    ASSERT_EQ(pasted.size(), 1);
    // Paste replaces the selection with the clipboard text, its quotes escaped as \'.
    EXPECT_TRUE(pasted[0].contains("window.editor.getSession().replace(window.editor.getSelection().getRange(), "
                                   "'pasted \\'text\\'');"));
    editor.fake.evaluator = [](const QString&) { return QVariant(QStringLiteral("chosen")); };
    // Cut reads the selection from the page ("chosen" here), puts it on the clipboard, then
    // replaces the selection with ''.
    EXPECT_TRUE(bar.dispatch(QStringLiteral("EditCut")));
    EXPECT_EQ(QApplication::clipboard()->text(), "chosen");
    EXPECT_EQ(editor.takeScripts(),
              QStringList({wrapped("window.editor.getSession().replace(window.editor.getSelection().getRange(), '');")}));
    EXPECT_TRUE(bar.dispatch(QStringLiteral("EditGotoLine")));
    EXPECT_EQ(editor.takeScripts(), QStringList({wrapped("line = parseInt(prompt('Enter line number: '), 10);"
                                                         "if (!isNaN(line)) {editor.gotoLine(line);}")}));
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    // Once the line edit has focus, the menu bar finds no editor to answer Go To Line.
    EXPECT_FALSE(bar.canAnswer(QStringLiteral("EditGotoLine"))) << "only the focused editor answers";
}

TEST(SyntaxEditorInterfaceTest, FoldsAndHtmlFromThePageAnswers)
{
    FakeSyntaxEditor editor;
    // Before the page is ready, both answers are empty.
    EXPECT_TRUE(editor.GetFolds().isEmpty());
    EXPECT_EQ(editor.toHTML(true), "");
    editor.makeReady();
    QString answer;
    editor.fake.evaluator = [&](const QString&) { return QVariant(answer); };
    using Fold = VelvaneSyntaxEditor::FoldRecord;
    answer = QStringLiteral("[{\"start\":{\"row\":2,\"column\":9},\"end\":{\"row\":5,\"column\":0}},"
                            "{\"start\":{\"row\":8,\"column\":1},\"end\":{\"row\":9,\"column\":3}}]");
    // A fold keeps its start row, and its end row becomes end row + 1: rows 2 to 5 give Fold{2,
    // 6}, and 8 to 9 give Fold{8, 10}.
    EXPECT_EQ(editor.GetFolds(), QList<Fold>({Fold{2, 6}, Fold{8, 10}}));
    // An empty array, text that is not JSON, a fold without an end, an object, or an empty answer
    // each yield no folds.
    for (const char* bad : {"[]", "not json", "[{\"start\":{\"row\":2}}]", "{\"a\":1}", ""}) {
        answer = QString::fromLatin1(bad);
        EXPECT_TRUE(editor.GetFolds().isEmpty()) << bad;
    }
    answer = QStringLiteral("{\"css\":\".ace_x{color:red}\",\"html\":\"<div class='ace_x'>a</div>\"}");
    EXPECT_EQ(editor.toHTML(false), "<div class='ace_x'>a</div>");
    // With styles requested, the CSS is put in a style element followed by a newline before the
    // HTML.
    EXPECT_EQ(editor.toHTML(true), "<style>.ace_x{color:red}</style>\n<div class='ace_x'>a</div>");
    answer = QStringLiteral("{broken");
    // An answer that does not parse yields an empty string, even with styles requested.
    EXPECT_EQ(editor.toHTML(true), "");
}

// The getters read the page with the control's own wait: an editor told to wait longer (as a test
// on a loaded machine tells it) takes the page's text when it comes after the usual two seconds.
TEST(SyntaxEditorInterfaceTest, ReadsOfThePageWaitAsLongAsTheEditorIsTold)
{
    FakeSyntaxEditor editor;
    editor.setText(QStringLiteral("stored"));
    editor.makeReady();
    // With no evaluator, reads wait until answerEvaluation is called.
    editor.fake.evaluator = nullptr; // the page answers when the test says so
    editor.evaluationTimeoutMs = 60000;
    const int late = VelvaneWebUIControl::kEvaluationTimeoutMs + 500;
    // The answer comes 500 ms after the default evaluation timeout. Text still returns the page's
    // "typed" rather than "stored" because the editor's own wait is 60000 ms.
    QTimer::singleShot(late, &editor, [&editor] { editor.fake.answerEvaluation(QStringLiteral("typed")); });
    EXPECT_EQ(editor.Text(), "typed");
}

TEST(SyntaxEditorInterfaceTest, PrintPagesAreEncodedAndNeverCollide)
{
    auto desktop = std::make_shared<FakeDesktopServices>();
    ServicesOverride services(nullptr, nullptr, desktop);
    FakeSyntaxEditor editor;
    editor.setMode(Modes::Zazo);
    editor.setText(QStringLiteral("a < b & \"c\"\r\nDim é"));
    // The title holds a script tag and an é, to show that both are escaped in the page.
    const QString first = editor.PrintDocument(QStringLiteral("<script>alert(1)</script> é"), Themes::Cobalt, true, true);
    const QString second = editor.PrintDocument(QStringLiteral("Two"), Themes::Xcode, false, true);
    ASSERT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().endsWith("_print.html"));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(second).absolutePath());
    // Each print asks the desktop services to open the page file it wrote.
    ASSERT_EQ(desktop->requests.size(), 2);
    EXPECT_EQ(desktop->requests[0].target, first);

    const QString page = QString::fromUtf8(readTextFile(first));
    // Title and body are HTML-escaped: é becomes &eacute;, and the CR LF in the text becomes a
    // single \n.
    EXPECT_TRUE(page.startsWith("<html><head><title>&lt;script&gt;alert(1)&lt;/script&gt; &eacute;</title>\n"));
    EXPECT_TRUE(page.contains("#editor{min-height:100%;height:auto;width:1123px;}"));
    EXPECT_TRUE(page.contains("<div id='editor'>a &lt; b &amp; &quot;c&quot;\nDim &eacute;\n</div>"));
    EXPECT_TRUE(page.contains("window.editor.setTheme('ace/theme/cobalt');"));
    EXPECT_TRUE(page.contains("window.editor.getSession().setMode('ace/mode/zazo');"));
    // Exactly three closing script tags, so the escaped title adds none.
    EXPECT_EQ(page.toLower().count("</script"), 3) << "the library, the set-up, the print call and nothing else";
    EXPECT_TRUE(page.endsWith("</body></html>"));
    EXPECT_TRUE(QString::fromUtf8(readTextFile(second)).contains("width:px;}"));
}

TEST(SyntaxEditorInterfaceTest, PrintFolderGoesWithItsPages)
{
    auto desktop = std::make_shared<FakeDesktopServices>();
    ServicesOverride services(nullptr, nullptr, desktop);
    FakeSyntaxEditor editor;
    editor.setText(QStringLiteral("Print(\"x\")"));
    const QString first = editor.PrintDocument(QStringLiteral("One"), Themes::Cobalt, true, false);
    const QString second = editor.PrintDocument(QStringLiteral("Two"), Themes::Cobalt, true, false);
    const QString folder = QFileInfo(first).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(first));
    ASSERT_TRUE(QFileInfo::exists(second));
    // The print folder grants no read to group or others and no write to others.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther), 0);

    // Removing the print folder deletes it along with every page in it.
    PrintPageFolder::remove();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Printing goes on in a new folder.
    const QString third = editor.PrintDocument(QStringLiteral("Three"), Themes::Cobalt, true, false);
    EXPECT_TRUE(QFileInfo::exists(third));
    EXPECT_NE(QFileInfo(third).absolutePath(), folder);
}

// Run by the test below in a process of its own: prints one page, names it in the file that
// QS_PRINT_REPORT gives and ends the way every run ends.
TEST(SyntaxEditorPrintRun, DISABLED_PrintsOnePageAndEnds)
{
    const QString report = qEnvironmentVariable("QS_PRINT_REPORT");
    // Without the report path this test only skips, even when disabled tests are run.
    if (report.isEmpty())
        GTEST_SKIP() << "started by PrintFolderIsGoneWhenTheRunEnds only";
    auto desktop = std::make_shared<FakeDesktopServices>();
    ServicesOverride services(nullptr, nullptr, desktop);
    FakeSyntaxEditor editor;
    editor.setText(QStringLiteral("secret"));
    const QString page = editor.PrintDocument(QStringLiteral("Page"), Themes::Cobalt, true, false);
    ASSERT_TRUE(QFileInfo::exists(page));
    // Writes the page's path, so the parent process can check the page after this run has ended.
    writeTextFile(report, page.toUtf8());
}

TEST(SyntaxEditorInterfaceTest, PrintFolderIsGoneWhenTheRunEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("page.txt"));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QS_PRINT_REPORT"), report);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Reruns this same test binary on the one disabled test, with disabled tests allowed. The
    // child's error output is passed through.
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=SyntaxEditorPrintRun.DISABLED_PrintsOnePageAndEnds"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
    // Allows the child 30000 ms to finish.
    ASSERT_TRUE(waitForEnd(run, 30000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    const QString page = QString::fromUtf8(readTextFile(report));
    ASSERT_TRUE(page.endsWith(QStringLiteral("_print.html"))) << page.toStdString();
    // After a normal exit with code 0, the page named in the report and its folder are both gone.
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(page).absolutePath()));
}

} // namespace
