/*
 * Hosts a control's page in a web engine view with a profile and page of its own, and turns the
 * page's executeInHost calls into pageHostCall reports on the client. The constructor injects the
 * web channel library and a bootstrap into the main world at document creation, and registers this
 * object as velvaneHost so the page's calls reach call(). The control page routes navigation,
 * new-window, prompt and console events to the client or prompt handler. The constructor's
 * connections forward load and focus signals, and the destructor tears things down view first and
 * profile last.
 */
#include "web/WebEnginePageHost.h"

#include "platform/SlotGuard.h"

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

// Script errors of the pages; debug lines, off unless QT_LOGGING_RULES turns on "quillstack.page.debug".
Q_LOGGING_CATEGORY(lcPage, "quillstack.page", QtInfoMsg)

namespace {

// Defines executeInHost(method, ...) in the page. Calls made before the channel is up wait for it,
// in order. Every argument travels as text.
const QString kBridgeBootstrap = QStringLiteral(R"JS(
(function() {
    if (window.executeInHost)
        return;
    var host = null;
    var waiting = [];
    window.executeInHost = function(method) {
        var args = [];
        for (var i = 1; i < arguments.length; ++i) {
            var a = arguments[i];
            args.push(typeof a === 'string' ? a : (a === undefined ? 'undefined' : JSON.stringify(a)));
        }
        if (host)
            host.call(String(method), args);
        else
            waiting.push([String(method), args]);
    };
    new QWebChannel(qt.webChannelTransport, function(channel) {
        host = channel.objects.velvaneHost;
        for (var i = 0; i < waiting.length; ++i)
            host.call(waiting[i][0], waiting[i][1]);
        waiting = [];
    });
})();
)JS");

// Reads the web channel client library from Qt's resources. On failure the injected script holds
// only the bootstrap: executeInHost is still defined, but its calls only queue.
QString webChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("The web channel script is missing from Qt's resources; the page cannot call its host.");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Gives the text for one argument of a page call. Strings pass as they are, and anything
// convertible to a string is converted. The rest becomes compact JSON, so a list of 1 and "a"
// becomes [1,"a"].
QString argumentText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

// Catches the address a new-window request wants and hands it to the control as a navigation of
// the control's own page; it never loads anything itself.
class NewWindowCatcher : public QWebEnginePage {
public:
    // Parented to the host, so a catcher that never sees its navigation is deleted by the host's
    // destructor along with the other direct child pages.
    NewWindowCatcher(QWebEngineProfile* profile, WebEnginePageHost* host, QWebEnginePage* target)
        : QWebEnginePage(profile, host), mHost(host), mTarget(target) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        // The host or the control page may be gone by now; the pointers are then null and the
        // request is dropped.
        const QPointer<QWebEnginePage> target = mTarget;
        const QPointer<WebEnginePageHost> host = mHost;
        guarded([&] {
            if (host && host->client() && host->client()->pageNavigationRequested(url, true) && target)
                target->setUrl(url);
        });
        // A catcher serves a single request: it cancels the navigation, so nothing ever loads in
        // it, and deletes itself afterwards.
        deleteLater();
        return false;
    }

private:
    QPointer<WebEnginePageHost> mHost;
    QPointer<QWebEnginePage> mTarget;
};

} // namespace

class WebEngineControlPage : public QWebEnginePage {
public:
    WebEngineControlPage(QWebEngineProfile* profile, WebEnginePageHost* host)
        : QWebEnginePage(profile, host), mHost(host) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // Starts false, so a request whose check does not finish is cancelled. Without a client
        // every navigation is allowed; with one, the client's answer decides.
        bool allow = false;
        guarded([&] { allow = !mHost->client() || mHost->client()->pageNavigationRequested(url, isMainFrame); });
        return allow;
    }

    QWebEnginePage* createWindow(WebWindowType) override
    {
        guarded([&] {
            if (mHost->client())
                mHost->client()->pageNewWindowRequested();
        });
        // Returns a catcher rather than null so the engine goes on to send the wanted address as a
        // navigation request to it. The catcher forwards that address as a main-frame navigation
        // of this page.
        return new NewWindowCatcher(mHost->profile(), mHost, this);
    }

    // The page's console reaches the control as packets; only script errors outside them are logged.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        // Errors go to lcPage at debug level, so they show only when that category's debug output
        // is on.
        if (level == ErrorMessageLevel)
            qCDebug(lcPage, "Page error: %s (%s:%d)", qUtf8Printable(message), qUtf8Printable(source), line);
    }

    // The page's prompt() goes to the host's prompt handler, or to a modal dialog without one.
    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& defaultValue, QString* result) override
    {
        // Stays empty when the handler returns nothing or the dialog is cancelled. Returning false
        // then tells the engine the prompt was cancelled.
        std::optional<QString> answer;
        guarded([&] {
            if (const WebPageHost::PromptHandler& handler = mHost->promptHandler()) {
                answer = handler(message, defaultValue);
            } else {
                bool ok = false;
                // The dialog is parented to the view and blocks until the user answers.
                const QString typed = QInputDialog::getText(mHost->widget(), QString(), message, QLineEdit::Normal,
                                                            defaultValue, &ok);
                if (ok)
                    answer = typed;
            }
        });
        if (!answer)
            return false;
        *result = *answer;
        return true;
    }

