#pragma once
// Starts the web engine once per run before the first web-hosted control needs it. The engine's own
// start (its context and helper processes, a first renderer) costs several times what any later
// page costs, and without a warm-up the user opening the first script window waits for all of it.
// The warm-up waits until the program's first window has been painted, so that window comes up as
// fast as before; it then loads a tiny page into a view of its own that draws it but is never put
// on screen: no window of it is mapped, listed by the window manager or activated, on any platform
// plugin (so the view's drawing is set up too). Once the view has drawn the page it runs the
// preparation it was given (work that controls would otherwise do at their first opening), and
// lets view and page go.
// A process that never shows a window, or never schedules a warm-up, never starts the engine here.

#include <QObject>
#include <QPointer>
#include <functional>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

class WebEngineWarmUp : public QObject {
    Q_OBJECT
public:
    // How long the hidden page may take to load before the warm-up counts as done all the same.
    static constexpr int kLoadTimeoutMs = 30000;
    // How long the view may take to draw the loaded page before the warm-up counts as done.
    static constexpr int kDrawTimeoutMs = 5000;
    // The view's width and height: a page this small costs next to nothing to draw.
    static constexpr int kViewSize = 64;

    // Arranges the run's warm-up, owned by the application object: see the constructor. A second
    // call returns the warm-up already arranged and ignores its argument; null without an
    // application object, and null when the engine could not start in this process (see
    // engineMayStart), so that a warm-up never ends a program that shows no web view.
    static WebEngineWarmUp* schedule(std::function<void()> prepare = {});
    // False for the superuser unless the engine's sandbox is turned off (QTWEBENGINE_DISABLE_SANDBOX
    // or --no-sandbox in QTWEBENGINE_CHROMIUM_FLAGS): the engine refuses to start its sandboxed
    // helper processes for the superuser, and the program then ends.
    static bool engineMayStart();
    // The warm-up arranged in this run, or null.
    static WebEngineWarmUp* instance();

    // Waits for the first top-level window to be painted, then starts the engine; prepare (may be
    // empty) runs once the hidden page has loaded. Needs the application object. Whatever is still
    // loading goes when the application is about to quit.
    explicit WebEngineWarmUp(std::function<void()> prepare, QObject* parent = nullptr);
    ~WebEngineWarmUp() override;

    bool hasStarted() const { return mStarted; }
    bool isFinished() const { return mFinished; }

signals:
    // The engine is being started (the first window has been painted).
    void started();
    // The hidden page has loaded and been drawn (or timed out), the preparation has run and the
    // view and page are gone.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void finish();
    void release();

    std::function<void()> mPrepare;
    QWebEngineProfile* mProfile = nullptr;
    QWebEnginePage* mPage = nullptr;
    QWebEngineView* mView = nullptr;
    bool mStarted = false;
    bool mLoaded = false;
    bool mFinished = false;
};
