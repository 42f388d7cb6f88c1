/*
 * Plays the page's side for tests: page events go to the client only when one is set, and script
 * evaluations wait in a queue for the test to answer oldest first, unless an evaluator answers
 * them at once.
 */
#include "web/FakeWebPageHost.h"

void FakeWebPageHost::loadFile(const QString& nativePath)
{
    loadedFile = nativePath;
}

void FakeWebPageHost::evaluateScript(const QString& script, EvaluationCallback done)
{
    // With an evaluator set, done runs before evaluateScript returns and nothing is queued.
    if (evaluator) {
        done(evaluator(script));
        return;
    }
    evaluations.append({script, std::move(done)});
}

bool FakeWebPageHost::navigate(const QUrl& url, bool mainFrame)
{
    // With no client, every navigation counts as allowed.
    return mClient ? mClient->pageNavigationRequested(url, mainFrame) : true;
}

void FakeWebPageHost::requestNewWindow()
{
    if (mClient)
        mClient->pageNewWindowRequested();
}

void FakeWebPageHost::finishLoading(bool ok)
{
    if (mClient)
        mClient->pageLoadFinished(ok);
}

void FakeWebPageHost::changeFocus(bool gained)
{
    if (mClient)
        mClient->pageFocusChanged(gained);
}

void FakeWebPageHost::callHost(const QString& method, const QStringList& arguments)
{
    callHostFrom(loadedUrl(), method, arguments);
}

void FakeWebPageHost::callHostFrom(const QUrl& origin, const QString& method, const QStringList& arguments)
{
    if (mClient)
        mClient->pageHostCall(method, arguments, origin);
}

bool FakeWebPageHost::answerEvaluation(const QVariant& value)
{
    if (evaluations.isEmpty())
        return false;
    // Taken from the front, so answers go out in the order the evaluations were asked.
    Evaluation evaluation = evaluations.takeFirst();
    evaluation.done(value);
    return true;
}
