#pragma once
// One download of an update file into a folder. The file is created fresh under the name the
// address ends in (numbered when that name is taken, never written through a symbolic link) and
// the body is streamed into it. The download completes only after a 2xx answer whose body arrived
// whole (its length matches when the server announced one); every other ending fails it and
// removes the partial file. A download that receives nothing for the stall time fails as well.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class UpdateDownload : public QObject {
    Q_OBJECT
public:
    // Creates the target file in folder and starts the GET of url. Throws IOException when no
    // file can be created there, or when url names no usable file.
    UpdateDownload(QNetworkAccessManager& network, const QUrl& url, const QString& folder, int stallTimeoutMs,
                   QObject* parent = nullptr);
    // An unfinished download is aborted and its partial file removed.
    ~UpdateDownload() override;

    // The file name an address gives: its last path segment, decoded, without query or
    // fragment. Empty for an empty, "." or ".." segment, and for one holding a separator or a
    // control character.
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
    void onReadyRead();
    void onFinished();
    void fail(const QString& reason);
    void stopTransfer();

    std::unique_ptr<QFile> mFile;
    QPointer<QNetworkReply> mReply;
    QString mPath;
    int mStallTimeoutMs;
    qint64 mWritten = 0;
    bool mFinished = false;
};
