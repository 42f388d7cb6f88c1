#include "updater/VelvaneUpdater.h"

#include "platform/AppPaths.h"
#include "platform/DesktopServices.h"
#include "platform/Errors.h"
#include "platform/ModalOwner.h"
#include "platform/Prompter.h"
#include "platform/Services.h"
#include "platform/SlotGuard.h"
#include "platform/UpdaterContract.h"
#include "updater/FileDigest.h"
#include "updater/UpdateDownload.h"
#include "updater/UpdateFeed.h"
#include "updater/UpdateUrls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <cmath>
#include <utility>

namespace {
// The Edit menu items the release notes answer.
const QStringList kEditItems{QStringLiteral("EditClear"), QStringLiteral("EditCopy"), QStringLiteral("EditCut"),
                             QStringLiteral("EditPaste"), QStringLiteral("EditSelectAll")};
// Per period millisecond of the shrink animation: the window's height, the page panel's height
// and top, and the Cancel button's left.
constexpr double kShrinkHeightPerMs = 1.248;
constexpr double kShrinkPagesHeightPerMs = 0.44;
constexpr double kShrinkPagesTopPerMs = 0.36666666666666664;
constexpr double kShrinkCancelLeftPerMs = 0.4;

VelvaneUpdater::Host& currentHost()
{
    static VelvaneUpdater::Host host;
    return host;
}

// True while a probe runs: a second check that comes in through its event loop does nothing.
bool gProbing = false;

QString withValue(QString text, const QString& value)
{
    return text.replace(QStringLiteral("%1"), value);
}

void tell(const QString& message, QWidget* parent)
{
    Services::prompter().alert(QString(), message, parent);
}

// Asks a question with the buttons TextYes and TextNo; true when the user chose Yes. Dismissing
// the dialog answers No.
bool askYesNo(const QString& title, const QString& message, bool yesIsDefault, QWidget* parent)
{
    MessageRequest question;
    question.title = title;
    question.message = message;
    question.buttons = QStringList{VelvaneUpdater::TextYes, VelvaneUpdater::TextNo};
    question.defaultButton = yesIsDefault ? 0 : 1;
    question.cancelButton = 1;
    question.icon = yesIsDefault ? MessageRequest::Icon::Note : MessageRequest::Icon::Caution;
    question.parent = parent;
    return Services::prompter().showMessage(question) == 0;
}

// Cut toward zero, as every animated size and position is.
int cut(double value)
{
    return int(std::trunc(value));
}

// Draws the logo scaled to fill the canvas along one axis.
class LogoCanvas : public QWidget {
public:
    LogoCanvas(const QPixmap& logo, QWidget* parent) : QWidget(parent), mLogo(logo) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (mLogo.isNull())
            return;
        QPainter g(this);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawPixmap(VelvaneUpdater::logoRect(size(), mLogo.size()), mLogo, QRectF(mLogo.rect()));
    }

private:
    QPixmap mLogo;
};

class VelvaneUpdaterService : public UpdaterContract {
public:
    void Check(const QString& identifier, const QString& feedAddress, bool silent, const QPixmap& logo) override
    {
        VelvaneUpdater::Check(identifier, feedAddress, silent, logo);
    }
};

enum class ProbeResult { Ok, OtherStatus, NetworkFailure };

// A HEAD request to url with a time-out, waited for in a local event loop.
ProbeResult probe(const QUrl& url, int& status, QString& failure)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.head(UpdateUrls::request(url));
    UpdateUrls::watchRedirects(reply);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const int timeoutMs = VelvaneUpdater::host().probeTimeoutMs;
    timeout.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::unique_ptr<QNetworkReply> owned(reply);
    if (!reply->isFinished()) {
        reply->disconnect();
        reply->abort();
        failure = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        return ProbeResult::NetworkFailure;
    }
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0 || !UpdateUrls::refusedRedirect(reply).isEmpty()) {
        failure = reply->errorString();
        return ProbeResult::NetworkFailure;
    }
    return status == 200 ? ProbeResult::Ok : ProbeResult::OtherStatus;
}
} // namespace

