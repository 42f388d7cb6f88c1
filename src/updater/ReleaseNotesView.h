#pragma once
// The view that shows an update's release notes. The update window drives it through this
// interface; the program uses WebReleaseNotesView, the tests a recording double.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

class ReleaseNotesView {
public:
    virtual ~ReleaseNotesView();
    // The widget that shows the notes; the view owns it.
    virtual QWidget* widget() = 0;
    // The user agent of the requests the view makes from now on.
    virtual void setUserAgent(const QString& userAgent) = 0;
    // Starts loading url into the view.
    virtual void load(const QUrl& url) = 0;
    // Runs the Edit menu item named itemName ("EditClear", "EditCopy", "EditCut", "EditPaste",
    // "EditSelectAll") on the view; returns false for any other name.
    virtual bool editCommand(const QString& itemName) = 0;
};

// Makes the notes view of an update window as a child of parent.
using ReleaseNotesViewFactory = std::function<std::unique_ptr<ReleaseNotesView>(QWidget* parent)>;

// The web engine view, with a private profile that keeps nothing on disk. It loads only https or
// loopback addresses; a link the user follows opens in the desktop's browser, and the page gets
// no new windows.
class WebReleaseNotesView : public ReleaseNotesView {
public:
    explicit WebReleaseNotesView(QWidget* parent);
    ~WebReleaseNotesView() override;

    QWidget* widget() override;
    void setUserAgent(const QString& userAgent) override;
    void load(const QUrl& url) override;
    bool editCommand(const QString& itemName) override;

private:
    QPointer<QWebEngineView> mView;
    QWebEngineProfile* mProfile = nullptr;
};
