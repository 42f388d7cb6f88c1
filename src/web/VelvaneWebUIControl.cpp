/*
 * Hosts a web page inside a Qt widget. The constructors make the control the client of a
 * WebPageHost and lay the host's view over the control. Open writes the page, with its head from
 * SetupHeader and its body from SetupHTML, into a file in a private folder and loads that file;
 * the host then reports back through the WebPageHostClient methods. Scripts sent with ExecuteJS
 * wait in mBuffer until the page's ready call, which runs the set-up script, flushes the buffer
 * and raises ControlReady. Page calls are accepted only from the control's own page address, and
 * their JSON event packets become DebugMessage, Resized or ExecuteEvent; EvaluateJavaScript waits
 * for answers in nested loops that AbandonWaits and the destructor can end.
 */
#include "web/VelvaneWebUIControl.h"

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/FolderItem.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "web/PageFile.h"
#include "web/WebEnginePageHost.h"
#include "web/WebPageText.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDefaultName = QStringLiteral("VelvaneWebUIControl");

// The same page address, whatever fragment it carries.
QUrl withoutFragment(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

} // namespace

VelvaneWebUIControl::VelvaneWebUIControl(QWidget* parent)
    : QWidget(parent)
{
    mHost = std::make_unique<WebEnginePageHost>(this);
    mHost->setClient(this);
    placeView();
    // The object name becomes the id of the div that Open wraps SetupHTML in, so renaming the
    // control changes that id.
    setObjectName(kDefaultName);
}

VelvaneWebUIControl::VelvaneWebUIControl(std::unique_ptr<WebPageHost> host, QWidget* parent)
    : QWidget(parent), mHost(std::move(host))
{
    // Checked at once, since every other method calls through mHost without a null test.
    if (!mHost)
        throw NilObjectException(QStringLiteral("A web-hosted control needs a page host."));
    mHost->setClient(this);
    placeView();
    setObjectName(kDefaultName);
}

void VelvaneWebUIControl::placeView()
{
    QWidget* view = mHost->widget();
    // When the host gives no view, no layout is made and the control stays empty.
    if (!view)
        return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Focus that reaches the control (Tab, a click on its edge) goes on to the view, where the
    // page's keys arrive; the control itself takes no keys.
    setFocusProxy(view);
}

VelvaneWebUIControl::~VelvaneWebUIControl()
{
    // Running waits are ended first, so their loops quit and each EvaluateJavaScript returns
    // without a value. The client is then cleared, so the host keeps no pointer to a control that
    // is being destroyed.
    AbandonWaits();
    mHost->setClient(nullptr);
    // The view goes first so that nothing reads the page file while it is removed.
    mHost.reset();
    // Removing the folder deletes the page file with it.
    mPageFolder.reset();
}

void VelvaneWebUIControl::log(const QString& message)
{
    emit DebugMessage(MessageLevels::Log, message);
}

