#include "web/WebEngineWarmUp.h"

#include "platform/SlotGuard.h"
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

namespace {

QPointer<WebEngineWarmUp> gWarmUp;

// A page with a script, so that the renderer starts its script engine too.
const QString kWarmUpPage = QStringLiteral(
    "<!DOCTYPE html><html><head><meta charset='utf-8'><script>window.warm = 1;</script></head><body></body></html>");

} // namespace

WebEngineWarmUp* WebEngineWarmUp::schedule(std::function<void()> prepare)
{
    if (!gWarmUp && QCoreApplication::instance() && engineMayStart())
        gWarmUp = new WebEngineWarmUp(std::move(prepare), QCoreApplication::instance());
    return gWarmUp;
}

bool WebEngineWarmUp::engineMayStart()
{
    if (!runsAsSuperuser() || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
}

WebEngineWarmUp* WebEngineWarmUp::instance()
{
    return gWarmUp;
}

WebEngineWarmUp::WebEngineWarmUp(std::function<void()> prepare, QObject* parent)
    : QObject(parent), mPrepare(std::move(prepare))
{
    QCoreApplication::instance()->installEventFilter(this);
    // The engine has to be gone before the application object: pages and profile go at quitting.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { release(); });
}

WebEngineWarmUp::~WebEngineWarmUp()
{
    release();
}

bool WebEngineWarmUp::eventFilter(QObject* watched, QEvent* event)
{
    if (!mStarted && event->type() == QEvent::Paint && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        // Started from the event loop, once this paint and the window's first frame are done.
        mStarted = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QTimer::singleShot(0, this, guard([this] { start(); }));
    } else if (event->type() == QEvent::Paint && mView && watched == mView->focusProxy() && mLoaded) {
        // The view has drawn the loaded page: its drawing is set up. Not inside the paint: the
        // view is deleted on the way.
        QTimer::singleShot(0, this, guard([this] { finish(); }));
    }
    return QObject::eventFilter(watched, event);
}

void WebEngineWarmUp::start()
{
    emit started();
    // Off the record, like the controls' own profiles; it goes with the page.
    mProfile = new QWebEngineProfile(this);
    mPage = new QWebEnginePage(mProfile, this);
    connect(mPage, &QWebEnginePage::loadFinished, this, [this] {
        mLoaded = true;
        // Without a view the warm-up is done; a view gets a while to draw the page.
        QTimer::singleShot(mView ? kDrawTimeoutMs : 0, this, guard([this] { finish(); }));
    });
    QTimer::singleShot(kLoadTimeoutMs, this, guard([this] { finish(); }));

    // A view that draws the page, so that the first editor finds the view's drawing set up too,
    // and that never reaches the screen. Its page is set and loading before it is shown, which
    // makes its drawing widget: the window of a top-level widget is then made once, fit for that
    // widget. A drawing widget that came after the window would have the window made again, and a
    // window made again for a shown widget is put on screen whatever WA_DontShowOnScreen says.
    mView = new QWebEngineView();
    mView->setWindowFlags(Qt::Tool | Qt::WindowDoesNotAcceptFocus);
    mView->setAttribute(Qt::WA_DontShowOnScreen);
    mView->setAttribute(Qt::WA_ShowWithoutActivating);
    mView->setAttribute(Qt::WA_QuitOnClose, false);
    mView->setPage(mPage);
    mView->resize(kViewSize, kViewSize);
    mPage->setHtml(kWarmUpPage);
    if (QWidget* drawing = mView->focusProxy()) {
        drawing->installEventFilter(this);
        mView->show();
    } else {
        // No drawing widget yet: showing the view could put it on screen. The page alone warms up.
        delete mView;
        mView = nullptr;
    }
}

void WebEngineWarmUp::finish()
{
    if (mFinished)
        return;
    mFinished = true;
    release();
    if (mPrepare)
        guarded(mPrepare);
    emit finished();
}

void WebEngineWarmUp::release()
{
    // The view, then the page before its profile.
    if (mView && mView->focusProxy())
        mView->focusProxy()->removeEventFilter(this);
    delete mView;
    mView = nullptr;
    delete mPage;
    mPage = nullptr;
    delete mProfile;
    mProfile = nullptr;
}
