#pragma once
// The update window and the whole updater behind Help > Check for Updates. Check probes the feed
// address, then creates the one hidden window, which reads the feed: when it offers a newer build
// for this machine the window shows the versions and the release notes modally; otherwise the user
// is told so (unless the check is silent) and the window goes. Download streams the file into the
// user's downloads folder while the window shrinks to a progress view, checks its MD5 digest on
// a thread when the feed gives one (and asks the user when it gives none), opens the file with
// its default application, closes, and asks the program to quit the way File > Quit does (the
// user can still keep it open). Every failure ends the check with a message (unless silent) and a
// later check starts afresh. While the user is asked whether to cancel, an ending of the download
// or of its digest waits for the answer: Yes cancels as it would mid-download, No goes on as if
// the question had not been asked. Messages and questions go through the prompter, the file is
// opened through the desktop services.

#include "updater/ReleaseNotesView.h"
#include "updater/UpdateDownload.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DigestThread;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

class VelvaneUpdater : public QDialog {
    Q_OBJECT
public:
    // Designed content size, and the height the download view shrinks to.
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 482;
    static constexpr int kCompactHeight = 172;
    // The probe holds the event loop this long at most.
    static constexpr int kProbeTimeoutMs = 1000;
    // The feed must have arrived whole this long after it was asked for, however it trickles in;
    // with the probe's bound this bounds the whole check, so a slow server cannot hold it (and
    // every later Check) forever.
    static constexpr int kFeedDeadlineMs = 60000;
    // What the network layer may hold of the feed between two reads; the server waits beyond it.
    static constexpr qint64 kFeedReadBufferBytes = 64 * 1024;
    // Period of the shrink animation.
    static constexpr int kAnimationPeriodMs = 20;
    static inline const QString kUserAgent = QStringLiteral("VelvaneUpdater 64");
    static inline const QString kCancelQuestion = QStringLiteral("Are you sure you wish to cancel the update process?");

    // Binds an Edit menu item (by name) to owner: while owner holds the focus, choosing the item
    // runs handler.
    using EditCommandBinder = std::function<void(QWidget* owner, const QString& itemName, std::function<bool()> handler)>;

    // What the updater needs of the program around it.
    struct Host {
        // The application's version ("1.0.0") and its non-release build number.
        QString versionText;
        qint64 buildNumber = 0;
        // Ends the program through its normal close path, which asks every window to close and
        // may be refused; called once the downloaded file is open and the update window has gone.
        // Empty means QCoreApplication::exit.
        std::function<void(int exitCode)> quit;
        // Routes the Edit menu to the release notes; empty leaves the menu alone.
        EditCommandBinder bindEditCommand;
        // Where downloads go; empty means the user's downloads folder.
        QString downloadsFolder;
        // The download's size bound and stall rule.
        UpdateDownload::Limits downloadLimits;
        // How long the feed may take to arrive.
        int feedDeadlineMs = kFeedDeadlineMs;
        // How long the probe may hold the event loop.
        int probeTimeoutMs = kProbeTimeoutMs;
        // Makes the release-notes view; empty means the web engine view.
        ReleaseNotesViewFactory notesView;
        // The platform keys looked up in the feed; empty means this machine's.
        QStringList platformKeys;
    };

    // Sets what the updater uses of the program for the checks that follow.
    static void setHost(Host host);
    static const Host& host();
    // Sets the host and registers the updater with the shell, which enables Check for Updates.
    static void install(Host host);

    // Starts a check of the feed at url for the application bundleId unless an update window
    // exists. A feed that cannot be reached, answers with any status but 200, or whose address is
    // neither https nor loopback is reported unless silent.
    static void Check(const QString& bundleId, const QString& url, bool silent, const QPixmap& logo);
    // True while an update window exists: checking, offered, downloading or checking the digest.
    static bool isChecking();

    // Texts the window shows; any part of the program may replace them. "%1" stands for the value
    // each one names.
    static inline QString TextCurrentVersion = QStringLiteral("Current Version: %1");
    static inline QString TextDigestingFile = QStringLiteral("Computing file hash... (%1%)");
    static inline QString TextDigestMismatch = QStringLiteral("File digest mismatch, cancelling...");
    static inline QString TextDownloading = QStringLiteral("Downloading Update (%1%)...");
    static inline QString TextDownloadingTitle = QStringLiteral("Downloading...");
    static inline QString TextLaunchingUpdate = QStringLiteral("Launching update...");
    static inline QString TextNewVersion = QStringLiteral("New Version: %1");
    static inline QString TextNo = QStringLiteral("No");
    static inline QString TextServerUnavailable = QStringLiteral("The update server is currently unavailable. Please try again later.");
    static inline QString TextUpdateAvailable = QStringLiteral("A new version is available");
    static inline QString TextUpdateUnavailable = QStringLiteral("You have the most recent version installed.");
    static inline QString TextYes = QStringLiteral("Yes");
    // %1: why the download failed.
    static inline QString TextDownloadFailed = QStringLiteral("The update could not be downloaded (%1). Please try again later.");
    static inline QString TextUnverifiedFile = QStringLiteral("The update server gives no digest to check the downloaded file against. Open it anyway?");
    // %1: the downloaded file.
    static inline QString TextLaunchFailed = QStringLiteral("The update was saved as %1 but could not be opened.");