void VelvaneUpdater::setHost(Host host)
{
    currentHost() = std::move(host);
}

const VelvaneUpdater::Host& VelvaneUpdater::host()
{
    return currentHost();
}

void VelvaneUpdater::install(Host host)
{
    setHost(std::move(host));
    Updater::install(std::make_shared<VelvaneUpdaterService>());
}

QPointer<VelvaneUpdater>& VelvaneUpdater::instance()
{
    static QPointer<VelvaneUpdater> window;
    return window;
}

bool VelvaneUpdater::isChecking()
{
    return instance() || gProbing;
}

void VelvaneUpdater::Check(const QString& bundleId, const QString& url, bool silent, const QPixmap& logo)
{
    if (isChecking())
        return;
    const QUrl feed(url);
    if (!UpdateUrls::isPermitted(feed)) {
        qWarning("Update check refused: the feed address %s is neither https nor loopback", qUtf8Printable(url));
        if (!silent)
            tell(TextServerUnavailable, nullptr);
        return;
    }
    QString failure;
    int status = 0;
    ProbeResult result;
    gProbing = true;
    try {
        result = probe(feed, status, failure);
    } catch (...) {
        gProbing = false;
        throw;
    }
    gProbing = false;
    if (result == ProbeResult::NetworkFailure) {
        qWarning("Update server unavailable: %s", qUtf8Printable(failure));
        if (!silent)
            tell(TextServerUnavailable, nullptr);
        return;
    }
    if (result == ProbeResult::OtherStatus) {
        qWarning("Update server unavailable: the feed answered HTTP %d", status);
        if (!silent)
            tell(TextServerUnavailable, nullptr);
        return;
    }
    // The window owns itself: every ending goes through destroy(), which deletes it later.
    instance() = new VelvaneUpdater(bundleId, url, true, silent, logo);
}

