/*
 * Shows release notes in a web engine view whose page applies its own navigation rule. NotesPage
 * lets subframes load without checks. It hands clicked http, https and mailto links to the
 * desktop, and it keeps the page where it is for every clicked link. Other main-frame loads are
 * left to UpdateUrls::isPermitted, and new windows are refused. WebReleaseNotesView creates the
 * view under the given parent, with the profile as the view's child and the page as a child of the
 * view using that profile.
 */
#include "updater/ReleaseNotesView.h"

#include "platform/DesktopServices.h"
#include "platform/Services.h"
#include "updater/UpdateUrls.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {
class NotesPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Subframe loads return true here without any address check.
        if (!isMainFrame)
            return true;
        if (type == NavigationTypeLinkClicked) {
            const QString scheme = url.scheme().toLower();
            if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto"))
                Services::desktop().openUrl(url);
            // A clicked link with any other scheme is dropped, neither opened nor loaded.
            return false;
        }
        // Typed, redirected or scripted main-frame loads land here.
        return UpdateUrls::isPermitted(url);
    }
    // Returning null refuses requests from the page for new windows or tabs.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};
} // namespace

ReleaseNotesView::~ReleaseNotesView() = default;

WebReleaseNotesView::WebReleaseNotesView(QWidget* parent)
{
    mView = new QWebEngineView(parent);
    mView->setObjectName(QStringLiteral("viewerChanges"));
    // No storage name: an off-the-record profile, so the notes leave no cookies or cache behind
    // and their user agent stays theirs.
    mProfile = new QWebEngineProfile(mView);
    mView->setPage(new NotesPage(mProfile, mView));
}

WebReleaseNotesView::~WebReleaseNotesView()
{
    // The QPointer is null when the parent widget has already deleted the view.
    if (!mView)
        return;
    // The page must go before its profile.
    delete mView->page();
    // The profile is a child of the view, so it goes with it.
    delete mView.data();
}

QWidget* WebReleaseNotesView::widget()
{
    return mView;
}

void WebReleaseNotesView::setUserAgent(const QString& userAgent)
{
    // The agent is set on the profile, so it applies to every later request of this view.
    mProfile->setHttpUserAgent(userAgent);
}

void WebReleaseNotesView::load(const QUrl& url)
{
    mView->load(url);
}

bool WebReleaseNotesView::editCommand(const QString& itemName)
{
    QWebEnginePage* page = mView->page();
    if (itemName == QLatin1String("EditCopy"))
        page->triggerAction(QWebEnginePage::Copy);
    else if (itemName == QLatin1String("EditCut"))
        page->triggerAction(QWebEnginePage::Cut);
    else if (itemName == QLatin1String("EditPaste"))
        page->triggerAction(QWebEnginePage::Paste);
    else if (itemName == QLatin1String("EditSelectAll"))
        page->triggerAction(QWebEnginePage::SelectAll);
    else if (itemName == QLatin1String("EditClear"))
        page->runJavaScript(QStringLiteral("document.execCommand('delete')"));
    else
        return false;
    return true;
}
