// The action editor windows opened from a step's action list in a real project window: while one is
// open it takes all input of the application. Presses on the project window's navigation list and
// on its Build button change nothing, and the editor stays open with what the user typed.

#include "ProjectWindowTestSupport.h"

#include "controls/ColoredSegmentButton.h"
#include "controls/TitleBarButton.h"
#include "editors/VelvaneSyntaxEditor.h"
#include "editors/containerBuildActions.h"
#include "editors/containerBuildStep.h"
#include "editors/windowAction.h"
#include "editors/windowActionCopyFiles.h"
#include "editors/windowActionScript.h"
#include "editors/windowActionZipFiles.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The engine can take a while to show its first page on a loaded machine.
constexpr int kOpenTimeoutMs = 60000;


// A press as the platform delivers it to the window under the pointer: through the window system
// layer, where modality decides whether the window takes it (QTest's widget overloads hand the
// event to the widget directly).
void pressAt(QWidget* widget, QPoint pos)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, pos));
}

QPoint segmentCentre(ColoredSegmentButton* buttons, int index)
{
    buttons->grab(); // the segments learn their places when painted
    return buttons->SegmentAt(index)->bounds.value_or(QRectF()).center().toPoint();
}

} // namespace

TEST_F(ProjectWindowTest, ActionEditorsTakeAllInputWhileOpen)
{
    struct Case {
        const char* item; // of the "+" menu
        std::function<bool(QWidget*)> isEditor;
        // Types into the open editor; returns false when it could not (the page never got ready).
        std::function<bool(windowAction&)> type;
        // What the user typed, read back from the open editor.
        std::function<QString(windowAction&)> typed;
        QString expected;
    };
    const auto nameOf = [](windowAction& w) { return w.findChild<QLineEdit*>(QStringLiteral("fieldName"))->text(); };
    const auto typeName = [](windowAction& w) {
        QTest::keyClicks(w.findChild<QLineEdit*>(QStringLiteral("fieldName")), QStringLiteral("Mine"));
        return true;
    };
    const QList<Case> cases = {
        {"IDE Script", [](QWidget* w) { return qobject_cast<windowActionScript*>(w) != nullptr; },
         [](windowAction& w) {
             auto& script = static_cast<windowActionScript&>(w);
             QTest::keyClicks(script.fieldName(), QStringLiteral("Stamp"));
             VelvaneSyntaxEditor* editor = script.fieldScript();
             // Its reads of the page, here and when the text is read back, wait as long as the test
             // waits for the engine: on a loaded machine the editor's own wait could run out and
             // give its stored copy in place of what the page holds.
             editor->evaluationTimeoutMs = kOpenTimeoutMs;
             if (!waitUntil([&] { return editor->isReady(); }, kOpenTimeoutMs))
                 return false;
             editor->InsertText(QStringLiteral("Print(\"unsaved\")"));
             return waitUntil([&] { return editor->Text() == QStringLiteral("Print(\"unsaved\")"); }, kOpenTimeoutMs);
         },
         [](windowAction& w) {
             auto& script = static_cast<windowActionScript&>(w);
             return script.fieldName()->text() + QLatin1Char('|') + script.fieldScript()->Text();
         },
         QStringLiteral("Stamp|Print(\"unsaved\")")},
        {"Copy Files", [](QWidget* w) { return qobject_cast<windowActionCopyFiles*>(w) != nullptr; }, typeName, nameOf,
         QStringLiteral("Mine")},
        {"Zip Files", [](QWidget* w) { return qobject_cast<windowActionZipFiles*>(w) != nullptr; }, typeName, nameOf,
         QStringLiteral("Mine")},
    };

    windowProject* window = openShownAtItsStep();
    ASSERT_NE(window, nullptr);
    auto* stepPanel = qobject_cast<containerBuildStep*>(window->stepView());
    ASSERT_NE(stepPanel, nullptr);
    containerBuildActions* actions = stepPanel->listPrebuild();
    QTableWidget* nav = window->navList();
    const QPoint generalRow = nav->visualRect(nav->model()->index(0, 1)).center();
    const QPoint buildCentre = window->buildButton()->rect().center();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The "+" of the case before is not taken for the first half of a double press.
        waitUntil([] { return false; }, QApplication::doubleClickInterval() + 100);
        window->navList()->selectRow(3);
        ASSERT_EQ(window->stepView(), stepPanel);
        ASSERT_EQ(window->selectedNavRow(), 3);
        takePrompts();
        window->setWindowModified(false);
        struct Seen {
            bool opened = false;
            bool typed = false;
            bool stillModal = false;
            bool stillOpen = false;
            QString text;
            int navRow = -1;
            int viewPage = -1;
            QWidget* stepView = nullptr;
            QStringList prompts;
            bool building = true;
            bool changed = true;
        } seen;
        // Once the editor's modal loop runs: the user's typing, then presses on the window behind.
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            QPointer<QWidget> editor = QApplication::activeModalWidget();
            if (!editor || !c.isEditor(editor) || !editor->isVisible())
                return;
            probe.stop();
            seen.opened = true;
            auto& edited = static_cast<windowAction&>(*editor);
            seen.typed = c.type(edited);
            pressAt(nav->viewport(), generalRow);
            pressAt(window->buildButton(), buildCentre);
            waitUntil([] { return false; }, 300);
            seen.stillModal = QApplication::activeModalWidget() == editor;
            seen.stillOpen = editor && editor->isVisible();
            if (editor)
                seen.text = c.typed(edited);
            seen.navRow = window->selectedNavRow();
            seen.viewPage = window->viewPage();
            seen.stepView = window->stepView();
            seen.prompts = takePrompts();
            seen.building = app->isBuilding();
            seen.changed = window->isChanged();
            if (editor)
                edited.close();
        });
        probe.start();
        prompter->answerButton(containerBuildActions::kAddMenuItems.indexOf(QString::fromLatin1(c.item)));
        // The "+" is pressed as the step editor's tests press it.
        QTest::mouseClick(actions->buttons(), Qt::LeftButton, Qt::NoModifier, segmentCentre(actions->buttons(), 0));
        probe.stop();

        ASSERT_TRUE(seen.opened);
        EXPECT_TRUE(seen.typed);
        EXPECT_TRUE(seen.stillModal);
        EXPECT_TRUE(seen.stillOpen);
        EXPECT_EQ(seen.text, c.expected);
        EXPECT_EQ(seen.navRow, 3) << "the step stays selected";
        EXPECT_EQ(seen.viewPage, 2) << "the step's page stays shown";
        EXPECT_EQ(seen.stepView, stepPanel);
        EXPECT_EQ(seen.prompts, QStringList({QStringLiteral("|")})) << "only the + menu was shown: Build asked nothing";
        EXPECT_FALSE(seen.building);
        EXPECT_FALSE(seen.changed);
        // Closed without saving: the list holds no new action.
        EXPECT_TRUE(actions->Actions().isEmpty());
    }
}

