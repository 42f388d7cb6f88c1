// The syntax editor's programming interface on the real web engine (offscreen): selection indices
// over non-ASCII text, undo and redo through the Edit menu, find and replace, folds, the HTML
// export, the system clipboard and go to line answered through the page-host seam.

#include "SyntaxEditorEngineSupport.h"

#include "TestSupport.h"
#include "app/MainMenuBar.h"
#include "web/WebPageHost.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Modes = VelvaneSyntaxEditor::Modes;

class PromptingEditor : public EngineEditor {
public:
    PromptingEditor()
    {
        host().setPromptHandler([this](const QString& message, const QString&) -> std::optional<QString> {
            prompts << message;
            return answer;
        });
    }
    QStringList prompts;
    std::optional<QString> answer;
};

TEST(SyntaxEditorInterfaceEngineTest, SelectionIndicesCountAsThePageCounts)
{
    EngineEditor editor;
    // "é" is one unit, the astral "😀" two, each line feed one.
    editor.setText(QStringLiteral("xé😀y\nline two\n\nzé"));
    editor.setSelStart(2);
    editor.setSelLength(3);
    ASSERT_TRUE(editor.openAndWaitReady());
    EXPECT_EQ(editor.SelText(), QStringLiteral("😀y"));
    EXPECT_EQ(editor.SelStart(), 2);
    EXPECT_EQ(editor.SelLength(), 3);

    struct Case {
        qint64 start;
        qint64 length;
        QString text;
        int line;
        int column;
    };
    for (const Case& c : {Case{4, 6, QStringLiteral("y\nline"), 0, 4}, Case{14, 3, QStringLiteral("\n\nz"), 1, 8},
                          Case{16, 2, QStringLiteral("zé"), 3, 0}, Case{0, 0, QString(), 0, 0}}) {
        editor.setSelStart(c.start);
        editor.setSelLength(c.length);
        EXPECT_EQ(editor.SelText(), c.text) << c.start;
        EXPECT_EQ(editor.SelStart(), c.start);
        EXPECT_EQ(editor.SelLength(), c.length);
        EXPECT_EQ(editor.CurrentLine(), c.line);
        EXPECT_EQ(editor.CurrentColumn(), c.column);
    }
    // The page's selection report catches up with the host's cache.
    QSignalSpy selections(&editor, &VelvaneSyntaxEditor::SelChange);
    editor.setSelStart(8);
    editor.setSelLength(4);
    // The selected text "ne t" differs from every earlier one: its report raises SelChange.
    ASSERT_TRUE(waitUntil([&] {
        return editor.reportedLine() == 1 && editor.reportedColumn() == 2 && selections.count() > 0;
    }, kEngineTimeoutMs));

    editor.InsertLines({QStringLiteral("inserted 'one'"), QStringLiteral("two")});
    EXPECT_EQ(editor.Text(), QStringLiteral("xé😀y\ninserted 'one'\ntwo\nline two\n\nzé"));
}