VelvaneUpdater::VelvaneUpdater(const QString& bundleId, const QString& url, bool quitOnComplete, bool silent,
                               const QPixmap& logo)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    this->bundleId = bundleId;
    this->url = url;
    this->logo = logo;
    this->silent = silent;
    this->quitOnComplete = quitOnComplete;

    mNetwork = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request = UpdateUrls::request(QUrl(url));
    // HTTP/1.1 stops reading the connection while the read buffer is full, so a server that sends
    // faster than we read waits instead of filling memory.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    socket = mNetwork->get(request);
    socket->setReadBufferSize(kFeedReadBufferBytes);
    UpdateUrls::watchRedirects(socket);
    connect(socket, &QNetworkReply::metaDataChanged, this, guard([this] { onFeedHeader(); }));
    connect(socket, &QNetworkReply::readyRead, this, guard([this] { onFeedData(); }));
    connect(socket, &QNetworkReply::finished, this, guard([this, reply = socket.data()] { onContentReceived(reply); }));
    // A deadline for the whole feed, not a transfer time-out: each byte would restart that.
    mFeedDeadline = new QTimer(this);
    mFeedDeadline->setSingleShot(true);
    connect(mFeedDeadline, &QTimer::timeout, this, guard([this] { onFeedDeadline(); }));
    mFeedDeadline->start(currentHost().feedDeadlineMs);

    setObjectName(QStringLiteral("VelvaneUpdater"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The user cannot resize the window; only the download view's animation changes its height.
    setFixedSize(kWidth, kHeight);
    setSizeGripEnabled(false);
    createControls();
    labelUpdate_Opening();
    Event_Opening();
    qApp->installEventFilter(this);
}

VelvaneUpdater::~VelvaneUpdater()
{
    qApp->removeEventFilter(this);
    if (instance() == this)
        instance() = nullptr;
    if (socket)
        socket->abort();
    // Waits for a running digest to notice and stop (one chunk at most).
    threadDigest.reset();
    // Deleted without an ending (the program went while the cancel question was open): the file
    // was neither checked nor opened, and nothing will tell the user it is there.
    if (!mClosing)
        removeUnverifiedFile();
    delete socketDownload;
}

void VelvaneUpdater::createControls()
{
    // The labels keep black text on the standard background; on a dark desktop that would vanish,
    // so they take the palette's own text colour there.
    const bool darkBackground = palette().color(QPalette::Window).lightness() < 128;
    const auto makeLabel = [&](const char* name, QWidget* parent, QRect geometry) {
        auto* label = new QLabel(parent);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(geometry);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, darkBackground ? palette().color(QPalette::WindowText) : QColor(0, 0, 0));
        label->setPalette(p);
        return label;
    };
    // Page controls are placed in window coordinates less the page panel's own top.
    constexpr int kPagesTop = 116;

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(0, kPagesTop, 600, 314);
    pages->setFocusPolicy(Qt::NoFocus);
    auto* notesPage = new QWidget(pages);
    auto* progressPage = new QWidget(pages);
    pages->addWidget(notesPage);
    pages->addWidget(progressPage);
    pages->setCurrentIndex(0);
    notesPage->installEventFilter(this);

    labelProgress = makeLabel("labelProgress", progressPage, QRect(22, 136 - kPagesTop, 560, 43));
    labelProgress->setAlignment(Qt::AlignCenter);
    labelProgress->setWordWrap(true);
    labelProgress->setAutoFillBackground(true);

    progress = new QProgressBar(progressPage);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setGeometry(20, 176 - kPagesTop, 560, 20);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);

    const ReleaseNotesViewFactory& makeNotes = currentHost().notesView;
    mNotes = makeNotes ? makeNotes(notesPage) : std::make_unique<WebReleaseNotesView>(notesPage);
    viewerChanges = mNotes->widget();
    viewerChanges->setObjectName(QStringLiteral("viewerChanges"));
    viewerChanges->setGeometry(0, 0, 600, 310);
    if (const EditCommandBinder& bind = currentHost().bindEditCommand) {
        for (const QString& item : kEditItems) {
            bind(viewerChanges, item, [window = QPointer<VelvaneUpdater>(this), item] {
                return window && window->mNotes && window->mNotes->editCommand(item);
            });
        }
    }

    // Pressed with the mouse, Return (the default button) or Escape (Cancel): never tab stops.
    const auto makeButton = [this](const char* name, const QString& caption, QRect geometry, void (VelvaneUpdater::*pressed)()) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(geometry);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, guard([this, pressed] { (this->*pressed)(); }));
        return button;
    };
    buttonDownload = makeButton("buttonDownload", QStringLiteral("Download"), QRect(480, 442, 100, 20),
                                &VelvaneUpdater::buttonDownload_Pressed);
    buttonDownload->setDefault(true);
    buttonCancel = makeButton("buttonCancel", QStringLiteral("Cancel"), QRect(368, 442, 100, 20),
                              &VelvaneUpdater::buttonCancel_Pressed);

    labelUpdate = makeLabel("labelUpdate", this, QRect(116, 20, 464, 20));
    QFont bold = labelUpdate->font();
    bold.setBold(true);
    labelUpdate->setFont(bold);
    labelUpdate->setWordWrap(true);
    labelCurrentVersion = makeLabel("labelCurrentVersion", this, QRect(140, 52, 440, 20));
    labelNewVersion = makeLabel("labelNewVersion", this, QRect(140, 84, 440, 20));

    canvasLogo = new LogoCanvas(logo, this);
    canvasLogo->setObjectName(QStringLiteral("canvasLogo"));
    canvasLogo->setGeometry(20, 20, 84, 84);
    canvasLogo->setFocusPolicy(Qt::NoFocus);
    canvasLogo->setAutoFillBackground(true);

    for (QWidget* control : {static_cast<QWidget*>(buttonDownload), static_cast<QWidget*>(buttonCancel),
                             static_cast<QWidget*>(labelUpdate), static_cast<QWidget*>(labelCurrentVersion),
                             static_cast<QWidget*>(labelNewVersion)})
        mBottomAnchored.append({control, kHeight - control->y()});
}