namespace {

// True when widget is a web view or holds one.
bool holdsWebView(const QWidget* widget)
{
    if (widget->inherits("QWebEngineView"))
        return true;
    const QList<QWidget*> inside = widget->findChildren<QWidget*>();
    return std::any_of(inside.begin(), inside.end(), [](const QWidget* w) { return w->inherits("QWebEngineView"); });
}

// Records every change of parent of an action editor window and of anything that holds a web view.
class ParentChanges : public QObject {
public:
    ParentChanges() { qApp->installEventFilter(this); }
    ~ParentChanges() override { qApp->removeEventFilter(this); }

    QStringList editorParents;  // "<editor class> -> <new parent's object name>"
    QStringList webViewsMoved;  // "<class> -> <new parent's object name>"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ParentChange || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QString change = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" -> ")
                               + (widget->parentWidget() ? widget->parentWidget()->objectName() : QStringLiteral("none"));
        if (qobject_cast<windowAction*>(widget))
            editorParents.append(change);
        if (holdsWebView(widget))
            webViewsMoved.append(change);
        return false;
    }
};

} // namespace

// Every action editor, opened from a step's action list, is made as a child of the project window
// and stays one: a window that holds a web view and is given its parent only later makes the
// project window draw through the view's compositing from then on, and without a compositing
// window manager the project window keeps stale pictures of menus and dialogs and shows black
// after it was minimised.
TEST_F(ProjectWindowTest, ActionEditorsAreMadeInTheProjectWindowAndNeverMovedThere)
{
    windowProject* window = openShownAtItsStep();
    ASSERT_NE(window, nullptr);
    auto* stepPanel = qobject_cast<containerBuildStep*>(window->stepView());
    ASSERT_NE(stepPanel, nullptr);
    containerBuildActions* actions = stepPanel->listPrebuild();
    const QString owner = window->objectName();
    ASSERT_FALSE(owner.isEmpty());

    struct Case {
        const char* item; // of the "+" menu
        const char* editorClass;
        bool webView;
    };
    const Case cases[] = {
        {"IDE Script", "windowActionScript", true},
        {"Shell Script", "windowActionScript", true},
        {"Copy Files", "windowActionCopyFiles", false},
        {"Zip Files", "windowActionZipFiles", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        waitUntil([] { return false; }, QApplication::doubleClickInterval() + 100);
        ParentChanges changes;
        struct Seen {
            QString editorClass;
            QWidget* parent = nullptr;
            bool webView = false;
            bool pageReady = false;
        } seen;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            QPointer<QWidget> editor = QApplication::activeModalWidget();
            if (!editor || !qobject_cast<windowAction*>(editor) || !editor->isVisible())
                return;
            probe.stop();
            seen.editorClass = QString::fromLatin1(editor->metaObject()->className());
            if (auto* script = qobject_cast<windowActionScript*>(editor)) {
                // The page is loaded and drawn before the editor closes.
                seen.pageReady = waitUntil([&] { return !editor || script->fieldScript()->isReady(); }, kOpenTimeoutMs);
                waitUntil([] { return false; }, 200);
            }
            if (!editor)
                return;
            seen.parent = editor->parentWidget();
            seen.webView = holdsWebView(editor);
            static_cast<windowAction*>(editor.data())->close();
        });
        probe.start();
        prompter->answerButton(containerBuildActions::kAddMenuItems.indexOf(QString::fromLatin1(c.item)));
        QTest::mouseClick(actions->buttons(), Qt::LeftButton, Qt::NoModifier, segmentCentre(actions->buttons(), 0));
        probe.stop();
        takePrompts();

        EXPECT_EQ(seen.editorClass, QString::fromLatin1(c.editorClass));
        EXPECT_EQ(seen.parent, window) << "the editor stands over the project window as its child";
        EXPECT_EQ(seen.webView, c.webView);
        if (c.webView) {
            EXPECT_TRUE(seen.pageReady);
        }
        // The only parent an editor ever gets is the project window; nothing that holds a web view
        // changes its parent at all.
        for (const QString& change : std::as_const(changes.editorParents))
            EXPECT_EQ(change, QString::fromLatin1(c.editorClass) + QStringLiteral(" -> ") + owner);
        EXPECT_EQ(changes.webViewsMoved, QStringList());
    }
}