private:
    WebEnginePageHost* mHost;
};

WebEnginePageHost::WebEnginePageHost(QWidget* parent)
    : QObject(parent)
{
    // A profile of its own, kept in memory only, so that the control's user agent and storage
    // touch no other view of the program.
    mProfile = new QWebEngineProfile(this);
    mPage = new WebEngineControlPage(mProfile, this);

    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("velvane-host-bridge"));
    // Injected at document creation so executeInHost exists before any of the page's scripts run.
    // Sub-frames do not get it.
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    // The channel library has to come first, because the bootstrap constructs a QWebChannel as
    // soon as it runs.
    bridge.setSourceCode(webChannelScript() + QLatin1Char('\n') + kBridgeBootstrap);
    mPage->scripts().insert(bridge);

    mChannel = new QWebChannel(this);
    // This name must match channel.objects.velvaneHost in the bootstrap; the page reaches call()
    // through it.
    mChannel->registerObject(QStringLiteral("velvaneHost"), this);
    mPage->setWebChannel(mChannel, QWebEngineScript::MainWorld);

    // The view belongs to the widget parent, not to this object. mView is a QPointer, so a view
    // deleted along with its parent reads as null.
    mView = new QWebEngineView(parent);
    mView->setPage(mPage);
    connect(mPage, &QWebEnginePage::loadFinished, this, guard([this](bool ok) {
        if (mClient)
            mClient->pageLoadFinished(ok);
    }));
    // Watches focus changes across the whole application; onFocusChanged narrows them down to the
    // view.
    connect(qApp, &QApplication::focusChanged, this,
            guard([this](QWidget* old, QWidget* now) { onFocusChanged(old, now); }));
}

WebEnginePageHost::~WebEnginePageHost()
{
    // Cleared first, so no report reaches the client while the pages go away.
    mClient = nullptr;
    // The view goes before its page, and every page (new-window catchers too) before the profile.
    delete mView.data();
    delete mPage;
    mPage = nullptr;
    // Deletes new-window catchers still waiting for their request. mPage is already deleted, so it
    // is no longer among the children.
    qDeleteAll(findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly));
    delete mProfile;
    mProfile = nullptr;
}

void WebEnginePageHost::setClient(WebPageHostClient* client)
{
    mClient = client;
}

QWidget* WebEnginePageHost::widget()
{
    return mView.data();
}

void WebEnginePageHost::setUserAgent(const QString& userAgent)
{
    mProfile->setHttpUserAgent(userAgent);
}

void WebEnginePageHost::setDeveloperExtrasEnabled(bool enabled)
{
    if (!enabled)
        mPage->setDevToolsPage(nullptr);
}

void WebEnginePageHost::loadFile(const QString& nativePath)
{
    mPage->load(QUrl::fromLocalFile(nativePath));
}

void WebEnginePageHost::runScript(const QString& script)
{
    mPage->runJavaScript(script, QWebEngineScript::MainWorld);
}

void WebEnginePageHost::evaluateScript(const QString& script, EvaluationCallback done)
{
    // The engine hands the value back later; done runs inside guarded at that point.
    mPage->runJavaScript(script, QWebEngineScript::MainWorld,
                         [done = std::move(done)](const QVariant& value) { guarded([&] { done(value); }); });
}

// Without a client the call is dropped. Otherwise every argument becomes text, and the page's
// current address goes along as the origin.
void WebEnginePageHost::call(const QString& method, const QVariantList& arguments)
{
    guarded([&] {
        if (!mClient)
            return;
        QStringList texts;
        texts.reserve(arguments.size());
        for (const QVariant& argument : arguments)
            texts.append(argumentText(argument));
        mClient->pageHostCall(method, texts, mPage->url());
    });
}

bool WebEnginePageHost::holdsWidget(QWidget* widget) const
{
    // True for the view itself or any widget inside it; a null widget never counts.
    return widget && mView && (widget == mView || mView->isAncestorOf(widget));
}

// Reports only transitions into or out of the view. Focus moving between two widgets that are both
// inside, or both outside, gives no report.
void WebEnginePageHost::onFocusChanged(QWidget* old, QWidget* now)
{
    if (!mClient)
        return;
    const bool had = holdsWidget(old);
    const bool has = holdsWidget(now);
    if (has && !had)
        mClient->pageFocusChanged(true);
    else if (had && !has)
        mClient->pageFocusChanged(false);
}