void VelvaneWebUIControl::Open()
{
    if (mOpened)
        return;
    // Set before anything can throw, so a failed opening still counts as the one opening and later
    // calls, the one from showEvent included, return at once.
    mOpened = true;

    emit Opening();
    mHost->setUserAgent(kUserAgent);
    EnableDevMode(false);

    // The subclass's head can be megabytes (the editor's library): the template with that head put
    // in is made once, in UTF-8, and each opening writes it around its own content without copying.
    const WebPageText::PageWithHead page = pageWithHead(SetupHeader());
    const QString content = QStringLiteral("<div id='") + objectName()
                            + QStringLiteral("' style='z-index:1;position:absolute;top:0;left:0;width:100%;"
                                             "height:100%;overflow:hidden;'>")
                            + SetupHTML() + QStringLiteral("</div>") + WebPageText::loaderMarkup;
    const QByteArray contentUtf8 = content.toUtf8();
    // When the template has no content mark (contentAt is negative), the template is written as it
    // is, without the control's div.
    QList<QByteArrayView> pieces{page.text};
    if (page.contentAt >= 0) {
        const QByteArrayView text(page.text);
        // The mark's kContentMarkSize bytes are dropped. For example, with contentAt 500 the file
        // gets template bytes 0 to 499, then the UTF-8 content, then the template from byte 500
        // plus the mark size onwards.
        pieces = {text.first(page.contentAt), contentUtf8,
                  text.sliced(page.contentAt + WebPageText::PageWithHead::kContentMarkSize)};
    }

    log(QStringLiteral("Setting up temporary file"));
    // A fresh folder that only this user can enter, so no one can put a file where ours will be.
    auto folder = std::make_unique<PrivatePageFolder>(AppPaths::temporary());
    if (!folder->isValid()) {
        log(QStringLiteral("Temporary file is Nil."));
        throw NilObjectException(QStringLiteral("Temporary file is Nil."));
    }
    const QString path = QDir(folder->path())
                             .filePath(QStringLiteral("VelvaneWebUIControl") + GenerateUUID() + QStringLiteral(".html"));
    log(QStringLiteral("Loading from: ") + QDir::toNativeSeparators(path));

    // A file already in place is never loaded in place of ours.
    if (QFileInfo::exists(path)) {
        log(QStringLiteral("Temporary file already exists."));
        throw IOException(QStringLiteral("The page file exists already: ") + path);
    }
    log(QStringLiteral("Creating temporary file."));
    writeNewPrivateFile(path, pieces);

    log(QStringLiteral("Waiting for temporary file."));
    if (!waitForFile(path, kPageFileWaitMs))
        throw IOException(QStringLiteral("The page file did not appear: ") + path);

    // Stored only once the file is in place. mPageUrl is set before loading starts, so the page's
    // first calls already pass the origin checks.
    mPageFolder = std::move(folder);
    mPageFile = path;
    mPageUrl = QUrl::fromLocalFile(path);
    log(QStringLiteral("Loading content."));
    mHost->loadFile(path);

    log(QStringLiteral("Raising Open."));
    emit Opening();
}

void VelvaneWebUIControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opens on the first showing; Open can throw, so it is called through guarded.
    if (!mOpened)
        guarded([this] { Open(); });
}

WebPageText::PageWithHead VelvaneWebUIControl::pageWithHead(const QString& header)
{
    // The base's own head scripts are joined and encoded once for the whole program, and every
    // page puts them after the subclass's header.
    static const QByteArray baseHead = (WebPageText::bridgeScript + WebPageText::consoleHook
                                        + WebPageText::resizeHook + WebPageText::loaderStyle)
                                           .toUtf8();
    // Short heads are encoded anew on each call: a 10 KiB head is 10240 bytes, below the 65536
    // minimum. Only longer heads reach the one-entry cache.
    if (header.size() < kHeaderCacheMinimum)
        return WebPageText::pageWithHead({header.toUtf8(), baseHead});
    // One entry: the text it holds keeps its data alive and unchanged (a change would detach it),
    // so the same data pointer and size mean the same text.
    static QString cachedHeader;
    static WebPageText::PageWithHead cachedPage;
    // Any other text, even with equal content, rebuilds the page and replaces the single entry.
    if (header.constData() != cachedHeader.constData() || header.size() != cachedHeader.size()) {
        cachedPage = WebPageText::pageWithHead({header.toUtf8(), baseHead});
        cachedHeader = header;
    }
    return cachedPage;
}

void VelvaneWebUIControl::PrepareHeader(const QString& header)
{
    // Only fills the cache when header is at least kHeaderCacheMinimum long; for a shorter head
    // the page is built and thrown away.
    pageWithHead(header);
}

QString VelvaneWebUIControl::SetupHeader()
{
    return {};
}

QString VelvaneWebUIControl::SetupHTML()
{
    return {};
}

QString VelvaneWebUIControl::SetupJavascriptFramework()
{
    return {};
}

// ---- Host to page ----

void VelvaneWebUIControl::ExecuteJS(const QStringList& lines)
{
    ExecuteJS(lines.join(QString()), false);
}

void VelvaneWebUIControl::ExecuteJS(const QString& script, bool force)
{
    // Queued scripts are kept unwrapped and RunBuffer joins them, so the whole batch is wrapped
    // once when it is sent.
    if (mReady || force)
        mHost->runScript(WebPageText::wrapScript(script));
    else
        mBuffer.append(script);
}

void VelvaneWebUIControl::RunBuffer()
{
    if (mBuffer.isEmpty())
        return;
    const QString joined = mBuffer.join(QString());
    // The buffer is emptied before sending. Force is needed because runReadinessSteps calls this
    // while mReady is still false.
    mBuffer.clear();
    ExecuteJS(joined, true);
}

