// The syntax editor on the page-host double: defaults and ids, what reaches the page before and
// after readiness, the re-apply at readiness, Tab handling, the page's head and body, and the page
// events table.

#include "SyntaxEditorTestSupport.h"

#include "TestSupport.h"
#include "app/MainMenuBar.h"
#include "editors/SyntaxEditorPage.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "web/WebPageText.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using Modes = VelvaneSyntaxEditor::Modes;
using Themes = VelvaneSyntaxEditor::Themes;

// Returns the exact form the editor sends to the page, so the tests compare whole wrapped strings
// and any change in the wrapping shows up in every comparison.
QString wrapped(const QString& script)
{
    return WebPageText::wrapScript(script);
}

// Selection script with start and end both at document index 0. The default SelStart and SelLength
// are 0, and the re-apply sends this script twice in a row.
const QString kSelection00 = QStringLiteral(
    "var rangeStart = window.editor.getSession().getDocument().indexToPosition(0);"
    "var rangeEnd = window.editor.getSession().getDocument().indexToPosition(0);"
    "window.editor.getSelection().setSelectionRange({start: {row: rangeStart.row,column: rangeStart.column},"
    "end: {row: rangeEnd.row,column: rangeEnd.column}});");

// Each test gets a services override carrying a fake clock, so the time the editor reads is set
// only by the test.
class SyntaxEditorModelTest : public testing::Test {
protected:
    // The first service is passed as null; only the clock is replaced.
    SyntaxEditorModelTest() : services(nullptr, clock) {}

    // One packet, a second after the previous one (the base drops quick repeats).
    void packet(FakeSyntaxEditor& editor, const QString& name, const QString& content)
    {
        // Moving the clock one full second before each packet puts every packet past the base's
        // repeat filter. A test that sends the same packet twice then sees the editor's own
        // handling of the repeat, not the filter's.
        clock->advanceMicroseconds(1'000'000);
        editor.packet(name, content);
    }

    // Declared before services because members are built in declaration order and the services
    // constructor reads this pointer; with the order swapped it would get an empty pointer.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServicesOverride services;
};

// A new editor holds every stored default and has sent nothing to the page, since nothing is sent
// before readiness.
TEST_F(SyntaxEditorModelTest, NewEditorHoldsTheDefaults)
{
    FakeSyntaxEditor editor;
    EXPECT_EQ(editor.TabSize(), 4);
    EXPECT_EQ(editor.FontSize(), 12);
    EXPECT_EQ(editor.FontFamily(), "Monospace");
    EXPECT_EQ(editor.PrintMarginColumn(), 80);
    EXPECT_EQ(editor.Mode(), Modes::Abap);
    EXPECT_EQ(editor.ModeToString(), "abap");
    EXPECT_EQ(editor.Theme(), Themes::Ambiance);
    // Eight options are on by default and four are off; a failing check in these loops does not
    // name the option.
    for (bool value : {editor.Autocomplete(), editor.AutoMatching(), editor.DisplayIndentGuides(), editor.Enabled(),
                       editor.FileDropAllowed(), editor.ShowFoldWidgets(), editor.ShowGutter(), editor.UseSoftTabs()})
        EXPECT_TRUE(value);
    for (bool value : {editor.FadeFoldWidgets(), editor.ShowInvisibles(), editor.ShowPrintMargin(), editor.WordWrap()})
        EXPECT_FALSE(value);
    EXPECT_TRUE(editor.FileDropCaption().isEmpty());
    EXPECT_TRUE(editor.FileDropCaptionWorking().isEmpty());
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_FALSE(editor.CanRedo());
    EXPECT_FALSE(editor.IsDirty());
    EXPECT_EQ(editor.SelStart(), 0);
    EXPECT_EQ(editor.SelLength(), 0);
    EXPECT_EQ(editor.CurrentLine(), 0);
    EXPECT_EQ(editor.CurrentColumn(), 0);
    EXPECT_TRUE(editor.fake.scripts.isEmpty());
}

