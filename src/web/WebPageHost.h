#pragma once
// The seam between a web-hosted control and the web engine that shows its page. The control drives
// a WebPageHost and hears back through a WebPageHostClient; the program uses WebEnginePageHost, the
// tests a FakeWebPageHost.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

// What the page host reports to its control. Every call arrives on the main thread.
class WebPageHostClient {
public:
    virtual ~WebPageHostClient();
    // A frame wants to go to url; returns true to let it, false to cancel.
    virtual bool pageNavigationRequested(const QUrl& url, bool mainFrame) = 0;
    // The page asked for a new window; the address it wants follows as a navigation request.
    virtual void pageNewWindowRequested() = 0;
    // A document finished loading in the main frame (ok false when it failed).
    virtual void pageLoadFinished(bool ok) = 0;
    // The view or the page gained (true) or lost (false) the keyboard focus.
    virtual void pageFocusChanged(bool gained) = 0;
    // The page called executeInHost(method, ...); origin is the address of the document that called.
    virtual void pageHostCall(const QString& method, const QStringList& arguments, const QUrl& origin) = 0;
};

class WebPageHost {
public:
    using EvaluationCallback = std::function<void(const QVariant&)>;
    // Answers the page's prompt(message, defaultValue): the text typed, or nothing when cancelled.
    using PromptHandler = std::function<std::optional<QString>(const QString& message, const QString& defaultValue)>;

    virtual ~WebPageHost();
    // Sets who hears the page's reports; null detaches.
    virtual void setClient(WebPageHostClient* client) = 0;
    // The widget that shows the page, or null when the host shows nothing (a test double).
    virtual QWidget* widget() = 0;
    virtual void setUserAgent(const QString& userAgent) = 0;
    // Switches the page's developer tools on or off.
    virtual void setDeveloperExtrasEnabled(bool enabled) = 0;
    // Starts loading the local file at nativePath into the main frame.
    virtual void loadFile(const QString& nativePath) = 0;
    // Runs script in the page without waiting for it.
    virtual void runScript(const QString& script) = 0;
    // Runs script in the page and hands the value of its last expression to done, later, on the
    // main thread. done may never be called when the page goes away first.
    virtual void evaluateScript(const QString& script, EvaluationCallback done) = 0;

    // Who answers the page's prompt(); without one the host asks the user in a modal dialog of its
    // own (a host that shows nothing answers as cancelled).
    void setPromptHandler(PromptHandler handler) { mPromptHandler = std::move(handler); }
    const PromptHandler& promptHandler() const { return mPromptHandler; }

private:
    PromptHandler mPromptHandler;
};