void VelvaneUpdater::Event_Opening()
{
    setWindowTitle(TextUpdateAvailable);
    moveToNearestDisplay();
}

void VelvaneUpdater::labelUpdate_Opening()
{
    labelUpdate->setText(TextUpdateAvailable);
}

void VelvaneUpdater::onFeedHeader()
{
    if (!socket || mClosing)
        return;
    const QVariant announced = socket->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && announced.toLongLong() > UpdateFeed::kMaxFeedBytes)
        failFeed(QStringLiteral("the feed announces %1 bytes, more than the %2 a feed may have")
                     .arg(announced.toLongLong())
                     .arg(UpdateFeed::kMaxFeedBytes));
}

void VelvaneUpdater::onFeedData()
{
    if (!socket || mClosing)
        return;
    // Read as it comes and refused past the limit, whatever length the server gave. (The limit
    // counts the bytes after decompression, so a compressed feed cannot slip past it either.)
    const qint64 available = socket->bytesAvailable();
    if (mFeedBody.size() + available > UpdateFeed::kMaxFeedBytes)
        return failFeed(QStringLiteral("the feed is larger than %1 bytes").arg(UpdateFeed::kMaxFeedBytes));
    mFeedBody += socket->read(available);
}

void VelvaneUpdater::onFeedDeadline()
{
    if (!socket || mClosing)
        return;
    failFeed(QStringLiteral("the feed did not arrive within %1 seconds").arg(currentHost().feedDeadlineMs / 1000.0));
}

void VelvaneUpdater::failFeed(const QString& logReason)
{
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
    mFeedBody.clear();
    endCheck(TextServerUnavailable, logReason);
}

void VelvaneUpdater::onContentReceived(QNetworkReply* reply)
{
    if (reply != socket || mClosing)
        return;
    onFeedData();
    if (reply != socket || mClosing)
        return;
    mFeedDeadline->stop();
    socket = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No answer, or an answer that broke off (cut short, stalled, too large, refused redirect).
    if (status == 0 || (status == 200 && reply->error() != QNetworkReply::NoError)) {
        const QUrl refused = UpdateUrls::refusedRedirect(reply);
        return endCheck(TextServerUnavailable, refused.isEmpty() ? reply->errorString()
                                                                  : QStringLiteral("redirect refused: ") + refused.toDisplayString());
    }
    if (status != 200)
        return endCheck(TextServerUnavailable, QStringLiteral("the feed answered HTTP %1").arg(status));

    const QByteArray body = std::exchange(mFeedBody, {});
    const FeedVerdict verdict = UpdateFeed::evaluate(body, bundleId, currentHost().buildNumber,
                                                     currentHost().platformKeys.isEmpty() ? UpdateFeed::platformKeys()
                                                                                          : currentHost().platformKeys,
                                                     reply->url());
    if (verdict.kind == FeedVerdict::Kind::UpToDate)
        return endCheck(TextUpdateUnavailable, verdict.reason);
    if (verdict.kind == FeedVerdict::Kind::Unusable)
        return endCheck(TextServerUnavailable, verdict.reason);

    labelCurrentVersion->setText(withValue(TextCurrentVersion, currentHost().versionText));
    labelNewVersion->setText(withValue(TextNewVersion, verdict.offer.versionString));
    setDescription(verdict.offer.notes.toString());
    downloadUrl = verdict.offer.download.toString(QUrl::FullyEncoded);
    digest = verdict.offer.digest;
    setWindowModality(Qt::ApplicationModal);
    // The window has no parent widget: without an owner the window manager would let the window
    // it blocks be raised over it.
    ModalOwner::attach(*this);
    show();
    raise();
    activateWindow();
}

void VelvaneUpdater::setDescription(const QString& notesUrl)
{
    mdescription = notesUrl;
    if (notesUrl.isEmpty())
        return;
    mNotes->setUserAgent(kUserAgent);
    mNotes->load(QUrl(notesUrl));
}