// Enumerator values map to ace ids. Values just past the table (143 for modes, 34 for themes) and
// negative ones map to an empty id, so yaml at 142 and xcode at 33 are the last entries; zazo sits
// at 140, between xml and xquery.
TEST_F(SyntaxEditorModelTest, ModeAndThemeIds)
{
    struct ModeCase {
        int value;
        const char* id;
    };
    for (const ModeCase& c : {ModeCase{0, "abap"}, ModeCase{11, "c_cpp"}, ModeCase{12, "c9search"}, ModeCase{49, "html"},
                              ModeCase{93, "php"}, ModeCase{127, "text"}, ModeCase{139, "xml"}, ModeCase{140, "zazo"},
                              ModeCase{141, "xquery"}, ModeCase{142, "yaml"}, ModeCase{143, ""}, ModeCase{-1, ""},
                              ModeCase{500, ""}})
        EXPECT_EQ(SyntaxEditorIds::modeId(static_cast<Modes>(c.value)), c.id) << c.value;
    struct ThemeCase {
        int value;
        const char* id;
    };
    for (const ThemeCase& c : {ThemeCase{0, "ambiance"}, ThemeCase{5, "cobalt"}, ThemeCase{33, "xcode"},
                               ThemeCase{34, ""}, ThemeCase{-3, ""}})
        EXPECT_EQ(VelvaneSyntaxEditor::ThemeToString(static_cast<Themes>(c.value)), c.id) << c.value;
    // Annotation types 0 to 2 give info, warning and error; 3 is past the end and gives an empty
    // string.
    for (int t : {0, 1, 2, 3})
        EXPECT_EQ(VelvaneSyntaxEditor::AnnotationTypeToString(static_cast<VelvaneSyntaxEditor::AnnotationTypes>(t)),
                  QStringList({"info", "warning", "error", ""}).at(t));
}

// The mended reading: an editor whose page never becomes ready still gives back what it was
// given, so its window can save it.
TEST_F(SyntaxEditorModelTest, TextBeforeReadinessIsTheStoredTextAndThePageIsBuiltWithoutIt)
{
    // The text here holds markup and quotes so that the page file can be searched for it.
    FakeSyntaxEditor editor;
    editor.setText(QStringLiteral("Dim a As Integer\r\n<b>x</b> 'q'"));
    EXPECT_EQ(editor.Text(), "Dim a As Integer\r\n<b>x</b> 'q'");
    // setText before readiness only stores the text; the page gets it later, through the re-apply.
    EXPECT_TRUE(editor.fake.scripts.isEmpty()) << "text is not sent before readiness";

    // Open writes the page file, and the test reads it back from disk. The markup from the text
    // must be absent and the editor div must be empty, so the text never reaches the page as HTML.
    editor.Open();
    const QString page = QString::fromUtf8(readTextFile(editor.pageFilePath()));
    EXPECT_FALSE(page.contains("<b>x</b>"));
    EXPECT_TRUE(page.contains("<div id='editor' style='z-index:1;position:absolute;left:0;top:0;width:100%;height:100%;'></div>"));
    // The page build turns the stored line ends into this platform's.
    EXPECT_EQ(editor.Text(), "Dim a As Integer\n<b>x</b> 'q'");
    // Lines splits the stored text at its line ends; GetLine answers an empty string for an index
    // past the last line (2 here) and for a negative one.
    EXPECT_EQ(editor.Lines(), QStringList({"Dim a As Integer", "<b>x</b> 'q'"}));
    EXPECT_EQ(editor.GetLine(1), "<b>x</b> 'q'");
    EXPECT_EQ(editor.GetLine(2), "");
    EXPECT_EQ(editor.GetLine(-1), "");
}

// Readiness sends 11 scripts in a fixed order: the load's ready check, the set-up script, 8
// re-apply scripts taken here with mid(2, 8), then the loader's hiding. The count and the slice
// depend on each other: a new re-applied setting moves the last script and needs both numbers
// changed.
TEST_F(SyntaxEditorModelTest, ControlReadyReappliesTheStoredSettingsInOrder)
{
    FakeSyntaxEditor editor;
    editor.makeReady();
    QStringList scripts = editor.takeScripts();
    // The load's ready check, the page's set-up script, the re-apply, the loader's hiding.
    ASSERT_EQ(scripts.size(), 11);
    EXPECT_TRUE(scripts[1].contains("window.editor = ace.edit('editor');"));
    const QStringList reapply = scripts.mid(2, 8);
    // With the defaults the re-apply sends empty text inside the settingValue guard, then
    // read-only false (Enabled is true), mode abap, the selection twice, tab size 4, theme
    // ambiance and word wrap false.
    EXPECT_EQ(reapply, QStringList({
                           wrapped("window.settingValue = true;window.editor.getSession().setValue('');window.settingValue = false;"),
                           wrapped("window.editor.setReadOnly(false);"),
                           wrapped("window.editor.getSession().setMode('ace/mode/abap');"),
                           wrapped(kSelection00),
                           wrapped(kSelection00),
                           wrapped("window.editor.getSession().setTabSize(4);"),
                           wrapped("window.editor.setTheme('ace/theme/ambiance');"),
                           wrapped("window.editor.getSession().setUseWrapMode(false);"),
                       }));
    // The owner hears ControlReady once the page is ready.
    EXPECT_TRUE(editor.events.contains("ControlReady"));
}

