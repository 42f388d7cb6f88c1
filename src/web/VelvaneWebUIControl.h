#pragma once
// The base of the controls that live inside a web view: it builds the control's page from the page
// template into a private file, loads it, queues host-to-page scripts until the page reports ready,
// and turns the page's calls into signals. Subclasses supply the page's head, body and set-up
// script by overriding SetupHeader, SetupHTML and SetupJavascriptFramework.

#include "platform/Json.h"
#include "web/WebPageHost.h"
#include "web/WebPageText.h"

#include <QMap>
#include <QMetaMethod>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <memory>

class FolderItem;
class PrivatePageFolder;
class QImage;

class VelvaneWebUIControl : public QWidget, protected WebPageHostClient {
    Q_OBJECT
public:
    // The level of a DebugMessage; the numbers are no order of severity.
    enum class MessageLevels { Log = 0, Warning = 1, ScriptException = 2, Error = 3, InvalidPacket = 4 };
    Q_ENUM(MessageLevels)

    // Sent with every request the control's page makes.
    static inline const QString kUserAgent = QStringLiteral("VelvaneWebUIControl/64");
    // How long EvaluateJavaScript waits for the page before it gives up, unless the caller or the
    // control's evaluationTimeoutMs says otherwise.
    static constexpr int kEvaluationTimeoutMs = 2000;
    // Equal packets closer together than this many ticks (sixtieths of a second) are one packet.
    static constexpr qint64 kRepeatWindowTicks = 20;
    // How long the opening waits for the page file to appear once written.
    static constexpr int kPageFileWaitMs = 2000;
    // Head texts at least this long keep their page (in UTF-8) for the next opening; shorter ones
    // cost less to put in again than to keep.
    static constexpr qsizetype kHeaderCacheMinimum = 64 * 1024;

    // Shows the page in a web engine view of its own.
    explicit VelvaneWebUIControl(QWidget* parent = nullptr);
    // Shows the page through host (for example a test double); host must not be null.
    explicit VelvaneWebUIControl(std::unique_ptr<WebPageHost> host, QWidget* parent = nullptr);
    // Removes the page file and its folder.
    ~VelvaneWebUIControl() override;

    // Builds the page into a new private file and starts loading it; raises Opening before and
    // after. Runs once per control (the first showing calls it too); later calls do nothing.
    // Throws NilObjectException when no page folder can be made and IOException when the page file
    // cannot be written or does not appear; no page is loaded then.
    void Open();
    bool isOpened() const { return mOpened; }

    // True once the page has reported ready; never becomes false again.
    bool isReady() const { return mReady; }
    // The page file of this control; empty until it has been opened.
    QString pageFilePath() const { return mPageFile; }
    QUrl pageUrl() const { return mPageUrl; }

    // What the user's input does while EvaluateJavaScript waits for the page: it is held back until
    // the wait is over (the getters' short waits, which nothing may interrupt), or it is handled as
    // it comes, so that the user can go on with the window, even end the wait with AbandonWaits.
    enum class WaitInput { Held, Handled };

    // How long EvaluateJavaScript waits for the page when the caller names no wait, as the getters
    // of the controls built on this one do: kEvaluationTimeoutMs unless a test lengthens it to its
    // own bound for a machine loaded with other work.
    int evaluationTimeoutMs = kEvaluationTimeoutMs;

    // Runs script in the page and returns the value of its last expression, waiting for it in a
    // nested event loop that treats the user's input as input says. Returns no value (an invalid
    // QVariant) when the page gives none, has not answered within timeoutMs or the wait was
    // abandoned.
    QVariant EvaluateJavaScript(const QString& script, int timeoutMs, WaitInput input = WaitInput::Held);
    // The same with the control's own wait (evaluationTimeoutMs), the user's input held meanwhile.
    QVariant EvaluateJavaScript(const QString& script) { return EvaluateJavaScript(script, evaluationTimeoutMs); }
    // Ends every wait of EvaluateJavaScript that runs now at once, as if the page had not
    // answered; their answers are dropped when they come. Deleting the control does the same.
    void AbandonWaits();

    // Hides or shows the loading overlay (queued like any script until the page is ready).
    virtual void LoaderHide();
    virtual void LoaderShow();

    // Makes the page for a head text that SetupHeader will return, ahead of the first opening that
    // uses it (a start-up warm-up calls it); the opening then finds it made.
    static void PrepareHeader(const QString& header);

