#pragma once
// The page host of the program: a web engine view with a profile and page of its own, and the
// page's executeInHost calls carried over a web channel.

#include "web/WebPageHost.h"

#include <QObject>
#include <QPointer>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;
class WebEngineControlPage;

class WebEnginePageHost : public QObject, public WebPageHost {
    Q_OBJECT
public:
    // Creates the view as a child of parent.
    explicit WebEnginePageHost(QWidget* parent);
    ~WebEnginePageHost() override;

    void setClient(WebPageHostClient* client) override;
    QWidget* widget() override;
    void setUserAgent(const QString& userAgent) override;
    void setDeveloperExtrasEnabled(bool enabled) override;
    void loadFile(const QString& nativePath) override;
    void runScript(const QString& script) override;
    void evaluateScript(const QString& script, EvaluationCallback done) override;

    WebPageHostClient* client() const { return mClient; }
    QWebEngineProfile* profile() const { return mProfile; }

    // Called by the page's executeInHost through the web channel.
    Q_INVOKABLE void call(const QString& method, const QVariantList& arguments);

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    bool holdsWidget(QWidget* widget) const;

    WebPageHostClient* mClient = nullptr;
    QWebEngineProfile* mProfile = nullptr;
    WebEngineControlPage* mPage = nullptr;
    QPointer<QWebEngineView> mView;
    QWebChannel* mChannel = nullptr;
};
