#include "EditorTestSupport.h"
#include "SyntaxEditorEngineSupport.h"
#include "SyntaxEditorTestSupport.h"
#include "WindowSystemInput.h"
#include "core/BuildActionIDEScript.h"
#include "core/BuildActionShellScript.h"
#include "editors/windowActionScript.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace editortest;

namespace {

// A script window whose editor runs on a page host played by the test: the page's text is
// whatever pageText holds once the page is ready.
class ScriptWindowTest : public testing::Test {
protected:
    std::unique_ptr<windowActionScript> open(BuildActionPtr action, bool ready = true)
    {
        const auto makeEditor = [this](QWidget* in) {
            editor = new FakeSyntaxEditor(in);
            editor->fake.evaluator = [this](const QString& script) -> QVariant {
                if (script.contains(QStringLiteral("getValue")))
                    return pageText;
                return {};
            };
            return editor;
        };
        auto window = std::make_unique<windowActionScript>(std::move(action), recorder.callback(), makeEditor);
        window->show();
        if (ready)
            editor->makeReady();
        return window;
    }

    FakeSyntaxEditor* editor = nullptr;
    QString pageText;
    Recorder recorder;
};

const QString kShellScript = QStringLiteral("echo \"a 'quoted' word\" \\\nls -la \"$HOME\"");

// A script window on the real engine whose own waits for its page (OK's wait for the script, the
// editor's reads) last as long as the tests wait for the engine: a machine busy with other tests
// may take longer to answer than the window's own bounds.
void waitAsLongAsTheTests(windowActionScript& window)
{
    window.textWaitMs = kEngineTimeoutMs;
    window.fieldScript()->evaluationTimeoutMs = kEngineTimeoutMs;
}

} // namespace

TEST_F(ScriptWindowTest, OKRefusesOrSavesNameAndContent)
{
    const auto ide = [] {
        return std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("Print(\"built\")"));
    };
    const auto shell = [] { return std::make_shared<BuildActionShellScript>(QStringLiteral("List"), kShellScript); };
    using Make = std::function<BuildActionPtr()>;
    using Edit = std::function<void(windowActionScript&, QString& page)>;
    const Edit typeName = [](windowActionScript& w, QString&) { w.fieldName()->setText(QStringLiteral("Mine")); };
    const Edit clearName = [](windowActionScript& w, QString&) { w.fieldName()->clear(); };
    const Edit typeScript = [](windowActionScript&, QString& page) { page = QStringLiteral("Beep\r\n"); };
    const Edit emptyScript = [](windowActionScript&, QString& page) { page.clear(); };
    struct Case {
        const char* title;
        Make action;
        QList<Edit> edits;
        QString flashed; // empty: saved
        QString name;
        QString content;
    };
    const QList<Case> cases = {
        {"new, nothing typed", {}, {}, QStringLiteral("fieldName")},
        {"new, script but no name", {}, {typeScript}, QStringLiteral("fieldName")},
        {"new, name but no script", {}, {typeName}, QStringLiteral("frameScript")},
        {"new, name and script", {}, {typeName, typeScript}, {}, QStringLiteral("Mine"), QStringLiteral("Beep\r\n")},
        {"new, name of blanks, script of line ends",
         {},
         {[](windowActionScript& w, QString& page) {
             w.fieldName()->setText(QStringLiteral(" "));
             page = QStringLiteral("\n\n");
         }},
         {},
         QStringLiteral(" "),
         QStringLiteral("\n\n")},
        {"existing IDE script, OK at once", ide, {}, {}, QStringLiteral("Stamp"), QStringLiteral("Print(\"built\")")},
        {"existing shell script, OK at once", shell, {}, {}, QStringLiteral("List"), kShellScript},
        {"existing shell script emptied by the user", shell, {emptyScript}, QStringLiteral("frameScript")},
        {"existing, both emptied: only the name flashes", ide, {clearName, emptyScript}, QStringLiteral("fieldName")},
        {"existing, script edited", ide, {typeScript}, {}, QStringLiteral("Stamp"), QStringLiteral("Beep\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder.calls.clear();
        const BuildActionPtr action = c.action ? c.action() : nullptr;
        auto window = open(action);
        // The page shows what the editor was given; the edits change it as the user would.
        pageText = window->fieldScript()->Lines().join(QLatin1Char('\n'));
        if (auto* loaded = dynamic_cast<BuildActionShellScript*>(action.get()))
            pageText = loaded->Content;
        if (auto* loaded = dynamic_cast<BuildActionIDEScript*>(action.get()))
            pageText = loaded->Content;
        for (const Edit& edit : c.edits)
            edit(*window, pageText);
        pressOK(*window);
        if (!c.flashed.isEmpty()) {
            expectRefused(*window, recorder, {window->fieldName(), window->frameScript()}, c.flashed);
            // The flash shows as a red frame around the editor.
            const QImage image = window->grab().toImage();
            const QColor edge = image.pixelColor(window->fieldScript()->geometry().left() - 2, 200);
            EXPECT_EQ(edge == QColor(255, 0, 0), c.flashed == QStringLiteral("frameScript"));
            continue;
        }
        const ActionValues* values =
            expectSaved(*window, recorder, action, {QStringLiteral("name"), QStringLiteral("content")});
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->text(QStringLiteral("name")), c.name);
        EXPECT_EQ(values->text(QStringLiteral("content")), c.content);
    }
}