// A setter called before readiness either goes into a queue (mode, theme, gutter, caption) or is
// only stored (text, enabled, word wrap). Both kinds reach the page: stored fields through the
// set-up script and the re-apply, queued ones as a single script sent just after set-up. That
// queue script is the one more than the 11 of the default run.
TEST_F(SyntaxEditorModelTest, SettingsBeforeReadinessAreQueuedOrOnlyStored)
{
    FakeSyntaxEditor editor;
    editor.setText(QStringLiteral("line1\nit's"));
    editor.setEnabled(false);
    editor.setWordWrap(true);
    editor.setMode(Modes::Zazo);
    editor.setTheme(Themes::Cobalt);
    editor.setShowGutter(false);
    editor.setFileDropCaption(QStringLiteral("Drop 'here'\nnow"));
    EXPECT_TRUE(editor.fake.scripts.isEmpty());
    editor.makeReady();
    const QStringList scripts = editor.takeScripts();
    ASSERT_EQ(scripts.size(), 12);
    // The set-up script reads the stored fields.
    EXPECT_TRUE(scripts[1].contains("window.editor.setReadOnly(true);"));
    EXPECT_TRUE(scripts[1].contains("setUseWrapMode(true)"));
    EXPECT_TRUE(scripts[1].contains("setMode('ace/mode/zazo')"));
    EXPECT_TRUE(scripts[1].contains("setTheme('ace/theme/cobalt')"));
    // Then the queue, in the order of the calls, as one wrapped script.
    EXPECT_EQ(scripts[2], wrapped("window.editor.getSession().setMode('ace/mode/zazo');"
                                  "window.editor.setTheme('ace/theme/cobalt');"
                                  "window.editor.renderer.setShowGutter(false);"
                                  "window.fdCaption = 'Drop \\'here\\'\\r\\nnow';"));
    // Then the re-apply; the text goes exactly as stored.
    EXPECT_EQ(scripts[3], wrapped("window.settingValue = true;window.editor.getSession().setValue('line1\\nit\\'s');"
                                  "window.settingValue = false;"));
    EXPECT_EQ(scripts[4], wrapped("window.editor.setReadOnly(true);"));
    EXPECT_EQ(scripts[10], wrapped("window.editor.getSession().setUseWrapMode(true);"));
}

// After readiness every setter sends exactly one wrapped script at once. setTabSize(4) equals the
// default and is still sent, and a print margin of -2 is passed on as it is.
TEST_F(SyntaxEditorModelTest, OptionScriptsAfterReadiness)
{
    FakeSyntaxEditor editor;
    editor.makeReady();
    editor.takeScripts();
    struct Case {
        std::function<void()> set;
        const char* script;
    };
    const std::vector<Case> cases = {
        {[&] { editor.setAutocomplete(false); }, "window.editor.setOptions({enableBasicAutocompletion:false,enableLiveAutocompletion:false});"},
        {[&] { editor.setAutoMatching(true); }, "window.editor.setOptions({behavioursEnabled:true});"},
        {[&] { editor.setDisplayIndentGuides(false); }, "window.editor.setDisplayIndentGuides(false);"},
        {[&] { editor.setEnabled(false); }, "window.editor.setReadOnly(true);"},
        {[&] { editor.setFadeFoldWidgets(true); }, "window.editor.setFadeFoldWidgets(true);"},
        {[&] { editor.setFileDropAllowed(false); }, "window.allowFileDrop = false;"},
        {[&] { editor.setFileDropCaptionWorking("a\"b"); }, "window.fdWorking = 'a\\\"b';"},
        {[&] { editor.setFontFamily("Me\"nlo"); }, "editor.setOptions({\"fontFamily\":\"Me\\\"nlo\"});"},
        {[&] { editor.setFontSize(14); }, "editor.setFontSize(14);"},
        {[&] { editor.setPrintMarginColumn(-2); }, "editor.setPrintMarginColumn(-2);"},
        {[&] { editor.setShowFoldWidgets(false); }, "editor.setShowFoldWidgets(false);"},
        {[&] { editor.setShowInvisibles(true); }, "editor.setShowInvisibles(true);"},
        {[&] { editor.setShowPrintMargin(true); }, "editor.setShowPrintMargin(true);"},
        {[&] { editor.setTabSize(4); }, "window.editor.getSession().setTabSize(4);"},
        {[&] { editor.setUseSoftTabs(false); }, "window.editor.getSession().setUseSoftTabs(false);"},
        {[&] { editor.setWordWrap(true); }, "window.editor.getSession().setUseWrapMode(true);"},
        {[&] { editor.setMode(Modes::Text); }, "window.editor.getSession().setMode('ace/mode/text');"},
        {[&] { editor.setTheme(Themes::Xcode); }, "window.editor.setTheme('ace/theme/xcode');"},
    };
    // takeScripts also clears the list, so each case sees only the script its own setter sent.
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(editor.takeScripts(), QStringList({wrapped(c.script)}));
    }
    // The setters also update the stored values that the getters read.
    EXPECT_EQ(editor.FontFamily(), "Me\"nlo");
    EXPECT_FALSE(editor.Enabled());
}