    // Where a logo of logoSize is drawn on a canvas of canvasSize: scaled up or down to fill the
    // canvas along one axis, keeping its proportions, centred along the other.
    static QRectF logoRect(QSizeF canvasSize, QSizeF logoSize);
    // The index of the area whose centre is nearest to point (the sum of the horizontal and
    // vertical distances, cut to a whole number); the first of equals; -1 for no areas.
    static int nearestDisplay(const QList<QRect>& areas, QPointF point);
    // "#0.00": two decimals, a full stop, no grouping.
    static QString percentText(double percent);

signals:
    // The progress line and bar changed.
    void ProgressShown(const QString& text, int value);

protected:
    VelvaneUpdater(const QString& bundleId, const QString& url, bool quitOnComplete, bool silent, const QPixmap& logo);
    ~VelvaneUpdater() override;

    // Escape (wherever the focus is in the window) and a close request from the desktop press
    // Cancel.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void Event_Opening();
    void labelUpdate_Opening();
    void buttonDownload_Pressed();
    void buttonCancel_Pressed();
    void onFeedHeader();
    void onFeedData();
    void onFeedDeadline();
    void onContentReceived(QNetworkReply* reply);
    // Stops the feed request and ends the check as a server failure.
    void failFeed(const QString& logReason);
    void onDownloadProgress(qint64 received, qint64 total);
    void onDownloadComplete(const QString& path);
    void onDownloadFailed(const QString& reason);
    void onAnimation();
    void threadDigest_Progressed(double percent);
    void threadDigest_Digested(const QString& computed, const QString& failure);
    // Asks whether to open a file the feed gave no digest for; opens it or ends the window.
    void openUnverifiedFile();
    // Runs step now or, while the cancel question is open, keeps it for a No (a Yes drops it).
    void unlessAskingCancel(std::function<void()> step);

    void setDescription(const QString& notesUrl);
    void updateProgress(double percent);
    void showProgress(const QString& text, double percent);
    void launch();
    QString getUserDownloadsFolder() const;
    void moveToNearestDisplay();
    void centerOnCurrentDisplay();
    // A failed or declined check: the message unless silent, then the window goes.
    void endCheck(const QString& message, const QString& logReason);
    // Tells the user (the window hidden first), removes the unverified file and ends the window.
    void endWithMessage(const QString& message);
    void removeUnverifiedFile();
    // Clears the one-window record, stops everything the window started and lets it go.
    void destroy();

    static QPointer<VelvaneUpdater>& instance();

    QString bundleId;
    bool canceled = false;
    QString mdescription;
    QString digest;
    QString digestComputed;
    QString downloadedFile;
    QString downloadPath;
    QString downloadUrl;
    QPixmap logo;
    bool quitOnComplete = true;
    bool silent = false;
    QPointer<QNetworkReply> socket;
    // The feed's body as read so far, at most UpdateFeed::kMaxFeedBytes.
    QByteArray mFeedBody;
    QTimer* mFeedDeadline = nullptr;
    UpdateDownload* socketDownload = nullptr;
    QTimer* timerAnimation = nullptr;
    QString url;

    std::unique_ptr<QNetworkAccessManager> mNetwork;
    std::unique_ptr<ReleaseNotesView> mNotes;
    std::unique_ptr<DigestThread> threadDigest;
    bool mClosing = false;
    bool mLaunched = false;
    // True while the cancel question is open; mHeldEnding is what ended meanwhile (a download or
    // its digest ends once, so there is at most one).
    bool mAskingCancel = false;
    std::function<void()> mHeldEnding;

    QStackedWidget* pages = nullptr;
    QLabel* labelProgress = nullptr;
    QProgressBar* progress = nullptr;
    QWidget* viewerChanges = nullptr;
    QPushButton* buttonDownload = nullptr;
    QPushButton* buttonCancel = nullptr;
    QLabel* labelUpdate = nullptr;
    QLabel* labelCurrentVersion = nullptr;
    QLabel* labelNewVersion = nullptr;
    QWidget* canvasLogo = nullptr;
    // Controls that keep their distance to the window's bottom edge, with that distance.
    QList<QPair<QWidget*, int>> mBottomAnchored;
};