TEST_F(ScriptWindowTest, TheEditorGetsItsDesignAndTheModeOfTheActionsKind)
{
    struct Case {
        const char* title;
        BuildActionPtr action;
        int mode;
        QString name;
        QString text;
    };
    const QList<Case> cases = {
        {"new action", nullptr, 140, {}, {}},
        {"IDE script", std::make_shared<BuildActionIDEScript>(QStringLiteral("I"), QStringLiteral("Print(1)")), 140,
         QStringLiteral("I"), QStringLiteral("Print(1)")},
        {"shell script", std::make_shared<BuildActionShellScript>(QStringLiteral("S"), kShellScript), 127,
         QStringLiteral("S"), kShellScript},
        {"another kind loads nothing", std::make_shared<BuildAction>(QStringLiteral("X")), 140, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Shown before the page is ready: the values are already in the controls.
        auto window = open(c.action, false);
        VelvaneSyntaxEditor* e = window->fieldScript();
        EXPECT_EQ(int(e->Mode()), c.mode);
        EXPECT_EQ(window->fieldName()->text(), c.name);
        EXPECT_EQ(e->Text(), c.text);
        EXPECT_EQ(int(e->Theme()), 5);
        EXPECT_EQ(e->FileDropCaption(), QStringLiteral("Drop file to load"));
        EXPECT_EQ(e->FileDropCaptionWorking(), QStringLiteral("Loading file..."));
        EXPECT_EQ(e->FontFamily(), QStringLiteral("Monospace"));
        EXPECT_EQ(e->FontSize(), 12);
        EXPECT_EQ(e->TabSize(), 4);
        EXPECT_FALSE(e->WordWrap());
        EXPECT_EQ(e->geometry(), QRect(29, 131, 333, 141));
        // The page is set up with the same mode and theme.
        editor->makeReady();
        const QString page = editor->fake.scripts.join(QString());
        EXPECT_TRUE(page.contains(c.mode == 140 ? QStringLiteral("ace/mode/zazo") : QStringLiteral("ace/mode/text")));
        EXPECT_TRUE(page.contains(QStringLiteral("ace/theme/cobalt")));
    }
}

// The page holds the user's latest typing; the stored copy is older. OK saves only what the page
// hands over: a late answer is waited for, and a page that does not answer saves nothing.
TEST_F(ScriptWindowTest, OKSavesOnlyTextThePageHandedOver)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    auto action = std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("Print(\"old\")"));
    auto window = open(action);
    editor->fake.evaluator = nullptr; // the page answers when the test says so

    // Later than the editor's ordinary two-second wait, within the window's.
    const int late = VelvaneWebUIControl::kEvaluationTimeoutMs + 1000;
    ASSERT_LT(late, windowActionScript::kTextWaitMs);
    QTimer::singleShot(late, [&] { editor->fake.answerEvaluation(QStringLiteral("Print(\"new\")")); });
    pressOK(*window);
    const ActionValues* values = expectSaved(*window, recorder, action, {QStringLiteral("name"), QStringLiteral("content")});
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->text(QStringLiteral("content")), QStringLiteral("Print(\"new\")"));
    EXPECT_TRUE(prompter->prompts().isEmpty());

    // No answer at all: the window stays open, says why, and nothing is saved.
    recorder.calls.clear();
    auto silent = open(action);
    editor->fake.evaluator = nullptr;
    QElapsedTimer waited;
    waited.start();
    pressOK(*silent);
    EXPECT_GE(waited.elapsed(), windowActionScript::kTextWaitMs - 50);
    EXPECT_TRUE(silent->isVisible());
    EXPECT_TRUE(recorder.calls.isEmpty());
    ASSERT_EQ(prompter->prompts().size(), 1);
    EXPECT_EQ(prompter->prompts().front().title, QStringLiteral("Script Action"));
    EXPECT_EQ(prompter->prompts().front().message, QStringLiteral("The script editor did not answer in time."));
    // The answer that comes after the window gave up is not taken for a later one; the next OK
    // saves what the page then hands over.
    editor->fake.answerEvaluation(QStringLiteral("stale"));
    QTimer::singleShot(10, [&] { editor->fake.answerEvaluation(QStringLiteral("Beep")); });
    pressOK(*silent);
    values = expectSaved(*silent, recorder, action, {QStringLiteral("name"), QStringLiteral("content")});
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->text(QStringLiteral("content")), QStringLiteral("Beep"));
}