void VelvaneWebUIControl::setReady(bool ready)
{
    // Computed before the store, so UIReady is raised only on the change from false to true;
    // setting true twice raises it once.
    const bool becameReady = ready && !mReady;
    mReady = ready;
    if (becameReady)
        emit UIReady();
}

// Shared with the page's callback, which may come after the wait has given up or never at all.
struct VelvaneWebUIControl::Evaluation {
    bool finished = false; // answered, timed out or abandoned: a later answer is dropped
    QVariant value;
    QEventLoop* loop = nullptr;
};

QVariant VelvaneWebUIControl::EvaluateJavaScript(const QString& script, int timeoutMs, WaitInput input)
{
    // Both this call and the callback hold the record, so a late answer still finds it alive after
    // this frame has returned.
    auto pending = std::make_shared<Evaluation>();
    QEventLoop loop;
    pending->loop = &loop;
    mHost->evaluateScript(script, [pending](const QVariant& value) {
        if (pending->finished)
            return;
        pending->finished = true;
        pending->value = value;
        if (pending->loop)
            pending->loop->quit();
    });
    // When the callback already ran inside evaluateScript, finished is set and no loop is needed.
    if (!pending->finished) {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        // Listed so that AbandonWaits can end this wait while the loop runs.
        mWaits.append(pending);
        // Whatever runs meanwhile may delete this control (its destructor abandons the wait).
        const QPointer<VelvaneWebUIControl> self(this);
        loop.exec(input == WaitInput::Held ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
        // If the control was deleted meanwhile, its list is gone, so only the shared record is
        // touched.
        if (self)
            mWaits.removeOne(pending);
    }
    // Cleared so that a callback after this frame ends cannot quit a loop that no longer exists.
    pending->loop = nullptr;
    if (!pending->finished) {
        pending->finished = true; // an answer that comes later is dropped
        return {};
    }
    // An abandoned wait also reaches this line, with finished set and no value stored, so it
    // returns no value as well.
    return pending->value;
}

void VelvaneWebUIControl::AbandonWaits()
{
    // Answered waits are skipped. Each wait ended here is only quit; removing it from mWaits is
    // left to its EvaluateJavaScript.
    for (const std::shared_ptr<Evaluation>& wait : std::as_const(mWaits)) {
        if (wait->finished)
            continue;
        wait->finished = true;
        if (wait->loop)
            wait->loop->quit();
    }
}

// ---- Page to host ----

void VelvaneWebUIControl::pageHostCall(const QString& method, const QStringList& arguments, const QUrl& origin)
{
    // Only the control's own page may talk to it.
    if (mPageUrl.isEmpty() || withoutFragment(origin) != withoutFragment(mPageUrl))
        return;
    // Handled from the event loop, not inside the engine's delivery, so that a handler may itself
    // wait for the page (EvaluateJavaScript) without blocking the call that is delivering it.
    QMetaObject::invokeMethod(
        this, [this, method, arguments] { guarded([&] { handleHostCall(method, arguments); }); },
        Qt::QueuedConnection);
}

void VelvaneWebUIControl::handleHostCall(const QString& method, const QStringList& arguments)
{
    // Method names match in any letter case, so "Ready" and "READY" are the same call.
    const auto is = [&method](const char* name) {
        return method.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("event")) {
        if (!arguments.isEmpty())
            HandleEvent(arguments.front());
    } else if (is("ready")) {
        runReadinessSteps();
    } else if (is("support")) {
        // Before ready, a support call with arguments asks the page to run its document-ready
        // script again; after ready the call is ignored.
        if (!mReady && !arguments.isEmpty())
            mHost->runScript(WebPageText::documentReadyScript);
    } else if (is("ui")) {
        // Unlike ready, this path neither sends the set-up scripts nor flushes mBuffer. It only
        // takes the ready state, raises ControlReady and hides the loader.
        if (!mReady) {
            setReady(true);
            emit ControlReady();
            mHost->runScript(WebPageText::loaderHideScript);
        }
    } else if (is("bodyBlur")) {
        focusLost();
    } else if (is("bodyFocus")) {
        focusReceived();
    }
}

void VelvaneWebUIControl::runReadinessSteps()
{
    if (mReady)
        return;
    // The scripts go out in this order: the focus hooks, then the subclass's set-up script, then
    // the queued scripts through RunBuffer.
    mHost->runScript(WebPageText::wrapScript(WebPageText::bodyFocusHooks)
                     + WebPageText::wrapScript(SetupJavascriptFramework()));
    RunBuffer();
    if (!mReady) {
        setReady(true);
        emit ControlReady();
        mHost->runScript(WebPageText::loaderHideScript);
    }
}

qint64 VelvaneWebUIControl::currentTick() const
{
    // Monotonic microseconds become sixtieths of a second: 1,500,000 µs gives 1,500,000 × 60 /
    // 1,000,000 = 90 ticks.
    return Services::clock().monotonicMicroseconds() * 60 / 1'000'000;
}

void VelvaneWebUIControl::HandleEvent(const QString& packet)
{
    // Empty packets and an empty JSON object carry nothing and are dropped before the repeat check
    // sees them.
    if (packet.isEmpty() || packet == QLatin1String("{}"))
        return;
    const qint64 now = currentTick();
    // Exact comparison: packets that differ only in letter case carry different content.
    if (packet == mLastEvent && now - mLastEventTime < kRepeatWindowTicks)
        return;
    // Only accepted packets move the window. The same packet at tick 100 and again at tick 115 is
    // dropped (15 < 20); at tick 125 it passes, since 125 − 100 = 25. Packets that later fail to
    // parse also move it.
    mLastEvent = packet;
    mLastEventTime = now;

    Json parsed;
    try {
        parsed = parseJson(packet.toUtf8());
    } catch (const InvalidJSONException&) {
        // A parse failure is treated like a packet that parses to null, so both give the same
        // InvalidPacket message.
        parsed = nullptr;
    }
    if (parsed.is_null()) {
        emit DebugMessage(MessageLevels::InvalidPacket, QStringLiteral("eventContent is not a valid JSON string: ") + packet);
        return;
    }
    if (!parsed.is_object() || !parsed.contains("name") || !parsed.contains("content")) {
        emit DebugMessage(MessageLevels::InvalidPacket, QStringLiteral("Invalid JSON packet received: ") + packet);
        return;
    }
    const Json& nameValue = parsed["name"];
    // A name that is not a string is matched by its compact JSON text, so a numeric name ends up
    // at ExecuteEvent.
    const QString name = toQt(nameValue.is_string() ? nameValue.get<std::string>() : toCompactJson(nameValue));
    const Json& content = parsed["content"];

    const auto is = [&name](const char* expected) {
        return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
    };
    const auto report = [&](MessageLevels level) {
        // Console and exception packets whose content is null raise no message.
        if (!content.is_null())
            emit DebugMessage(level, toQt(toCompactJson(content)));
    };
    // Names match in any letter case. Every name not recognised here goes to ExecuteEvent with its
    // content unchanged.
    if (is("consolelog"))
        report(MessageLevels::Log);
    else if (is("consolewarn"))
        report(MessageLevels::Warning);
    else if (is("consoleerror"))
        report(MessageLevels::Error);
    else if (is("exception"))
        report(MessageLevels::ScriptException);
    else if (is("resize"))
        emit Resized();
    else
        emit ExecuteEvent(name, content);
}

// ---- View notifications ----

void VelvaneWebUIControl::pageLoadFinished(bool)
{
    // The ok flag is ignored: a failed load also raises Resized and runs the document-ready
    // script.
    emit Resized();
    mHost->runScript(WebPageText::documentReadyScript);
}

bool VelvaneWebUIControl::isOwnPage(const QUrl& url) const
{
    return !mPageUrl.isEmpty() && withoutFragment(url) == withoutFragment(mPageUrl);
}

bool VelvaneWebUIControl::pageNavigationRequested(const QUrl& url, bool mainFrame)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    log(QStringLiteral("CancelLoad on '") + text + QStringLiteral("'"));
    // True lets the navigation go ahead, so before ready every address may load, the control's own
    // page included.
    if (!mReady)
        return true;
    // Frames inside the page do not take the control away from its page.
    if (!mainFrame)
        return true;
    // Reloading our own page (or moving within it) keeps the control where it is.
    if (isOwnPage(url))
        return true;
    // Once a new-window request has been seen (nothing shown here clears the flag), main-frame
    // addresses other than the control's page never load in the view. Only http and https
    // addresses are passed to the desktop opener.
    if (mNewWindow) {
        // Only web addresses go to the system's opener; anything else could start a program.
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            Services::desktop().openUrl(url);
        return false;
    }
    // The scheme here is the text before the first colon, so "about:blank" in any letter case is
    // refused without a signal.
    if (text.section(QLatin1Char(':'), 0, 0).compare(QLatin1String("about"), Qt::CaseInsensitive) == 0)
        return false;
    // Any address whose first four characters are "file", in any case, is reported as a drop and
    // not followed.
    if (text.left(4).compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
        emit FileDropped(text);
        return false;
    }
    // Once ready, the page never leaves: any other address would replace the control's page.
    return false;
}