// Fields set before Open show up in the set-up script. Font size is written as points, and the
// family's quotes are escaped in the options object.
TEST_F(SyntaxEditorModelTest, SetupScriptCarriesTheFieldsAndTheCustomScripts)
{
    FakeSyntaxEditor editor;
    editor.setFontSize(14);
    editor.setFontFamily(QStringLiteral("Fira \"Code\""));
    editor.AddMode(QStringLiteral("mine"), QStringLiteral("window.myMode = 1;"));
    editor.AddTheme(QStringLiteral("dark"), QStringLiteral("window.myTheme = 1;"));
    // A mode name already added is ignored: the second script for "mine" is dropped, and the
    // custom scripts come last, in the order they were added.
    editor.AddMode(QStringLiteral("mine"), QStringLiteral("window.other = 1;"));
    const QString script = editor.SetupJavascriptFramework();
    EXPECT_TRUE(script.startsWith("window.editor = ace.edit('editor');window.editor.$blockScrolling = Infinity;"));
    EXPECT_TRUE(script.contains(
        "window.editor.setOptions({\"enableBasicAutocompletion\":true,\"enableLiveAutocompletion\":true,"
        "\"behavioursEnabled\":true,\"fontFamily\":\"Fira \\\"Code\\\"\",\"fontSize\":\"14pt\"});"));
    EXPECT_TRUE(script.contains("window.allowFileDrop = true;")) << "drops follow FileDropAllowed from the start";
    EXPECT_TRUE(script.endsWith("window.myMode = 1;window.myTheme = 1;"));
    EXPECT_FALSE(script.contains("window.other"));
}

// In Php and Html modes the host consumes Tab and inserts the text itself: tabSize spaces with
// soft tabs (4 gives four spaces), a literal tab without them, and an empty insert when soft tabs
// meet a tab size of 0. In other modes the key is not consumed and nothing is sent.
TEST_F(SyntaxEditorModelTest, TabInPhpAndHtmlModesIsInsertedByTheHost)
{
    struct Case {
        Modes mode;
        bool softTabs;
        qint64 tabSize;
        bool consumed;
        const char* script; // null: nothing sent
    };
    for (const Case& c : {Case{Modes::Php, true, 4, true, "window.editor.insert('    ');"},
                          Case{Modes::Html, false, 4, true, "window.editor.insert('\t');"},
                          Case{Modes::Html, true, 0, true, "window.editor.insert('');"},
                          Case{Modes::Zazo, true, 4, false, nullptr},
                          Case{Modes::Text, true, 4, false, nullptr}}) {
        // A fresh editor for each case; the settings come before readiness, so they reach the page
        // through set-up and the re-apply.
        FakeSyntaxEditor editor;
        editor.setMode(c.mode);
        editor.setUseSoftTabs(c.softTabs);
        editor.setTabSize(c.tabSize);
        editor.makeReady();
        editor.takeScripts();
        EXPECT_EQ(editor.Event_KeyDown(QStringLiteral("\t")), c.consumed) << static_cast<int>(c.mode);
        // A key other than Tab is never consumed, whatever the mode.
        EXPECT_FALSE(editor.Event_KeyDown(QStringLiteral("a")));
        EXPECT_EQ(editor.takeScripts(), c.script ? QStringList({wrapped(c.script)}) : QStringList());
    }
    // Before readiness the key is consumed and nothing is inserted.
    FakeSyntaxEditor early;
    early.setMode(Modes::Html);
    early.takeScripts();
    EXPECT_TRUE(early.Event_KeyDown(QStringLiteral("\t")));
    EXPECT_TRUE(early.fake.scripts.isEmpty());
}

// The head is one style block followed by one script element. The offset 9 is the 8 characters of
// "</style>" plus one line break. A single case-folded count of "</script" means nothing inlined
// in the element closes it early.
TEST_F(SyntaxEditorModelTest, PageHeadHoldsTheStylesAndOneScriptElement)
{
    const QString& header = SyntaxEditorPage::header();
    ASSERT_TRUE(header.startsWith("<style>.ace_gutter-cell.ace_breakpoint {background: rgba(255, 0, 0, 0.35);}"));
    EXPECT_EQ(header.count("<style>"), 1);
    EXPECT_EQ(header.indexOf("<script>"), header.indexOf("</style>") + 9) << "the script element follows on the next line";
    EXPECT_EQ(header.toLower().count("</script"), 1);
    EXPECT_TRUE(header.endsWith("\n</script>"));
    // jQuery first, then ACE's core, our mode between xml and xquery.
    const QByteArray& library = SyntaxEditorPage::library();
    EXPECT_TRUE(library.startsWith("/*! jQuery v2.1.1"));
    const qsizetype core = library.indexOf("define.packaged");
    const qsizetype xml = library.indexOf("define(\"ace/mode/xml\"");
    const qsizetype zazo = library.indexOf("ace.define(\"ace/mode/zazo\"");
    const qsizetype xquery = library.indexOf("define(\"ace/mode/xquery\"");
    EXPECT_GT(core, 0);
    EXPECT_LT(core, xml);
    EXPECT_LT(xml, zazo);
    EXPECT_LT(zazo, xquery);
}