// While OK waits for the page, a second press is the same press, and a window closed meanwhile
// (Escape or Cancel) saves nothing when the answer comes.
TEST_F(ScriptWindowTest, OKWhileWaitingIsOnePressAndClosingMeanwhileSavesNothing)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    auto action = std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("Print(\"old\")"));
    struct Case {
        const char* title;
        std::function<void(windowActionScript&)> meanwhile;
        int saves;
    };
    const QList<Case> cases = {
        {"OK again", [](windowActionScript& w) { pressOK(w); }, 1},
        {"Cancel", [](windowActionScript& w) { w.cButtonCancel()->Press(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder.calls.clear();
        auto window = open(action);
        editor->fake.evaluator = nullptr; // the page answers when the test says so
        bool didMeanwhile = false;
        QTimer::singleShot(100, [&] {
            c.meanwhile(*window);
            didMeanwhile = true;
        });
        // Bound to the window: a Cancel ends the wait before the answer comes.
        QTimer::singleShot(300, window.get(), [&] { editor->fake.answerEvaluation(QStringLiteral("Print(\"new\")")); });
        pressOK(*window);
        EXPECT_TRUE(didMeanwhile);
        EXPECT_EQ(recorder.calls.size(), c.saves);
        if (c.saves > 0)
            EXPECT_EQ(recorder.calls.front().values.text(QStringLiteral("content")), QStringLiteral("Print(\"new\")"));
        else
            EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(prompter->prompts().isEmpty());
    }
}

// While OK waits for a page that does not answer, the user's clicks and keys reach the window as
// the window system delivers them: Cancel, Escape and the close button close it at once, long
// before the wait would give up, and nothing is saved then or when the answer comes at last. A
// second click on OK is the same press: the answer saves once.
TEST_F(ScriptWindowTest, TheUserCanCancelWhileOKWaits)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    auto action = std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("Print(\"old\")"));
    struct Case {
        const char* title;
        std::function<void(windowActionScript&)> gesture;
        int saves;
    };
    const auto centre = [](QWidget* w) { return w->rect().center(); };
    const QList<Case> cases = {
        {"click on Cancel", [&](windowActionScript& w) { windowinput::queueClick(w.cButtonCancel(), centre(w.cButtonCancel())); }, 0},
        {"Escape", [](windowActionScript& w) { windowinput::queueKey(w.fieldName(), Qt::Key_Escape); }, 0},
        {"close button", [](windowActionScript& w) { windowinput::queueClose(&w); }, 0},
        {"click on OK", [&](windowActionScript& w) { windowinput::queueClick(w.cButtonOK(), centre(w.cButtonOK())); }, 1},
    };
    // Well short of the wait's own limit: the gesture, not the limit, ended the wait.
    constexpr int kGestureAtMs = 100;
    constexpr int kAnswerAtMs = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        recorder.calls.clear();
        auto window = open(action);
        window->activateWindow();
        window->fieldName()->setFocus();
        editor->fake.evaluator = nullptr; // the page answers when the test says so
        QTimer::singleShot(kGestureAtMs, window.get(), [&] { c.gesture(*window); });
        QTimer::singleShot(kAnswerAtMs, window.get(),
                           [&] { editor->fake.answerEvaluation(QStringLiteral("Print(\"new\")")); });
        QElapsedTimer waited;
        waited.start();
        pressOK(*window);
        const qint64 elapsed = waited.elapsed();
        if (c.saves == 0) {
            EXPECT_LT(elapsed, kAnswerAtMs) << "the wait ended with the gesture";
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(window->result(), QDialog::Rejected);
            // The answer that comes later saves nothing either.
            waitUntil([] { return false; }, kAnswerAtMs + 200 - int(elapsed));
            EXPECT_TRUE(recorder.calls.isEmpty());
        } else {
            const ActionValues* values =
                expectSaved(*window, recorder, action, {QStringLiteral("name"), QStringLiteral("content")});
            ASSERT_NE(values, nullptr);
            EXPECT_EQ(values->text(QStringLiteral("content")), QStringLiteral("Print(\"new\")"));
        }
        EXPECT_EQ(recorder.calls.size(), c.saves);
        EXPECT_TRUE(prompter->prompts().isEmpty()) << "no message that the editor did not answer";
    }
}

