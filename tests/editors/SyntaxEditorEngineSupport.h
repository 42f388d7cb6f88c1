#pragma once
// The syntax editor on the real web engine (offscreen) for the tests: opening with a bounded wait
// for readiness, reads of the page with the same bound, and focusing the page's editor. The test
// main sets the engine up.

#include "TestSupport.h"
#include "editors/VelvaneSyntaxEditor.h"

#include <QCoreApplication>
#include <QWidget>

inline constexpr int kEngineTimeoutMs = 60000;

class EngineEditor : public VelvaneSyntaxEditor {
public:
    explicit EngineEditor(QWidget* parent = nullptr) : VelvaneSyntaxEditor(parent)
    {
        // Every read of the page (the getters' and the tests' own) waits as long as the tests wait
        // for the engine: a machine busy with other tests may take longer to answer than the
        // editor's own wait.
        evaluationTimeoutMs = kEngineTimeoutMs;
        resize(480, 320);
        connect(this, &VelvaneWebUIControl::ControlReady, this, [this] { ready = true; });
    }

    // Shows the editor and waits for ControlReady; false when it did not come in time.
    bool openAndWaitReady()
    {
        show();
        return waitUntil([this] { return ready; }, kEngineTimeoutMs);
    }

    // Gives the page's editor the keyboard focus and waits until the focus moves it has queued are
    // over; false when it did not take the focus in time. SetFocus focuses the editor 10 ms later,
    // and the editor's own focus moves it once more on a timer: a find box opened before those have
    // run would lose the focus to the editor again. A mark set on a timer queued behind both tells.
    bool focusPage()
    {
        activateWindow();
        SetFocus();
        host().runScript(QStringLiteral("window.focusSettled = false;"
                                        "setTimeout(function() {setTimeout(function() {window.focusSettled = true;}, 0);}, 10);"));
        return waitUntil([this] {
            return keyTarget() && keyTarget()->hasFocus()
                   && EvaluateJavaScript(QStringLiteral("window.focusSettled === true && window.editor.isFocused()")).toBool();
        }, kEngineTimeoutMs);
    }

    // The web view that shows the page (and receives drops).
    QWidget* view() { return host().widget(); }
    // Whether the engine's drawing widget (the one that receives the page's keys) is in the view.
    bool hasEngineWidget()
    {
        QWidget* view = host().widget();
        return view && view->focusProxy();
    }

    // The widget that receives the page's keys.
    QWidget* keyTarget()
    {
        QWidget* view = host().widget();
        return view && view->focusProxy() ? view->focusProxy() : view;
    }

    bool ready = false;
};