TEST(SyntaxEditorInterfaceEngineTest, EditMenuUndoRedoClipboardAndGotoLine)
{
    PromptingEditor editor;
    editor.setText(QStringLiteral("alpha beta\ngamma\ndelta\nepsilon"));
    ASSERT_TRUE(editor.openAndWaitReady());
    ASSERT_TRUE(editor.focusPage());
    MainMenuBar& bar = MainMenuBar::instance();
    EXPECT_FALSE(editor.CanUndo());

    QSignalSpy reports(&editor, &VelvaneSyntaxEditor::Change);
    editor.NavigateTo(0, 5);
    editor.InsertText(QStringLiteral(" and"));
    ASSERT_TRUE(waitUntil([&] { return editor.CanUndo(); }, kEngineTimeoutMs));
    EXPECT_TRUE(editor.IsDirty());
    EXPECT_FALSE(editor.CanRedo());
    // The page reports an edit a second after it; a loaded machine may have taken that long to get
    // here.
    EXPECT_EQ(editor.GetLine(0), reports.isEmpty() ? "alpha beta" : "alpha and beta")
        << "the stored lines wait for the page's report";

    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditUndo")));
    ASSERT_TRUE(waitUntil([&] { return editor.CanRedo(); }, kEngineTimeoutMs));
    EXPECT_EQ(editor.Text(), "alpha beta\ngamma\ndelta\nepsilon");
    EXPECT_FALSE(editor.CanUndo());
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditRedo")));
    ASSERT_TRUE(waitUntil([&] { return !editor.CanRedo(); }, kEngineTimeoutMs));
    EXPECT_TRUE(editor.CanUndo());
    EXPECT_EQ(editor.Text(), "alpha and beta\ngamma\ndelta\nepsilon");

    // Copy, cut and paste go through the system clipboard.
    editor.setSelStart(0);
    editor.setSelLength(5);
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
    EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
    editor.setSelStart(10);
    editor.setSelLength(5);
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCut")));
    EXPECT_EQ(QApplication::clipboard()->text(), "beta\n");
    EXPECT_EQ(editor.Text(), "alpha and gamma\ndelta\nepsilon");
    QApplication::clipboard()->setText(QStringLiteral("it's \"new\"\n"));
    editor.NavigateTo(2, 0);
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditPaste")));
    EXPECT_EQ(editor.Text(), "alpha and gamma\ndelta\nit's \"new\"\nepsilon");

    // Go to line: the page's prompt is answered through the page host.
    editor.answer = QStringLiteral("3rd");
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditGotoLine")));
    ASSERT_TRUE(waitUntil([&] { return editor.CurrentLine() == 2; }, kEngineTimeoutMs));
    EXPECT_EQ(editor.prompts, QStringList({"Enter line number: "}));
    editor.answer.reset();
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditGotoLine")));
    ASSERT_TRUE(waitUntil([&] { return editor.prompts.size() == 2; }, kEngineTimeoutMs));
    EXPECT_EQ(editor.CurrentLine(), 2) << "a cancelled prompt moves nothing";

    editor.ClearHistory();
    EXPECT_FALSE(editor.CanUndo());

    // Tab in the php mode: the host inserts the soft tab, once; in other modes the page has the key.
    editor.setMode(Modes::Php);
    editor.NavigateTo(1, 0);
    ASSERT_TRUE(editor.focusPage());
    QTest::keyClick(editor.keyTarget(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return editor.Text().contains("    delta"); }, kEngineTimeoutMs));
    // Give a second insertion (the page's own Tab handling) time to show up.
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(editor.Text().contains("\n    delta\n")) << editor.Text().toStdString();
}