// The window goes away while OK waits for the page (whatever owns it deleted it): the wait ends,
// nothing is saved and no message is shown, also when the page's answer came in the same turn of
// the event loop as the deletion and the wait had not returned yet.
TEST_F(ScriptWindowTest, AWindowDeletedWhileOKWaitsSavesNothing)
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    ServicesOverride services(prompter);
    auto action = std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("Print(\"old\")"));
    for (const bool answeredFirst : {false, true}) {
        SCOPED_TRACE(answeredFirst ? "answered, then deleted" : "deleted unanswered");
        recorder.calls.clear();
        std::unique_ptr<windowActionScript> window = open(action);
        editor->fake.evaluator = nullptr; // the page answers when the test says so
        const QPointer<windowActionScript> watched(window.get());
        QTimer::singleShot(100, window.get(), [&] {
            if (answeredFirst)
                editor->fake.answerEvaluation(QStringLiteral("Print(\"new\")"));
            window.reset();
        });
        QElapsedTimer waited;
        waited.start();
        pressOK(*watched);
        EXPECT_LT(waited.elapsed(), windowActionScript::kTextWaitMs) << "the wait outlived its window";
        EXPECT_TRUE(watched.isNull());
        EXPECT_TRUE(recorder.calls.isEmpty());
        EXPECT_TRUE(prompter->prompts().isEmpty());
    }
}

// The real editor page: a shell script with quotes, a backslash and a line break reaches the page
// unchanged and comes back unchanged on OK.
TEST(ScriptWindowEngine, AShellScriptRoundTripsThroughTheRealEditorUnchanged)
{
    Recorder recorder;
    auto action = std::make_shared<BuildActionShellScript>(QStringLiteral("List files"), kShellScript);
    windowActionScript window(action, recorder.callback());
    waitAsLongAsTheTests(window);
    bool ready = false;
    QObject::connect(window.fieldScript(), &VelvaneWebUIControl::ControlReady, [&] { ready = true; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return ready; }, kEngineTimeoutMs));

    VelvaneSyntaxEditor* e = window.fieldScript();
    EXPECT_EQ(e->EvaluateJavaScript(QStringLiteral("window.editor.getSession().getMode().$id")).toString(),
              QStringLiteral("ace/mode/text"));
    EXPECT_EQ(e->EvaluateJavaScript(QStringLiteral("window.editor.getValue().split(/\\r?\\n/).join('\\n')")).toString(),
              kShellScript);
    QTest::qWait(200); // let the page paint for the screenshot
    ASSERT_TRUE(window.grab().toImage().save(screenshotPath(QStringLiteral("windowActionScript-shell.png"))));

    pressOK(window);
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls.front().values.text(QStringLiteral("content")), kShellScript);
    EXPECT_EQ(recorder.calls.front().values.text(QStringLiteral("name")), QStringLiteral("List files"));

    // A script the user empties in the page is refused, however recently it was emptied.
    windowActionScript second(action, recorder.callback());
    waitAsLongAsTheTests(second);
    bool secondReady = false;
    QObject::connect(second.fieldScript(), &VelvaneWebUIControl::ControlReady, [&] { secondReady = true; });
    second.show();
    ASSERT_TRUE(waitUntil([&] { return secondReady; }, kEngineTimeoutMs));
    second.fieldScript()->EvaluateJavaScript(QStringLiteral("window.editor.setValue(''); true"));
    pressOK(second);
    EXPECT_EQ(recorder.calls.size(), 1);
    EXPECT_TRUE(second.isVisible());
    EXPECT_TRUE(second.isFlashing(second.frameScript()));
}

TEST(ScriptWindowEngine, ScreenshotOfAnIDEScript)
{
    auto action = std::make_shared<BuildActionIDEScript>(
        QStringLiteral("Stamp version"),
        QStringLiteral("Var v As String = \"{CURRENTDATE}\"\nPropertyValue(\"App.Version\") = v\nPrint(\"stamped \" + v)"));
    windowActionScript window(action, {});
    waitAsLongAsTheTests(window);
    bool ready = false;
    QObject::connect(window.fieldScript(), &VelvaneWebUIControl::ControlReady, [&] { ready = true; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return ready; }, kEngineTimeoutMs));
    EXPECT_EQ(window.fieldScript()->EvaluateJavaScript(QStringLiteral("window.editor.getSession().getMode().$id"))
                  .toString(),
              QStringLiteral("ace/mode/zazo"));
    QTest::qWait(300);
    ASSERT_TRUE(window.grab().toImage().save(screenshotPath(QStringLiteral("windowActionScript.png"))));
}