void VelvaneWebUIControl::pageNewWindowRequested()
{
    mNewWindow = true;
}

void VelvaneWebUIControl::pageFocusChanged(bool gained)
{
    if (gained)
        focusReceived();
    else
        focusLost();
}

void VelvaneWebUIControl::focusReceived()
{
    // These guards keep FocusReceived and FocusLost alternating, whether the news comes from the
    // engine or from the page's bodyFocus and bodyBlur calls.
    if (mHasFocus)
        return;
    mHasFocus = true;
    emit FocusReceived();
}

void VelvaneWebUIControl::focusLost()
{
    if (!mHasFocus)
        return;
    mHasFocus = false;
    emit FocusLost();
}

// ---- Page helpers ----

void VelvaneWebUIControl::LoaderHide()
{
    ExecuteJS(WebPageText::loaderHideScript, false);
}

void VelvaneWebUIControl::LoaderShow()
{
    ExecuteJS(WebPageText::loaderShowScript, false);
}

void VelvaneWebUIControl::Refresh()
{
    update();
    if (QWidget* view = mHost->widget()) {
        view->update();
        // The page itself is drawn by the engine's widget inside the view.
        for (QWidget* part : view->findChildren<QWidget*>())
            part->update();
    }
}

void VelvaneWebUIControl::Refresh(int left, int top, int width, int height, bool immediately)
{
    const QRect area(left, top, width, height);
    // The view covers the control, and the engine's widget the view: each draws its own part.
    QList<QWidget*> parts{this};
    parts += findChildren<QWidget*>();
    for (QWidget* part : std::as_const(parts)) {
        // Each widget gets the area in its own coordinates, clipped to itself. For area
        // (10,10,50,50), a child placed at (5,5) gets (5,5,50,50) before clipping.
        const QRect own = QRect(part->mapFrom(this, area.topLeft()), area.size()) & part->rect();
        // Widgets that the area misses are not redrawn.
        if (own.isEmpty())
            continue;
        if (immediately)
            part->repaint(own);
        else
            part->update(own);
    }
}