// The drop caption goes into the body with <, > and ' turned into entities, so the caption's
// markup shows up as text and never as an element.
TEST_F(SyntaxEditorModelTest, BodyEscapesTheCaptionAsMarkup)
{
    FakeSyntaxEditor editor;
    editor.setFileDropCaption(QStringLiteral("<img src=x onerror='alert(1)'>"));
    const QString body = editor.SetupHTML();
    EXPECT_EQ(body, "<div id='dropzone'><div id='dropzone-caption'>&lt;img src=x onerror=&#39;alert(1)&#39;&gt;</div>"
                    "<div id='dropzone-overlay'></div></div><div id='editor' style='z-index:1;position:absolute;left:0;"
                    "top:0;width:100%;height:100%;'></div>");
}

// ---- The page events table ----

struct PacketCase {
    const char* name;
    // Event name as the page sends it; matching is case-insensitive, as the "Change" case shows.
    const char* packet;
    // The content as JSON text; most cases also give a malformed or short form of it.
    const char* content;
    // Owner events expected in order; an empty list means the packet was ignored or changed only
    // state.
    QStringList events;
    // Optional extra check on the editor after the packet; null skips it.
    std::function<void(FakeSyntaxEditor&)> check;
};

class PageEventTest : public SyntaxEditorModelTest, public testing::WithParamInterface<PacketCase> {};

TEST_P(PageEventTest, WellFormedAndMalformed)
{
    // Each case starts from a ready editor with its scripts and events cleared, so only the effect
    // of the one packet is compared.
    const PacketCase& c = GetParam();
    FakeSyntaxEditor editor;
    editor.makeReady();
    editor.takeScripts();
    editor.takeEvents();
    packet(editor, c.packet, c.content);
    EXPECT_EQ(editor.takeEvents(), c.events);
    if (c.check)
        c.check(editor);
}

// Shared check that a packet sent nothing to the page.
const auto noScripts = [](FakeSyntaxEditor& e) { EXPECT_TRUE(e.fake.scripts.isEmpty()); };