TEST(SyntaxEditorInterfaceEngineTest, FindReplaceFoldsAndHtml)
{
    EngineEditor editor;
    editor.setText(QStringLiteral("Sub One()\n  Dim a.b As Integer\nEnd Sub\nSub Two()\n  a.b = 1\nEnd Sub\n"));
    editor.setMode(Modes::Zazo);
    ASSERT_TRUE(editor.openAndWaitReady());

    // Found literally: the dot is no pattern.
    editor.Find(QStringLiteral("a.b"), false, true, true, false);
    EXPECT_EQ(editor.SelText(), "a.b");
    EXPECT_EQ(editor.CurrentLine(), 1);
    editor.ReplaceAll(QStringLiteral("x'y"));
    EXPECT_EQ(editor.Text(), "Sub One()\n  Dim x'y As Integer\nEnd Sub\nSub Two()\n  x'y = 1\nEnd Sub\n");

    QSignalSpy added(&editor, &VelvaneSyntaxEditor::FoldAdded);
    editor.FoldAll();
    using Fold = VelvaneSyntaxEditor::FoldRecord;
    EXPECT_EQ(editor.GetFolds(), QList<Fold>({Fold{0, 3}, Fold{3, 6}}));
    EXPECT_TRUE(editor.IsRowFolded(1));
    EXPECT_FALSE(editor.IsRowFolded(6));
    ASSERT_TRUE(waitUntil([&] { return added.count() == 2; }, kEngineTimeoutMs));
    EXPECT_EQ(added.at(0).at(0).toInt(), 0);
    EXPECT_EQ(added.at(0).at(1).toInt(), 2);
    editor.UnfoldAll();
    EXPECT_TRUE(editor.GetFolds().isEmpty());

    const QString html = editor.toHTML(true);
    EXPECT_TRUE(html.startsWith("<style>")) << html.left(200).toStdString();
    EXPECT_TRUE(html.contains("</style>\n<div"));
    EXPECT_TRUE(html.contains("ace_keyword")) << "keywords are marked";
    EXPECT_TRUE(html.contains("ace_storage"));
    const QString markup = editor.toHTML(false);
    EXPECT_TRUE(markup.startsWith("<div"));
    EXPECT_TRUE(html.endsWith(markup));

    // The find box takes the focus as it opens, and the editor learns of it at once (copy and cut
    // then work on the box's field).
    ASSERT_TRUE(editor.focusPage());
    editor.ShowFind();
    EXPECT_TRUE(waitUntil([&] { return editor.isFocusOnSearch(); }, kEngineTimeoutMs));
    EXPECT_EQ(editor.EvaluateJavaScript(QStringLiteral("document.activeElement.className")).toString(),
              "ace_search_field");
    EXPECT_TRUE(editor.isFocusOnSearch());
}

// The find box that the page's own Ctrl+F opens (the program's menus have no Find) is reported too:
// Edit > Copy and Cut then work on its field and leave the code alone; back in the code, on the code.
TEST(SyntaxEditorInterfaceEngineTest, TheFindBoxOfThePagesOwnKeysHoldsCopyAndCut)
{
    EngineEditor editor;
    editor.setText(QStringLiteral("Sub One()\nEnd Sub\n"));
    ASSERT_TRUE(editor.openAndWaitReady());
    ASSERT_TRUE(editor.focusPage());
    editor.setSelStart(4);
    editor.setSelLength(3);
    ASSERT_EQ(editor.SelText(), "One"); // the page has the selection before the key comes
    QTest::keyClick(editor.keyTarget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return editor.isFocusOnSearch(); }, kEngineTimeoutMs));
    EXPECT_EQ(editor.EvaluateJavaScript(QStringLiteral("document.activeElement.className")).toString(),
              "ace_search_field");
    EXPECT_EQ(editor.EvaluateJavaScript(QStringLiteral("document.activeElement.value")).toString(), "One");

    // Part of the field's text, so that it differs from the code's selection ("One").
    editor.EvaluateJavaScript(QStringLiteral("document.activeElement.setSelectionRange(0, 2); true"));
    MainMenuBar& bar = MainMenuBar::instance();
    QApplication::clipboard()->clear();
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
    EXPECT_TRUE(waitUntil([] { return QApplication::clipboard()->text() == "On"; }, kEngineTimeoutMs))
        << QApplication::clipboard()->text().toStdString();
    // Another part: the page's report of it differs from the last one, which a repeat would not.
    editor.EvaluateJavaScript(QStringLiteral("document.activeElement.setSelectionRange(1, 3); true"));
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCut")));
    EXPECT_TRUE(waitUntil([] { return QApplication::clipboard()->text() == "ne"; }, kEngineTimeoutMs))
        << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(editor.EvaluateJavaScript(QStringLiteral("document.activeElement.value")).toString(), "O");
    EXPECT_EQ(editor.Text(), "Sub One()\nEnd Sub\n");

    // Back in the code: the editor learns that too.
    ASSERT_TRUE(editor.focusPage());
    ASSERT_TRUE(waitUntil([&] { return !editor.isFocusOnSearch(); }, kEngineTimeoutMs));
    editor.setSelStart(4);
    editor.setSelLength(3);
    ASSERT_TRUE(bar.dispatch(QStringLiteral("EditCopy")));
    EXPECT_EQ(QApplication::clipboard()->text(), "One");
}

} // namespace
