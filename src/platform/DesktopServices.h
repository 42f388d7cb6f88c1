#pragma once
// Handing files and addresses to the desktop: open with the default application, reveal a folder.

#include <QList>
#include <QString>
#include <QUrl>

class DesktopServices {
public:
    virtual ~DesktopServices();
    // Each returns false when the desktop refused the request.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool openFile(const QString& path) = 0;
    virtual bool revealFolder(const QString& path) = 0;
};

class QtDesktopServices : public DesktopServices {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool revealFolder(const QString& path) override;
};

// Records every request and answers with the configured result.
class FakeDesktopServices : public DesktopServices {
public:
    enum class Kind { Url, File, Folder };
    struct Request {
        Kind kind;
        QString target;
    };
    bool openUrl(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool revealFolder(const QString& path) override;

    QList<Request> requests;
    bool result = true;
};
