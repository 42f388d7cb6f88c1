#pragma once
// A page host for tests: records what the control asks of it and lets a test play the page's part.

#include "web/WebPageHost.h"

#include <QList>
#include <QPair>

class FakeWebPageHost : public WebPageHost {
public:
    void setClient(WebPageHostClient* client) override { mClient = client; }
    QWidget* widget() override { return nullptr; }
    void setUserAgent(const QString& userAgent) override { this->userAgent = userAgent; }
    void setDeveloperExtrasEnabled(bool enabled) override { developerExtras = enabled; }
    void loadFile(const QString& nativePath) override;
    void runScript(const QString& script) override { scripts.append(script); }
    void evaluateScript(const QString& script, EvaluationCallback done) override;

    // The page's side. Each forwards to the control and returns what it answered.
    bool navigate(const QUrl& url, bool mainFrame = true);
    void requestNewWindow();
    void finishLoading(bool ok = true);
    void changeFocus(bool gained);
    // Calls executeInHost from the loaded page (origin: the loaded file's address).
    void callHost(const QString& method, const QStringList& arguments = {});
    void callHostFrom(const QUrl& origin, const QString& method, const QStringList& arguments = {});
    // Answers the oldest evaluation still waiting; returns false when none waits.
    bool answerEvaluation(const QVariant& value);

    WebPageHostClient* client() const { return mClient; }
    QUrl loadedUrl() const { return QUrl::fromLocalFile(loadedFile); }

    QString userAgent;
    bool developerExtras = true;
    QString loadedFile;
    QStringList scripts;
    struct Evaluation {
        QString script;
        EvaluationCallback done;
    };
    QList<Evaluation> evaluations;
    // When set, evaluateScript answers at once with this function's result for the script.
    std::function<QVariant(const QString&)> evaluator;

private:
    WebPageHostClient* mClient = nullptr;
};