// Cases are named by their name field. Where a packet needs a list of a given length and element
// type, a short list, a non-list or a wrong type is ignored without an event; a report equal to
// the current state raises no event.
INSTANTIATE_TEST_SUITE_P(
    SyntaxEditor, PageEventTest,
    testing::Values(
        PacketCase{"change", "change", "[\"aMOpCg==\"]", {"Change"},
                   [](FakeSyntaxEditor& e) {
                       // A change packet carries the text encoded, replaces the stored text and
                       // raises Change without reporting dirtiness; the trailing empty line shows
                       // the text ends in a line end.
                       EXPECT_EQ(e.Lines(), QStringList({"hé", ""}));
                       EXPECT_FALSE(e.isDirtyReported());
                   }},
        PacketCase{"change_name_any_case_same_text", "Change", "[\"\"]", {}, noScripts},
        PacketCase{"change_not_array", "change", "\"aGk=\"", {}, nullptr},
        PacketCase{"change_empty_array", "change", "[]", {}, nullptr},
        PacketCase{"isDirty", "isDirty", "[true]", {}, [](FakeSyntaxEditor& e) { EXPECT_TRUE(e.isDirtyReported()); }},
        PacketCase{"isDirty_false", "isDirty", "[false]", {}, [](FakeSyntaxEditor& e) { EXPECT_FALSE(e.isDirtyReported()); }},
        PacketCase{"isDirty_two", "isDirty", "[true, true]", {}, [](FakeSyntaxEditor& e) { EXPECT_FALSE(e.isDirtyReported()); }},
        PacketCase{"changeFold_add", "changeFold",
                   "[\"add\", \"{\\\"start\\\":{\\\"row\\\":3,\\\"column\\\":5},\\\"end\\\":{\\\"row\\\":7,\\\"column\\\":0}}\"]",
                   {"FoldAdded 3 7"}, nullptr},
        PacketCase{"changeFold_remove", "changeFold",
                   "[\"remove\", \"{\\\"start\\\":{\\\"row\\\":3},\\\"end\\\":{\\\"row\\\":7}}\"]", {"FoldRemoved 3 7"}, nullptr},
        PacketCase{"changeFold_nulls", "changeFold", "[null, null]", {}, nullptr},
        PacketCase{"changeFold_bad_json", "changeFold", "[\"add\", \"{start\"]", {}, nullptr},
        PacketCase{"changeFold_no_row", "changeFold", "[\"add\", \"{\\\"start\\\":{},\\\"end\\\":{\\\"row\\\":1}}\"]", {}, nullptr},
        PacketCase{"changeFold_short", "changeFold", "[\"add\"]", {}, nullptr},
        PacketCase{"historystate", "historystate", "[true, false]", {},
                   [](FakeSyntaxEditor& e) {
                       // historystate takes two booleans, can-undo then can-redo; a one-element
                       // list reports neither.
                       EXPECT_TRUE(e.canUndoReported());
                       EXPECT_FALSE(e.canRedoReported());
                   }},
        PacketCase{"historystate_short", "historystate", "[true]", {},
                   [](FakeSyntaxEditor& e) { EXPECT_FALSE(e.canUndoReported()); }},
        PacketCase{"selectionstate", "selectionstate", "[4, 9]", {"SelChange"}, nullptr},
        PacketCase{"selectionstate_short", "selectionstate", "[4]", {}, nullptr},
        PacketCase{"selectionstate_unchanged", "selectionstate", "[0, 0]", {}, nullptr},
        PacketCase{"seltextchange", "seltextchange", "[\"aGk=\"]", {"SelChange"}, nullptr},
        PacketCase{"seltextchange_same_empty", "seltextchange", "[\"\"]", {}, nullptr},
        PacketCase{"seltextchange_not_array", "seltextchange", "{}", {}, nullptr},
        PacketCase{"addBreakpoint", "addBreakpoint", "[4]", {"BreakpointAdded 4"},
                   [](FakeSyntaxEditor& e) { EXPECT_EQ(e.Breakpoints(), QList<int>({4})); }},
        PacketCase{"addBreakpoint_malformed", "addBreakpoint", "[\"x\"]", {}, nullptr},
        PacketCase{"clearBreakpoint_absent", "clearBreakpoint", "[4]", {"BreakpointRemoved 4"}, nullptr},
        PacketCase{"clearBreakpoint_malformed", "clearBreakpoint", "[]", {}, nullptr},
        PacketCase{"changeBreakpoint", "changeBreakpoint", "[2]", {"BreakpointAdded 2"}, nullptr},
        PacketCase{"changeBreakpoint_malformed", "changeBreakpoint", "null", {}, nullptr},
        PacketCase{"cursorPos", "cursorPos", "[3, 8]", {},
                   [](FakeSyntaxEditor& e) {
                       // cursorPos gives line then column as they are; with one element nothing is
                       // stored and the line stays 0.
                       EXPECT_EQ(e.reportedLine(), 3);
                       EXPECT_EQ(e.reportedColumn(), 8);
                   }},
        PacketCase{"cursorPos_short", "cursorPos", "[3]", {}, [](FakeSyntaxEditor& e) { EXPECT_EQ(e.reportedLine(), 0); }},
        PacketCase{"focusShift", "focusShift", "[true]", {}, [](FakeSyntaxEditor& e) { EXPECT_TRUE(e.isFocusOnSearch()); }},
        PacketCase{"focusShift_malformed", "focusShift", "[]", {}, [](FakeSyntaxEditor& e) { EXPECT_FALSE(e.isFocusOnSearch()); }},
        PacketCase{"focus", "focus", "[]", {}, [](FakeSyntaxEditor& e) { EXPECT_TRUE(e.hasEditorFocus()); }},
        PacketCase{"blur", "blur", "{\"x\":1}", {}, noScripts},
        PacketCase{"toHTML", "toHTML", "[1]", {}, noScripts},
        PacketCase{"unknown", "somethingElse", "[1]", {}, noScripts},
        PacketCase{"tabPress_text_mode", "tabPress", "[]", {}, noScripts},
        PacketCase{"loadingfile", "loadingfile", "[]", {}, [](FakeSyntaxEditor& e) { EXPECT_TRUE(e.isLoadingFile()); }},
        PacketCase{"dragenter", "dragenter", "null", {},
                   [](FakeSyntaxEditor& e) {
                       // dragenter starts the drag timer at 100 ms; ASSERT_NE ends only this
                       // lambda, not the test.
                       ASSERT_NE(e.dragTimer(), nullptr);
                       EXPECT_TRUE(e.dragTimer()->isActive());
                       EXPECT_EQ(e.dragTimer()->interval(), 100);
                   }},
        PacketCase{"fileDrop", "fileDrop", "[\"a.txt\", \"one\\ntwo\"]", {"FileDropped a.txt one\ntwo"},
                   [](FakeSyntaxEditor& e) { EXPECT_EQ(e.fake.scripts, QStringList({wrapped("hideDropZone();")})); }},
        PacketCase{"fileDrop_short", "fileDrop", "[\"a.txt\"]", {}, noScripts},
        PacketCase{"fileDropRefused", "fileDropRefused", "[\"a.bin\", \"notText\"]", {"FileDropRefused a.bin NotText"},
                   [](FakeSyntaxEditor& e) { EXPECT_EQ(e.fake.scripts, QStringList({wrapped("hideDropZone();")})); }},
        PacketCase{"fileDropRefused_large", "fileDropRefused", "[\"a.txt\", \"tooLarge\"]", {"FileDropRefused a.txt TooLarge"},
                   nullptr},
        PacketCase{"fileDropRefused_other", "fileDropRefused", "[\"a.txt\", 7]", {"FileDropRefused a.txt Unreadable"},
                   nullptr},
        PacketCase{"fileDropRefused_short", "fileDropRefused", "[\"a.txt\"]", {}, noScripts},
        PacketCase{"forCopy", "forCopy", "[\"a\\r\\nb\\rc\"]", {},
                   [](FakeSyntaxEditor&) { EXPECT_EQ(QApplication::clipboard()->text(), "a\nb\nc"); }},
        PacketCase{"forCopy_malformed", "forCopy", "\"a\"", {}, nullptr}),
    [](const testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

// A window may close (and delete) its editor as a file drops into it: the editor has done its own
// part, hiding the drop zone and stopping the drag timer, before the owner hears of the drop.
TEST_F(SyntaxEditorModelTest, AnEditorDeletedByItsFileDropHandler)
{
    // The editor is heap-built because its own drop handler deletes it, and the QPointer turns
    // null once that happens.
    auto* editor = new FakeSyntaxEditor;
    QPointer<FakeSyntaxEditor> alive(editor);
    editor->makeReady();
    // dragenter first, so the drag timer is running when the drop arrives.
    packet(*editor, "dragenter", "[]");
    editor->takeScripts();
    QStringList scriptsAtDrop;
    bool timerStoppedAtDrop = false;
    // This handler runs inside the editor's drop handling. The editor's state is captured, then
    // the editor is deleted, so the editor must not touch itself after emitting FileDropped.
    QObject::connect(editor, &VelvaneSyntaxEditor::FileDropped, [&] {
        scriptsAtDrop = editor->fake.scripts;
        timerStoppedAtDrop = !editor->dragTimer()->isActive();
        delete editor;
    });
    // Sends the drop along the page's own route, as a JSON packet with name and content keys,
    // instead of through the packet helper.
    editor->fake.callHost(QStringLiteral("event"),
                          {QStringLiteral("{\"name\" : \"fileDrop\",\"content\" : [\"a.txt\", \"one\"]}")});
    // Runs anything deferred; the pointer being null afterwards shows the editor was deleted
    // exactly once and nothing ran on it later.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(scriptsAtDrop, QStringList({wrapped("hideDropZone();")}));
    EXPECT_TRUE(timerStoppedAtDrop);
}

TEST_F(SyntaxEditorModelTest, PacketSequences)
{
    FakeSyntaxEditor editor;
    editor.setText(QStringLiteral("Hello"));
    editor.makeReady();
    editor.takeEvents();

    // Exact comparison: only the letter case changed, which is a change.
    packet(editor, "change", "[\"aGVsbG8=\"]");
    EXPECT_EQ(editor.takeEvents(), QStringList({"Change"}));
    EXPECT_EQ(editor.Lines(), QStringList({"hello"}));
    packet(editor, "change", "[\"aGVsbG8=\"]");
    EXPECT_TRUE(editor.takeEvents().isEmpty()) << "the same text again is no change";

    // The first report is a change from 0,0 and the second changes the end, while the third
    // repeats the second; two SelChange events result.
    packet(editor, "selectionstate", "[4, 8]");
    packet(editor, "selectionstate", "[4, 9]");
    packet(editor, "selectionstate", "[4, 9]");
    EXPECT_EQ(editor.takeEvents(), QStringList({"SelChange", "SelChange"}));

    // Adding a line that already has a breakpoint keeps one entry but still raises an event;
    // changeBreakpoint then toggles the present breakpoint off.
    packet(editor, "addBreakpoint", "[4]");
    packet(editor, "addBreakpoint", "[4]");
    EXPECT_EQ(editor.Breakpoints(), QList<int>({4}));
    packet(editor, "changeBreakpoint", "[4]");
    EXPECT_TRUE(editor.Breakpoints().isEmpty());
    EXPECT_EQ(editor.takeEvents(), QStringList({"BreakpointAdded 4", "BreakpointAdded 4", "BreakpointRemoved 4"}));

    // In Php mode a tabPress from the page makes the host send indent; in the default mode it
    // sends nothing.
    editor.setMode(Modes::Php);
    editor.takeScripts();
    packet(editor, "tabPress", "[]");
    EXPECT_EQ(editor.takeScripts(), QStringList({wrapped("window.editor.indent();")}));

    // loadingfile stops a running drag timer.
    packet(editor, "dragenter", "[]");
    ASSERT_TRUE(editor.dragTimer()->isActive());
    packet(editor, "loadingfile", "[]");
    EXPECT_FALSE(editor.dragTimer()->isActive());
}

TEST_F(SyntaxEditorModelTest, DragTimerHidesTheDropZoneOnceThePointerIsAwayUnlessAFileLoads)
{
    // The editor is never shown, so the pointer is never over it and each timer tick hides the
    // drop zone.
    FakeSyntaxEditor editor; // never shown: never under the pointer
    editor.makeReady();
    packet(editor, "dragenter", "[]");
    editor.takeScripts();
    // Waiting for two scripts shows the timer ticked past its first hide; a tick hides the zone
    // but leaves the timer running.
    ASSERT_TRUE(waitUntil([&] { return editor.fake.scripts.size() >= 2; }));
    EXPECT_EQ(editor.fake.scripts.first(), wrapped("hideDropZone();"));
    EXPECT_TRUE(editor.dragTimer()->isActive()) << "a tick never stops the timer";

    // While a file loads, a new drag's ticks send nothing.
    packet(editor, "loadingfile", "[]");
    packet(editor, "dragenter", "[]");
    editor.takeScripts();
    // A predicate that is never true makes this a plain 350 ms wait, more than three 100 ms ticks.
    waitUntil([] { return false; }, 350);
    EXPECT_TRUE(editor.fake.scripts.isEmpty()) << "the drop zone stays while a file loads";
}

// A load that has ended, read or refused, no longer holds the drop zone: the next drag's zone goes
// again once the pointer is away.
TEST_F(SyntaxEditorModelTest, TheDropZoneGoesAgainAfterAFileWasLoadedOrRefused)
{
    // One accepted drop and one refused one; either ending clears the loading flag and stops the
    // timer.
    for (const char* end : {"[\"a.txt\", \"text\"]", "[\"a.bin\", \"notText\"]"}) {
        SCOPED_TRACE(end);
        FakeSyntaxEditor editor; // never shown: never under the pointer
        editor.makeReady();
        packet(editor, "dragenter", "[]");
        packet(editor, "loadingfile", "[]");
        EXPECT_TRUE(editor.isLoadingFile());
        // The packet name is picked by the content, so a refused file ends with fileDropRefused.
        packet(editor, QString::fromLatin1(end).contains("notText") ? "fileDropRefused" : "fileDrop", end);
        EXPECT_FALSE(editor.isLoadingFile());
        EXPECT_FALSE(editor.dragTimer()->isActive());
        packet(editor, "dragenter", "[]");
        editor.takeScripts();
        ASSERT_TRUE(waitUntil([&] { return !editor.fake.scripts.isEmpty(); }));
        EXPECT_EQ(editor.fake.scripts.first(), wrapped("hideDropZone();"));
    }
}

// IsRowFolded waits on a script the page evaluates. Selection reports that arrive during that wait
// are dropped. The answer "1" reads as folded.
TEST_F(SyntaxEditorModelTest, SelectionReportsAreIgnoredWhileAFoldIsChecked)
{
    FakeSyntaxEditor editor;
    editor.makeReady();
    editor.takeEvents();
    bool folded = true;
    // The page answers the fold check only after sending selection reports.
    editor.fake.evaluator = [&](const QString& script) -> QVariant {
        EXPECT_TRUE(script.startsWith("editor.session.isRowFolded(3)"));
        packet(editor, "selectionstate", "[1, 5]");
        packet(editor, "seltextchange", "[\"aGk=\"]");
        return folded ? QStringLiteral("1") : QStringLiteral("0");
    };
    EXPECT_TRUE(editor.IsRowFolded(3));
    EXPECT_TRUE(editor.takeEvents().isEmpty());
    // The same [1, 5] after the check raises SelChange, which shows the earlier reports were not
    // stored as the current selection.
    packet(editor, "selectionstate", "[1, 5]");
    EXPECT_EQ(editor.takeEvents(), QStringList({"SelChange"}));
}

// Focus comes in twice, from the widget and from the page's body, yet the owner hears
// FocusReceived once and the page gets one focus script.
TEST_F(SyntaxEditorModelTest, FocusReachesThePageOnce)
{
    FakeSyntaxEditor editor;
    editor.makeReady();
    editor.takeScripts();
    editor.takeEvents();
    editor.fake.changeFocus(true);
    editor.fake.callHost(QStringLiteral("bodyFocus"));
    // The page's call is handled from the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.takeEvents(), QStringList({"FocusReceived"}));
    EXPECT_EQ(editor.takeScripts(), QStringList({wrapped("window.editor.focus();")}));
    EXPECT_TRUE(editor.hasEditorFocus());
    // Losing focus raises FocusLost and clears the flag without sending any script.
    editor.fake.changeFocus(false);
    EXPECT_EQ(editor.takeEvents(), QStringList({"FocusLost"}));
    EXPECT_FALSE(editor.hasEditorFocus());
}

// Opening reaches the owner twice for a single Open.
TEST_F(SyntaxEditorModelTest, OpeningReachesTheOwnerTwice)
{
    FakeSyntaxEditor editor;
    editor.Open();
    EXPECT_EQ(editor.takeEvents(), QStringList({"Opening", "Opening"}));
}

} // namespace