bool VelvaneWebUIControl::IsEventImplemented(const QString& name) const
{
    // Both lists hold lower-case names, so letter case is ignored.
    const QString wanted = name.toLower();
    if (mHandledEvents.contains(wanted))
        return true;
    static const QStringList textEvents{QStringLiteral("setupheader"), QStringLiteral("setuphtml"),
                                        QStringLiteral("setupjavascriptframework")};
    if (!textEvents.contains(wanted))
        return false;
    // An override counts when the subclass declares it invokable; the base's own gives empty text.
    const QMetaObject* type = metaObject();
    // Only methods past the base's count are scanned, so each belongs to a subclass. A SetupHTML
    // declared Q_INVOKABLE there gives "setuphtml"; a plain virtual override is not found.
    for (int i = VelvaneWebUIControl::staticMetaObject.methodCount(); i < type->methodCount(); ++i)
        if (QString::fromLatin1(type->method(i).name()).toLower() == wanted)
            return true;
    return false;
}

void VelvaneWebUIControl::EnableDevMode(bool enabled)
{
    mHost->setDeveloperExtrasEnabled(enabled);
}

QString VelvaneWebUIControl::EscapeString(const QString& text)
{
    QString result = text;
    // Backslashes go first, so the backslashes added for quotes and line ends are not doubled
    // again.
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    result.replace(QLatin1Char('"'), QLatin1String("\\\""));
    result.replace(QLatin1Char('\''), QLatin1String("\\'"));
    // CR LF is tried before a lone CR, so one CR LF pair becomes a single \r\n escape, not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    result.replace(lineEnd, QStringLiteral("\\r\\n"));
    return result;
}

