#pragma once
// A stand-in for the Zazo IDE: listens on the instance's socket file, answers every request with
// what the IDE would print, and builds fake applications with real .zazo_library archives.

#include "SimConfig.h"
#include "core/IPCFraming.h"
#include "platform/Json.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QList>
#include <QLocalServer>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>

class QLocalSocket;

class IdeSimulator : public QObject {
    Q_OBJECT
public:
    IdeSimulator(SimConfig config, QString socketPath, QObject* parent = nullptr);
    ~IdeSimulator() override;

    // Starts listening (after the configured delay). Returns false with a message when it cannot.
    bool start(QString* error);

    // What the stand-in answers to one script: the reply's response, or nothing when the reply is
    // sent later (a build waiting for a cancel). Exposed so the answers can be checked directly.
    struct Outcome {
        Json response;
        bool deferred = false;
        bool quit = false;
        int extraDelayMs = 0;
    };

signals:
    // The stand-in wants to end with this exit code.
    void finished(int exitCode);

private:
    struct Connection {
        int id = 0;
        ipc::PacketFramer framer;
        QList<QByteArray> outgoing;
        bool drainScheduled = false;
    };
    struct HeldBuild {
        QPointer<QLocalSocket> socket;
        QString tag;
    };

    bool listenNow(QString* error);
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void handlePacket(QLocalSocket* socket, const QByteArray& packet);
    Outcome interpret(QLocalSocket* socket, const QString& tag, const QString& script);
    Outcome probe();
    Outcome openFile(const QString& path);
    Outcome selectWindow(const QString& title);
    Outcome build(QLocalSocket* socket, const QString& tag, int code);
    Outcome cancelBuild();
    Outcome runScript(const QString& script);
    void reply(QLocalSocket* socket, const QString& tag, const Json& response, int extraDelayMs,
               std::function<void()> after = {});
    void enqueue(QLocalSocket* socket, const QByteArray& bytes);
    void drain(QLocalSocket* socket);
    void record(int connection, const QByteArray& packet);
    void quit();
    QString buildFor(int code, const QString& projectPath);

    SimConfig mConfig;
    QString mSocketPath;
    QLocalServer mServer;
    QHash<QLocalSocket*, Connection> mConnections;
    int mNextConnection = 1;
    QElapsedTimer mStarted;
    int mProbes = 0;
    QMap<QString, QString> mWindows;          // window title to project shell path
    QMap<QString, int> mSelectFalseRemaining; // per title, "false" answers still due
    QString mSelected;
    QList<HeldBuild> mHeldBuilds;
    bool mMalformedSent = false;
    QFile mTranscript;
    // Large libraries are made once per content and written again from here, so that a build takes
    // buildDelayMs and not the time of compressing thousands of files.
    QHash<QString, QByteArray> mLargeLibraries;
};