void VelvaneUpdater::endCheck(const QString& message, const QString& logReason)
{
    qWarning("Update check ended: %s", qUtf8Printable(logReason));
    if (!silent)
        tell(message, nullptr);
    destroy();
}

void VelvaneUpdater::destroy()
{
    mClosing = true;
    if (instance() == this)
        instance() = nullptr;
    if (timerAnimation)
        timerAnimation->stop();
    if (mFeedDeadline)
        mFeedDeadline->stop();
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
    if (socketDownload)
        socketDownload->abort();
    hide();
    deleteLater();
}

void VelvaneUpdater::reject()
{
    if (!mClosing && buttonCancel->isEnabled())
        buttonCancel->click();
}

void VelvaneUpdater::closeEvent(QCloseEvent* event)
{
    if (mClosing) {
        event->accept();
        return;
    }
    event->ignore();
    reject();
}

void VelvaneUpdater::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    for (const auto& [control, distance] : std::as_const(mBottomAnchored))
        control->move(control->x(), height() - distance);
}

bool VelvaneUpdater::eventFilter(QObject* watched, QEvent* event)
{
    // Escape is Cancel wherever the focus is in the window. The release-notes view takes every
    // key it is given (the page never hands Escape back), so the key is caught on its way there.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && static_cast<QWidget*>(watched)->window() == this && isVisible()) {
            reject();
            return true;
        }
    }
    // The notes view fills its page but for a 4-point margin at the bottom.
    if (event->type() == QEvent::Resize && viewerChanges && watched == viewerChanges->parent()) {
        const auto* page = static_cast<QWidget*>(watched);
        viewerChanges->setGeometry(0, 0, page->width(), std::max(0, page->height() - 4));
    }
    return QDialog::eventFilter(watched, event);
}

void VelvaneUpdater::buttonDownload_Pressed()
{
    canceled = false;
    buttonDownload->hide();
    buttonDownload->setEnabled(false);
    canvasLogo->hide();
    buttonDownload->setDefault(false);
    buttonCancel->setDefault(true);
    setWindowTitle(TextDownloadingTitle);
    if (!timerAnimation) {
        timerAnimation = new QTimer(this);
        timerAnimation->setInterval(kAnimationPeriodMs);
        connect(timerAnimation, &QTimer::timeout, this, guard([this] { onAnimation(); }));
        timerAnimation->start();
    }
    if (socketDownload)
        return;
    try {
        socketDownload = new UpdateDownload(*mNetwork, QUrl(downloadUrl), getUserDownloadsFolder(),
                                            currentHost().downloadLimits, this);
    } catch (const RuntimeException& error) {
        endWithMessage(withValue(TextDownloadFailed, error.Message()));
        return;
    }
    downloadPath = socketDownload->filePath();
    connect(socketDownload, &UpdateDownload::progress, this, guard([this](qint64 received, qint64 total) {
        onDownloadProgress(received, total);
    }));
    connect(socketDownload, &UpdateDownload::completed, this, guard([this](const QString& path) { onDownloadComplete(path); }));
    connect(socketDownload, &UpdateDownload::failed, this, guard([this](const QString& reason) { onDownloadFailed(reason); }));
    pages->setCurrentIndex(1);
    updateProgress(0);
}

QString VelvaneUpdater::getUserDownloadsFolder() const
{
    QString folder = currentHost().downloadsFolder;
    if (folder.isEmpty())
        folder = AppPaths::downloads();
    if (folder.isEmpty())
        folder = AppPaths::temporary();
    if (!QDir().mkpath(folder))
        throw IOException(QStringLiteral("Cannot create the folder %1").arg(folder));
    return folder;
}

void VelvaneUpdater::onDownloadProgress(qint64 received, qint64 total)
{
    if (canceled)
        return;
    updateProgress(total > 0 ? double(received) / double(total) * 100.0 : 0.0);
}

QString VelvaneUpdater::percentText(double percent)
{
    return QString::number(percent, 'f', 2);
}

void VelvaneUpdater::updateProgress(double percent)
{
    setWindowTitle(TextDownloadingTitle);
    showProgress(withValue(TextDownloading, percentText(percent)), percent);
}