// The window's modality holds on a real window system only when the engine's drawing widget is in
// the window before the window's native surface is made: one that arrives later makes the platform
// window again, and the new one is no longer modal. So the page starts loading as the window is
// built, before it is shown.
TEST(ScriptWindowEngine, TheEditorsEngineWidgetIsInPlaceBeforeTheWindowIsShown)
{
    EngineEditor* editor = nullptr;
    windowActionScript window(nullptr, {}, [&](QWidget* in) { return editor = new EngineEditor(in); });
    EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created)) << "no native surface yet";
    EXPECT_TRUE(editor->isOpened());
    EXPECT_TRUE(editor->hasEngineWidget());
    QWidget* engineWidget = editor->keyTarget();
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return editor->ready; }, kEngineTimeoutMs));
    EXPECT_EQ(editor->keyTarget(), engineWidget);
    EXPECT_EQ(QApplication::activeModalWidget(), &window);
}

// Tab from the name field gives the keyboard to the code editor: what is typed next is in the page.
TEST(ScriptWindowEngine, TabFromTheNameTypesIntoTheCodeEditor)
{
    EngineEditor* editor = nullptr;
    windowActionScript window(nullptr, {}, [&](QWidget* in) { return editor = new EngineEditor(in); });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return editor->ready; }, kEngineTimeoutMs));
    window.activateWindow();
    window.fieldName()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return window.fieldName()->hasFocus(); }, kEngineTimeoutMs));

    QTest::keyClick(window.fieldName(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return editor->keyTarget()->hasFocus(); }, kEngineTimeoutMs))
        << "focus is on " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "nothing");
    EXPECT_TRUE(waitUntil([&] { return editor->EvaluateJavaScript(QStringLiteral("window.editor.isFocused()")).toBool(); },
                          kEngineTimeoutMs));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Beep"), Qt::NoModifier, 20);
    EXPECT_TRUE(waitUntil(
        [&] { return editor->EvaluateJavaScript(QStringLiteral("window.editor.getValue()")).toString() == QStringLiteral("Beep"); },
        kEngineTimeoutMs));
}

// Escape with the focus in the code editor: the editor's find box and completion popup take it
// first; otherwise it cancels the window, as from every other field.
TEST(ScriptWindowEngine, EscapeInTheEditorCancelsUnlessTheEditorUsesIt)
{
    Recorder recorder;
    auto action = std::make_shared<BuildActionIDEScript>(QStringLiteral("Stamp"), QStringLiteral("Print(1)\n"));
    EngineEditor* editor = nullptr;
    windowActionScript window(action, recorder.callback(), [&](QWidget* in) { return editor = new EngineEditor(in); });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return editor->ready; }, kEngineTimeoutMs));
    ASSERT_TRUE(editor->focusPage());
    const auto pageSays = [&](const char* script) { return editor->EvaluateJavaScript(QString::fromLatin1(script)).toBool(); };
    const char* findOpen = "!!(window.editor.searchBox && window.editor.searchBox.element.style.display !== 'none')";
    const char* popupOpen = "!!(window.editor.completer && window.editor.completer.activated)";

    // The find box closes; the window stays.
    editor->ShowFind();
    ASSERT_TRUE(waitUntil([&] { return pageSays(findOpen); }, kEngineTimeoutMs));
    QWidget* keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !pageSays(findOpen); }, kEngineTimeoutMs));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(window.isVisible());

    // The completion popup closes; the window stays.
    ASSERT_TRUE(editor->focusPage());
    editor->EvaluateJavaScript(QStringLiteral("window.editor.navigateFileEnd(); true"));
    QTest::keyClicks(editor->keyTarget(), QStringLiteral("in"), Qt::NoModifier, 20);
    ASSERT_TRUE(waitUntil([&] { return pageSays(popupOpen); }, kEngineTimeoutMs));
    QTest::keyClick(editor->keyTarget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !pageSays(popupOpen); }, kEngineTimeoutMs));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(window.isVisible());

    // Nothing left to close: the window is cancelled and nothing is saved.
    QTest::keyClick(editor->keyTarget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, kEngineTimeoutMs));
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(action->Content, QStringLiteral("Print(1)\n"));
}