    // Escapes text for a single- or double-quoted string of a page script: backslashes doubled,
    // quotes escaped, and every line end (CR LF, CR or LF) written as \r\n.
    static QString EscapeString(const QString& text);
    // 25 letters drawn uniformly from a-z and A-Z with a securely seeded generator; a name part.
    static QString GenerateUUID();

signals:
    // The page is ready and the queued scripts have been sent; raised once.
    void ControlReady();
    void DebugMessage(VelvaneWebUIControl::MessageLevels level, const QString& message);
    // A page packet that the base does not handle itself. Json is no registered meta type: connect
    // to it directly, not queued.
    void ExecuteEvent(const QString& name, const Json& content);
    // The ready page tried to go to a file address (a file dropped on it, say).
    void FileDropped(const QString& url);
    void FocusLost();
    void FocusReceived();
    // Twice per opening: first before anything else, then after the page load has started.
    void Opening();
    void Resized();
    // isReady went from false to true.
    void UIReady();

protected:
    // Joins lines with nothing between them and runs them through ExecuteJS(script, false).
    virtual void ExecuteJS(const QStringList& lines);
    // Runs script in the page inside the exception-reporting wrapper when the page is ready or
    // force is set; otherwise keeps it, unwrapped, for the moment the page becomes ready.
    virtual void ExecuteJS(const QString& script, bool force);
    // Stores the readiness flag; raises UIReady when it goes from false to true.
    void setReady(bool ready);

    // Text put into the page head before the base's own scripts; empty by default.
    virtual QString SetupHeader();
    // Markup put inside the control's div in the page body; empty by default.
    virtual QString SetupHTML();
    // Script run in the page (wrapped) when it first reports ready; empty by default.
    virtual QString SetupJavascriptFramework();

    // A stylesheet link / script element for an existing file; empty text for a null item, a
    // missing item or a folder.
    static QString AddCSSFile(const FolderItem& file);
    static QString AddJSFile(const FolderItem& file);
    // Turns "<fa ...>" tags into i elements and "<icon>" into an inline PNG of picture (when given);
    // keeps every other tag.
    static QString ParseForIcon(const QString& text, const QImage* picture, int width, int height);
    // The header lines of an HTTP-style message after its first line, up to the first empty line.
    static QMap<QString, QString> ParseHeaders(const QString& text);
    // The part between the first and the second blank line; the second argument is not used.
    static QString ParseContent(const QString& text, const QString& unused = {});

    // Asks for the whole control, the page's view included, to be redrawn at the next drawing
    // pass. The page is not reloaded.
    void Refresh();
    // Asks for the rectangle (in the control's coordinates) to be redrawn, the page's view where it
    // covers it included: at once, before returning, when immediately is set, else at the next
    // drawing pass. The page is not reloaded.
    void Refresh(int left, int top, int width, int height, bool immediately);

    // True when this control's class handles the event of that name (letter case ignored) that
    // this base declares: one of its signals that the class connected through handleEvent, or one
    // of the text events (SetupHeader, SetupHTML, SetupJavascriptFramework) that the class
    // overrides as an invokable method. False for every other name.
    bool IsEventImplemented(const QString& name) const;

    // Connects handler, on behalf of the subclass, to one of this base's event signals and records
    // the event as handled by the class (IsEventImplemented).
    template <typename Signal, typename Handler>
    QMetaObject::Connection handleEvent(Signal signal, Handler handler)
    {
        mHandledEvents.insert(QString::fromLatin1(QMetaMethod::fromSignal(signal).name()).toLower());
        return connect(this, signal, this, std::move(handler));
    }

    WebPageHost& host() { return *mHost; }
    void showEvent(QShowEvent* event) override;

    // WebPageHostClient
    bool pageNavigationRequested(const QUrl& url, bool mainFrame) override;
    void pageNewWindowRequested() override;
    void pageLoadFinished(bool ok) override;
    void pageFocusChanged(bool gained) override;
    void pageHostCall(const QString& method, const QStringList& arguments, const QUrl& origin) override;

private:
    // Lays the host's view over the whole control and hands the control's focus on to it.
    void placeView();
    static WebPageText::PageWithHead pageWithHead(const QString& header);
    void RunBuffer();
    void HandleEvent(const QString& packet);
    void handleHostCall(const QString& method, const QStringList& arguments);
    void runReadinessSteps();
    void focusReceived();
    void focusLost();
    void EnableDevMode(bool enabled);
    bool isOwnPage(const QUrl& url) const;
    qint64 currentTick() const;
    void log(const QString& message);

    // One answer that EvaluateJavaScript waits for.
    struct Evaluation;

    std::unique_ptr<WebPageHost> mHost;
    // The evaluations whose waits run now, the innermost last.
    QList<std::shared_ptr<Evaluation>> mWaits;
    std::unique_ptr<PrivatePageFolder> mPageFolder;
    QString mPageFile;
    QUrl mPageUrl;
    bool mOpened = false;
    QStringList mBuffer;
    bool mReady = false;
    bool mHasFocus = false;
    QString mLastEvent;
    qint64 mLastEventTime = 0;
    bool mNewWindow = false;
    // The lower-cased names of the events the subclass connected handlers to.
    QSet<QString> mHandledEvents;
};