void VelvaneUpdater::showProgress(const QString& text, double percent)
{
    labelProgress->setText(text);
    progress->setValue(cut(percent));
    // The progress line's box reaches over the bar's top edge, so each new text repaints that strip
    // of the bar, which then counts its value as painted and skips its own repaint of a small step:
    // the fill would follow only along the top. The whole bar is painted at every step instead.
    progress->update();
    emit ProgressShown(text, progress->value());
}

void VelvaneUpdater::onDownloadComplete(const QString& path)
{
    if (canceled)
        return;
    updateProgress(100);
    downloadedFile = path;
    if (!digest.isEmpty()) {
        // The digest runs even while the cancel question is open; only its verdict waits.
        threadDigest = std::make_unique<DigestThread>(downloadedFile);
        connect(threadDigest.get(), &DigestThread::progressed, this,
                guard([this](double percent) { threadDigest_Progressed(percent); }));
        connect(threadDigest.get(), &DigestThread::digested, this,
                guard([this](const QString& computed, const QString& failure) { threadDigest_Digested(computed, failure); }));
        threadDigest->start(QThread::NormalPriority);
        return;
    }
    unlessAskingCancel([this] { openUnverifiedFile(); });
}

void VelvaneUpdater::openUnverifiedFile()
{
    // Unverified code is opened only when the user says so; No is the default. The window may
    // have gone while the question was open.
    const QPointer<VelvaneUpdater> self(this);
    const bool open = askYesNo(windowTitle(), TextUnverifiedFile, false, this);
    if (!self)
        return;
    if (!open || canceled) {
        removeUnverifiedFile();
        destroy();
        return;
    }
    launch();
}

void VelvaneUpdater::onDownloadFailed(const QString& reason)
{
    if (canceled)
        return;
    unlessAskingCancel([this, reason] { endWithMessage(withValue(TextDownloadFailed, reason)); });
}

void VelvaneUpdater::unlessAskingCancel(std::function<void()> step)
{
    if (!mAskingCancel)
        return step();
    Q_ASSERT(!mHeldEnding);
    mHeldEnding = std::move(step);
}

void VelvaneUpdater::threadDigest_Progressed(double percent)
{
    if (canceled)
        return;
    showProgress(withValue(TextDigestingFile, percentText(percent)), percent);
}

void VelvaneUpdater::threadDigest_Digested(const QString& computed, const QString& failure)
{
    if (canceled)
        return;
    digestComputed = computed;
    unlessAskingCancel([this, failure] {
        if (!failure.isEmpty())
            return endWithMessage(withValue(TextDownloadFailed, failure));
        if (digestComputed.isEmpty() || digest.compare(digestComputed, Qt::CaseInsensitive) != 0)
            return endWithMessage(TextDigestMismatch);
        launch();
    });
}

void VelvaneUpdater::endWithMessage(const QString& message)
{
    canceled = true;
    hide();
    removeUnverifiedFile();
    tell(message, nullptr);
    destroy();
}

void VelvaneUpdater::removeUnverifiedFile()
{
    if (socketDownload)
        socketDownload->abort();
    if (!mLaunched && !downloadedFile.isEmpty())
        QFile::remove(downloadedFile);
}

void VelvaneUpdater::launch()
{
    mLaunched = true;
    showProgress(TextLaunchingUpdate, progress->value());
    if (!Services::desktop().openFile(downloadPath)) {
        canceled = true;
        hide();
        tell(withValue(TextLaunchFailed, QDir::toNativeSeparators(downloadPath)), nullptr);
        destroy();
        return;
    }
    // The window goes before the program asks its windows to close: their questions must not
    // wait behind it, and when the user keeps the program open the update is already under way.
    destroy();
    if (!quitOnComplete)
        return;
    if (const auto& quit = currentHost().quit)
        quit(0);
    else
        QCoreApplication::exit(0);
}

