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
    }
    return QObject::eventFilter(watched, event);
}

void WebEngineWarmUp::start()
{
    emit started();
    // Off the record, like the controls' own profiles; it goes with the page.
    mProfile = new QWebEngineProfile(this);
    mPage = new QWebEnginePage(mProfile, this);
    // A view that is never put on screen: the view's own first set-up (its drawing surface) is
    // done here too.
    mView = new QWebEngineView();
    mView->setAttribute(Qt::WA_DontShowOnScreen);
    mView->setPage(mPage);
    mView->resize(64, 64);
    mView->show();
    connect(mPage, &QWebEnginePage::loadFinished, this, [this] {
        // Not inside the page's own signal: the page is deleted on the way.
        QTimer::singleShot(0, this, guard([this] { finish(); }));
    });
    QTimer::singleShot(kLoadTimeoutMs, this, guard([this] { finish(); }));
    mPage->setHtml(kWarmUpPage);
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
    delete mView;
    mView = nullptr;
    delete mPage;
    mPage = nullptr;
    delete mProfile;
    mProfile = nullptr;
}
