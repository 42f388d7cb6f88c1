#pragma once
// The client end of the private IPC connection to one running Zazo IDE instance. It finds the
// instance's socket file, greets the IDE on every connection, sends tagged IDE-script requests and
// turns the replies into signals.

#include "core/IPCFraming.h"
#include "platform/Errors.h"
#include "platform/FolderItem.h"
#include "platform/Json.h"

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class DeferredCall;

class IDESocket : public QObject {
    Q_OBJECT
public:
    // Error numbers carried by Error.
    enum ErrorNumber {
        ErrorCannotConnect = 100,  // no IDE listens at the socket path (yet)
        ErrorLostConnection = 102, // the IDE closed the connection, or nobody listens where it had answered
        ErrorUntrustedPeer = 103,  // the socket file or the peer belongs to another user
        ErrorRefusedRequest = 104, // a request could not be sent as asked (e.g. a line break in a name)
        ErrorSelectionGaveUp = 105, // the IDE never selected the opened project's window
        ErrorSocket = 106          // any other failure of the connection
    };

    // Test and tuning knobs; the defaults are what the program uses.
    struct Options {
        // Folders searched for the socket file, in order; empty means ipc::defaultSocketFolders().
        QStringList socketFolders;
        // Pause between window-selection requests after a project was opened.
        int selectionIntervalMs = 1000;
        // Turns of the window-selection loop before it gives up with Error.
        int selectionMaxAttempts = 120;
    };

    // Sets IDEPath and IDEName, locates the socket file once and starts connecting at once.
    IDESocket(const FolderItem& ideApplication, const QString& ideName, QObject* parent = nullptr);
    IDESocket(const FolderItem& ideApplication, const QString& ideName, const Options& options,
              QObject* parent = nullptr);
    ~IDESocket() override;

    // The IDE instance name (last component of the socket path) and the application launched for it.
    QString IDEName = QStringLiteral("ZazoIDE");
    FolderItem IDEPath;

    // The socket file path chosen when the socket was made.
    QString socketPath() const { return mSocketPath; }
    bool IsConnected() const;
    // True once Quit was called: the connection closing afterwards is the IDE doing as asked.
    bool quitRequested() const { return mQuitRequested; }
    // True while a Quit waits for a connection to carry it: the IDE has not been told yet.
    bool quitHeld() const { return mHeldQuit.has_value(); }

    // Starts connecting and queues the greeting; every call greets again. A socket file that is not
    // a socket owned by this user is refused with Error (ErrorUntrustedPeer) and nothing is sent.
    void Connect();
    // Sends one request; connects (and greets) first when not connected. Nothing waits for a reply.
    void SendCommands(const QString& tag, const QString& script);

    // Opens the project in the IDE; ProjectLoaded follows once its window is selected.
    void OpenProjectFile(const FolderItem& projectFile);
    // Builds the current project for the IDE build code; BuildCompleted carries the built app.
    void BuildApp(int buildCode);
    // Runs an IDE script; ScriptCompleted carries name back (ScriptError on a failed script).
    void RunScript(const QString& name, const QString& script);
    // Cancels a running build; its reply raises BuildCompleted.
    void CancelBuild();
    // Asks the IDE to quit. Asked while not connected (the IDE may not listen yet), the request is
    // held and sent as soon as a connection is made, so that an IDE whose window went while it
    // started still ends; a later Quit replaces a held one. From then on quitRequested() is true,
    // so the factory does not report the IDE's going as a loss. Raises QuitRequested first.
    void Quit(bool force);
    // Outside the event loop, before the program lets go of the connection: waits at most
    // timeoutMs for an IDE that was sent its Quit to close the connection, which it does once it
    // has read the request. Letting go first could leave the request unread: an IDE that answers
    // an earlier request into a connection closed by its peer may lose what it had still to read.
    // Replies that arrive meanwhile are not handled any more.
    void waitForQuitTaken(int timeoutMs);
    void SaveFile();
    void CloseWindow();

    // The script texts sent by the requests above, exposed for tests and tools. Text placed inside a
    // string literal is escaped; a name or path with a line break makes these throw RuntimeException.
    static QString openFileScript(const QString& shellPath);
    static QString buildScript(int buildCode);
    static QString runScriptText(const QString& name, const QString& script);
    static QString quitScript(bool force);
    static QString selectWindowScript(const QString& title);
    // The IDE language's string literal for text: in double quotes, each double quote doubled.
    // Throws RuntimeException when text holds a line break.
    static QString stringLiteral(const QString& text);
    // The window title of a project file: its name without the dot and the extension.
    static QString windowTitleFor(const FolderItem& projectFile);

signals:
    void BuildCompleted(const FolderItem& file);
    // A build request was answered without a path: the IDE built nothing (a failed build, or one
    // that a cancel stopped).
    void BuildFailed();
    void Error(const RuntimeException& error);
    void IDEAvailable();
    void ProjectLoaded(const FolderItem& file);
    // Quit was called: whoever launched the IDE learns that it is to go.
    void QuitRequested();
    void ScriptCompleted(const QString& response);
    void ScriptError(const QString& scriptName, const Json& error);

private:
    void onConnected();
    void onDataAvailable();
    void onSocketError(QLocalSocket::LocalSocketError error);
    void handlePacket(const QByteArray& packet);
    void handleTextResponse(const QString& tag, const QString& response);
    void waitForSelected();
    void selectWindow();
    void writeOrQueue(const QByteArray& bytes);
    void flushPending();
    bool peerIsTrusted();
    void raiseError(const QString& message, int number);

    Options mOptions;
    QString mSocketPath;
    QLocalSocket* mSocket = nullptr;
    ipc::PacketFramer mFramer;
    QByteArray mPending;
    FolderItem mCurrentProjectPath;
    QString mCurrentScriptName;
    bool mWindowSelected = false;
    std::optional<bool> mHeldQuit;
    bool mQuitRequested = false;
    // The IDE has sent something on this socket: from then on, finding nobody at the socket path
    // means it went away (ErrorLostConnection), no longer that it has not started yet.
    bool mAnswered = false;
    bool mSelectOutstanding = false;
    int mSelectTurns = 0;
    DeferredCall* mSelectPoll = nullptr;
};
