#pragma once
// The syntax editor on the real web engine (offscreen) for the tests: the engine's process-wide
// set-up, opening with a bounded wait for readiness, and focusing the page's editor.

#include "TestSupport.h"
#include "editors/VelvaneSyntaxEditor.h"

#include <QCoreApplication>
#include <QWidget>

// The engine's set-up must be in place before the application object exists, which static
// initialisation comes before: shared OpenGL contexts, and no GPU and no sandbox (tests may run
// as root in a container) unless the environment says otherwise.
inline const bool kEngineSetUp = [] {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

inline constexpr int kEngineTimeoutMs = 20000;

class EngineEditor : public VelvaneSyntaxEditor {
public:
    EngineEditor()
    {
        resize(480, 320);
        connect(this, &VelvaneWebUIControl::ControlReady, this, [this] { ready = true; });
    }

    // Shows the editor and waits for ControlReady; false when it did not come in time.
    bool openAndWaitReady()
    {
        show();
        return waitUntil([this] { return ready; }, kEngineTimeoutMs);
    }

    // Gives the page's editor the keyboard focus; false when it did not take it in time.
    bool focusPage()
    {
        activateWindow();
        SetFocus();
        return waitUntil([this] {
            return keyTarget() && keyTarget()->hasFocus()
                   && EvaluateJavaScript(QStringLiteral("window.editor.isFocused()")).toBool();
        }, kEngineTimeoutMs);
    }

    // The widget that receives the page's keys.
    QWidget* keyTarget()
    {
        QWidget* view = host().widget();
        return view && view->focusProxy() ? view->focusProxy() : view;
    }

    bool ready = false;
};
