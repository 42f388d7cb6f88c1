#pragma once
// One download of an update file into a folder. The file is created fresh under the name the
// address ends in (numbered when that name is taken, never written through a symbolic link) and
// the body is streamed into it through a bounded read buffer, so memory use stays flat however
// fast the server sends and however slowly the disk takes it. The download completes only after a
// 2xx answer whose body arrived whole (its length matches when the server announced one); every
// other ending fails it and removes the partial file: a body larger than announced or than
// kMaxDownloadBytes, a write failure (a full disk), or too little progress for the stall window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class UpdateDownload : public QObject {
    Q_OBJECT
public:
    // No update installer comes near this size; a body past it is refused rather than filling the disk.
    static constexpr qint64 kMaxDownloadBytes = 4LL * 1024 * 1024 * 1024;
    // The stall rule: the time from the request on is cut into windows of kStallWindowMs, and a
    // download that receives fewer than kMinBytesPerStallWindow bytes in one of them fails, so a
    // stalled or crawling download ends within two windows. A trickle of a few bytes now and then
    // keeps no download alive, while a slow but working line (0.5 KB/s and up) gets through.
    static constexpr int kStallWindowMs = 30000;
    static constexpr qint64 kMinBytesPerStallWindow = 16 * 1024;
    // What the network layer may hold for us between two reads; the server waits beyond it.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    struct Limits {
        qint64 maxBytes = kMaxDownloadBytes;
        int stallWindowMs = kStallWindowMs;
        qint64 minBytesPerStallWindow = kMinBytesPerStallWindow;
        // 0 lets the network layer buffer without bound (for comparison only).
        qint64 readBufferBytes = kReadBufferBytes;
    };

    // Creates the target file in folder and starts the GET of url. Throws IOException when no
    // file can be created there, or when url names no usable file.
    UpdateDownload(QNetworkAccessManager& network, const QUrl& url, const QString& folder, Limits limits,
                   QObject* parent = nullptr);
    // An unfinished download is aborted and its partial file removed.
    ~UpdateDownload() override;

    // The file name an address gives: its last path segment, decoded, without query or
    // fragment. Empty for an empty, "." or ".." segment, and for one holding a separator or a
    // control character. A leading ":" is an ordinary character.
    static QString fileNameFor(const QUrl& url);
    // Creates a new empty file named name in folder, or "name (2).ext", "name (3).ext", ... when
    // the name is taken (by a file, a folder or a link); never follows a link. Returns the
    // opened file. Throws IOException when none can be created.
    static std::unique_ptr<QFile> createFresh(const QString& folder, const QString& name);

    // The file the body goes into.
    QString filePath() const { return mPath; }
    bool isFinished() const { return mFinished; }
    // Stops the transfer and removes the partial file; no signal follows.
    void abort();

signals:
    // Bytes received so far and the announced total (-1 or 0 when the server gave none).
    void progress(qint64 received, qint64 total);
    // The body is whole in filePath().
    void completed(const QString& path);
    // The download ended without a whole file; the partial file is gone.
    void failed(const QString& reason);

private:
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onStallWindowEnded();
    // The announced body length, or -1.
    qint64 announcedLength() const;
    void fail(const QString& reason);
    void stopTransfer();

    std::unique_ptr<QFile> mFile;
    QPointer<QNetworkReply> mReply;
    QTimer* mStallTimer = nullptr;
    QByteArray mChunk;
    QString mPath;
    Limits mLimits;
    qint64 mWritten = 0;
    // Body bytes read from the reply, stored or not; the stall rule counts these.
    qint64 mReceived = 0;
    qint64 mReceivedAtWindowStart = 0;
    bool mFinished = false;
};