QString VelvaneWebUIControl::GenerateUUID()
{
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QRandomGenerator* generator = QRandomGenerator::global();
    QString result;
    result.reserve(25);
    // Each of the 25 picks is uniform over 52 letters, which gives 52^25 possible names.
    for (int i = 0; i < 25; ++i)
        result += alphabet.at(static_cast<qsizetype>(generator->bounded(static_cast<quint32>(alphabet.size()))));
    return result;
}

QString VelvaneWebUIControl::AddCSSFile(const FolderItem& file)
{
    // Gives no link for a null item, a missing item or a folder; the URL path is inserted as it
    // is, between single quotes.
    if (file.IsNull() || !file.Exists() || file.IsFolder())
        return {};
    return QStringLiteral("<link rel='stylesheet' href='") + file.URLPath() + QStringLiteral("'>");
}

QString VelvaneWebUIControl::AddJSFile(const FolderItem& file)
{
    if (file.IsNull() || !file.Exists() || file.IsFolder())
        return {};
    return QStringLiteral("<script src='") + file.URLPath() + QStringLiteral("'></script>");
}

QString VelvaneWebUIControl::ParseForIcon(const QString& text, const QImage* picture, int width, int height)
{
    // A tag is any text between < and > with neither character inside it.
    static const QRegularExpression tag(QStringLiteral("<[^<>]+>"));
    QString result;
    qsizetype copied = 0;
    bool anyTag = false;
    auto matches = tag.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        anyTag = true;
        result += text.mid(copied, match.capturedStart() - copied);
        const QString found = match.captured();
        if (found.left(3).compare(QLatin1String("<fa"), Qt::CaseInsensitive) == 0) {
            // The text between the brackets becomes the class: "<fa x>" gives <i class='fa
            // x'></i>.
            result += QStringLiteral("<i class='") + found.mid(1, found.size() - 2) + QStringLiteral("'></i>");
        } else if (picture && !picture->isNull()
                   && found.compare(QLatin1String("<icon>"), Qt::CaseInsensitive) == 0) {
            // The picture is encoded to PNG in memory for each <icon> tag and inlined as base64 at
            // the given pixel size.
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture->save(&buffer, "PNG");
            result += QStringLiteral("<img src='data:image/png;base64,") + QString::fromLatin1(png.toBase64())
                      + QStringLiteral("' style='width:") + QString::number(width) + QStringLiteral("px;height:")
                      + QString::number(height) + QStringLiteral("px;'>");
        } else {
            result += found;
        }
        copied = match.capturedEnd();
    }
    // Text without any tag comes back unchanged; otherwise the text after the last tag is
    // appended.
    if (!anyTag)
        return text;
    result += text.mid(copied);
    return result;
}

QMap<QString, QString> VelvaneWebUIControl::ParseHeaders(const QString& text)
{
    QString unified = text;
    // Line ends become CR, first CR LF and then lone LF, so "A\r\nB\nC" gives three lines.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    unified.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QStringList lines = unified.split(QLatin1Char('\r'));
    QMap<QString, QString> headers;
    // Starts at 1 to skip the first line; the first empty line ends the headers.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty())
            break;
        const QStringList parts = line.split(QStringLiteral(": "));
        // The name is the text before the first ": " and the value the text after it. A line
        // without ": " maps to an empty value, and a repeated name keeps its last value.
        headers.insert(parts.value(0), parts.value(1));
    }
    return headers;
}

QString VelvaneWebUIControl::ParseContent(const QString& text, const QString&)
{
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    unified.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const QString blank = QStringLiteral("\r\r");
    // For example, "H\r\n\r\nbody\r\n\r\nrest" becomes "H\r\rbody\r\rrest"; first is 1, start is 3
    // and second is 7, which gives "body".
    const qsizetype first = unified.indexOf(blank);
    if (first < 0)
        return {};
    const qsizetype start = first + blank.size();
    const qsizetype second = unified.indexOf(blank, start);
    // Without a second blank line, everything after the first one is returned.
    return second < 0 ? unified.mid(start) : unified.mid(start, second - start);
}