void VelvaneUpdater::buttonCancel_Pressed()
{
    // One question at a time: Escape can still reach the window while it is open.
    if (mAskingCancel)
        return;
    // Until the answer, a download or digest that ends is held (unlessAskingCancel): opening the
    // update and quitting the program behind an open question would leave it on screen with no
    // say, and its Yes could no longer cancel anything.
    const QPointer<VelvaneUpdater> self(this);
    bool confirmed = false;
    {
        mAskingCancel = true;
        const auto asked = qScopeGuard([&] {
            if (self)
                mAskingCancel = false;
        });
        confirmed = askYesNo(windowTitle(), kCancelQuestion, true, nullptr);
    }
    // The window may have been deleted while the question was open.
    if (!self || mClosing)
        return;
    std::function<void()> held = std::exchange(mHeldEnding, {});
    if (!confirmed) {
        if (held)
            held();
        return;
    }
    canceled = true;
    buttonCancel->setEnabled(false);
    buttonDownload->setEnabled(false);
    removeUnverifiedFile();
    destroy();
}

void VelvaneUpdater::onAnimation()
{
    if (mClosing)
        return;
    const int period = timerAnimation->interval();
    if (height() <= kCompactHeight || canceled) {
        timerAnimation->stop();
        setFixedHeight(kCompactHeight);
        centerOnCurrentDisplay();
        return;
    }
    const int pagesTop = pages->y();
    setFixedHeight(cut(height() - kShrinkHeightPerMs * period));
    centerOnCurrentDisplay();
    pages->resize(pages->width(), cut(pages->height() - kShrinkPagesHeightPerMs * period));
    pages->move(pages->x(), cut(pagesTop - kShrinkPagesTopPerMs * period));
    buttonCancel->move(cut(buttonCancel->x() - kShrinkCancelLeftPerMs * period), buttonCancel->y());
}

QRectF VelvaneUpdater::logoRect(QSizeF canvasSize, QSizeF logoSize)
{
    const double w = logoSize.width();
    const double h = logoSize.height();
    double ratioW = w > 0 ? canvasSize.width() / w : 1.0;
    double ratioH = h > 0 ? canvasSize.height() / h : 1.0;
    if (ratioW == 0)
        ratioW = 1;
    if (ratioH == 0)
        ratioH = 1;
    const double s = std::min(ratioW, ratioH);
    return QRectF((canvasSize.width() - w * s) / 2, (canvasSize.height() - h * s) / 2, w * s, h * s);
}

int VelvaneUpdater::nearestDisplay(const QList<QRect>& areas, QPointF point)
{
    int chosen = -1;
    qint64 best = 0;
    for (int i = 0; i < areas.size(); ++i) {
        const QRect& area = areas[i];
        const double x = area.left() + area.width() / 2.0;
        const double y = area.top() + area.height() / 2.0;
        const qint64 distance = qint64(std::trunc(std::abs(x - point.x()) + std::abs(y - point.y())));
        if (chosen < 0 || distance < best) {
            chosen = i;
            best = distance;
        }
    }
    return chosen;
}

namespace {
QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}
} // namespace

void VelvaneUpdater::moveToNearestDisplay()
{
    const QList<QRect> areas = availableAreas();
    const QRectF frame = frameGeometry();
    const int chosen = nearestDisplay(areas, frame.center());
    if (chosen < 0)
        return;
    const QRect& area = areas[chosen];
    const int left = area.left() + cut((area.width() - width()) / 2.0);
    const int top = area.top() + cut((area.height() - height()) / 2.0);
    setGeometry(left, top, width(), height());
}

void VelvaneUpdater::centerOnCurrentDisplay()
{
    // The shrinking window stays centred on the display it is on.
    const QList<QRect> areas = availableAreas();
    const QRect frame = frameGeometry();
    const int chosen = nearestDisplay(areas, QRectF(frame).center());
    if (chosen < 0)
        return;
    const QRect& area = areas[chosen];
    move(area.left() + cut((area.width() - frame.width()) / 2.0), area.top() + cut((area.height() - frame.height()) / 2.0));
}
