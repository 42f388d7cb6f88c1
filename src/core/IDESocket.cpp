/*
 * Connects a local socket to the IDE's socket file, refusing a file or a peer that PeerCredentials
 * does not accept. Until the connection is made, requests wait in mPending behind a greeting that
 * every Connect puts first. Requests are tagged IDE scripts built by the static helpers and sent
 * through SendCommands. onDataAvailable splits incoming bytes into packets, handlePacket parses
 * them, and handleTextResponse turns each tagged reply into a signal. An openFile reply starts a
 * timed loop that asks the IDE to select the project's window until a path comes back or the turns
 * run out. A Quit made while unconnected is held and sent after the next connection's greeting.
 */
#include "core/IDESocket.h"

#include "core/CoreLogging.h"

#include "platform/DeferredCall.h"
#include "platform/PeerCredentials.h"
#include "platform/SlotGuard.h"

#include <QFileInfo>


namespace {

// Each request is sent with one of these tags and the IDE's reply carries it back;
// handleTextResponse picks its handler by comparing the reply's tag with them, ignoring case.
const QString kTagIsRunning = QStringLiteral("isRunning");
const QString kTagOpenFile = QStringLiteral("openFile");
const QString kTagSelectWindow = QStringLiteral("selectWindow");
const QString kTagScript = QStringLiteral("script");
const QString kTagBuild = QStringLiteral("build");
const QString kTagCancel = QStringLiteral("cancel");
const QString kTagQuit = QStringLiteral("quit");
const QString kTagSaveFile = QStringLiteral("saveFile");
const QString kTagCloseWindow = QStringLiteral("closeWindow");

// Script lines are joined with the platform's line ending, none after the last line.
const QString kLineEnding = QStringLiteral("\n");

QString joinLines(const QStringList& lines)
{
    return lines.join(kLineEnding);
}

} // namespace

IDESocket::IDESocket(const FolderItem& ideApplication, const QString& ideName, QObject* parent)
    : IDESocket(ideApplication, ideName, Options{}, parent)
{
}

IDESocket::IDESocket(const FolderItem& ideApplication, const QString& ideName, const Options& options,
                     QObject* parent)
    : QObject(parent)
    , IDEName(ideName)
    , IDEPath(ideApplication)
    , mOptions(options)
    , mSocket(new QLocalSocket(this))
    , mSelectPoll(new DeferredCall(this))
{
    const QStringList folders =
        mOptions.socketFolders.isEmpty() ? ipc::defaultSocketFolders() : mOptions.socketFolders;
    mSocketPath = ipc::socketPathIn(folders, IDEName);

    connect(mSocket, &QLocalSocket::connected, this, guard([this] { onConnected(); }));
    connect(mSocket, &QLocalSocket::readyRead, this, guard([this] { onDataAvailable(); }));
    connect(mSocket, &QLocalSocket::errorOccurred, this,
            guard([this](QLocalSocket::LocalSocketError error) { onSocketError(error); }));
    // Connecting at once queues the greeting, so any request sent before the connection is made
    // goes out after it.
    Connect();
}

IDESocket::~IDESocket()
{
    mSocket->disconnect(this);
    mSocket->abort();
}

bool IDESocket::IsConnected() const
{
    return mSocket->state() == QLocalSocket::ConnectedState;
}

void IDESocket::Connect()
{
    // Whatever was queued for an earlier attempt is stale; this connection starts with a greeting.
    mPending = ipc::greetingPacket();
    // Aborting and clearing the framer keep bytes, or a half-read packet, of the earlier
    // connection from mixing into the new one.
    if (mSocket->state() != QLocalSocket::UnconnectedState)
        mSocket->abort();
    mFramer.clear();

    // A missing file is not refused here: the connection attempt then fails and onSocketError
    // reports it. An untrusted file leaves the queue empty, and no connection is tried.
    switch (PeerCredentials::checkSocketFile(mSocketPath)) {
    case PeerCredentials::SocketFile::Untrusted:
        mPending.clear();
        raiseError(QStringLiteral("The IDE socket %1 is not a socket owned by this user.").arg(mSocketPath),
                   ErrorUntrustedPeer);
        return;
    case PeerCredentials::SocketFile::Missing:
    case PeerCredentials::SocketFile::Trusted:
        break;
    }
    mSocket->connectToServer(mSocketPath);
}

void IDESocket::onConnected()
{
    // The peer is checked before anything is written, so neither the greeting nor a queued request
    // reaches a peer that fails the check.
    if (!peerIsTrusted()) {
        mPending.clear();
        mSocket->abort();
        raiseError(QStringLiteral("The IDE at %1 runs as another user.").arg(mSocketPath), ErrorUntrustedPeer);
        return;
    }
    flushPending();
    // The held quit goes after the flushed greeting and queued requests. exchange empties
    // mHeldQuit, so quitHeld() turns false and the quit is sent only once.
    if (const std::optional<bool> force = std::exchange(mHeldQuit, std::nullopt))
        SendCommands(kTagQuit, quitScript(*force));
}

bool IDESocket::peerIsTrusted()
{
    // Where the platform cannot name the peer, the socket file's owner check has to do.
    const std::optional<uint> peer = PeerCredentials::peerUserId(mSocket->socketDescriptor());
    if (!PeerCredentials::canTellPeerUser())
        return true;
    return peer && *peer == PeerCredentials::currentUserId();
}

void IDESocket::writeOrQueue(const QByteArray& bytes)
{
    if (IsConnected()) {
        mSocket->write(bytes);
        mSocket->flush();
    } else {
        // Queued bytes keep their order and are written by flushPending once onConnected has
        // checked the peer.
        mPending.append(bytes);
    }
}

void IDESocket::flushPending()
{
    if (mPending.isEmpty() || !IsConnected())
        return;
    mSocket->write(std::exchange(mPending, QByteArray()));
    mSocket->flush();
}

void IDESocket::SendCommands(const QString& tag, const QString& script)
{
    // A request made while a connection is still being made only joins the queue. Calling Connect
    // at that point would replace the queue with a fresh greeting and drop the requests waiting in
    // it.
    if (!IsConnected() && mSocket->state() != QLocalSocket::ConnectingState)
        Connect();
    writeOrQueue(ipc::requestPacket(tag, script));
}

void IDESocket::raiseError(const QString& message, int number)
{
    emit Error(RuntimeException(message, number));
}

QString IDESocket::stringLiteral(const QString& text)
{
    // Example: He said "hi" becomes "He said ""hi""". Text with a line break throws instead, and
    // the message shows each break as \n or \r.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        throw RuntimeException(QStringLiteral("A line break cannot be placed in an IDE script string: %1")
                                   .arg(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                                            .replace(QLatin1Char('\r'), QStringLiteral("\\r"))),
                               ErrorRefusedRequest);
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString IDESocket::windowTitleFor(const FolderItem& projectFile)
{
    const QString name = projectFile.Name();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: Demo.v2.proj gives Demo.v2. A name without a dot is returned whole, and a name
    // whose only dot comes first gives an empty title.
    return dot < 0 ? name : name.left(dot);
}

QString IDESocket::openFileScript(const QString& shellPath)
{
    const QString literal = stringLiteral(shellPath);
    return joinLines({QStringLiteral("OpenFile(%1)").arg(literal), QStringLiteral("Print(%1)").arg(literal)});
}

QString IDESocket::buildScript(int buildCode)
{
    // Example: buildScript(3) runs BuildApp(3, false) and prints the path it returns; an empty
    // reply becomes BuildFailed.
    return joinLines({QStringLiteral("var appPath as String"),
                      QStringLiteral("appPath = BuildApp(%1, false)").arg(QString::number(buildCode)),
                      QStringLiteral("Print(appPath)")});
}

QString IDESocket::runScriptText(const QString& name, const QString& script)
{
    // Only the name is escaped and checked for line breaks. The script text goes as it is,
    // followed by a line that prints the name back as the reply.
    return script + kLineEnding + QStringLiteral("Print(%1)").arg(stringLiteral(name));
}

QString IDESocket::quitScript(bool force)
{
    return QStringLiteral("QuitIDE(%1)").arg(force ? QStringLiteral("True") : QStringLiteral("False"));
}

QString IDESocket::selectWindowScript(const QString& title)
{
    // Prints the project's shell path when a window with that title exists, and "false" otherwise;
    // the selectWindow handler takes "false" as a reason to ask again.
    return joinLines({QStringLiteral("var findWindowTitle as String = %1").arg(stringLiteral(title)),
                      QStringLiteral("for index as Integer = 0 to WindowCount"),
                      QStringLiteral("  if WindowTitle(index) = findWindowTitle then"),
                      QStringLiteral("    SelectWindow(findWindowTitle)"),
                      QStringLiteral("    Print(ProjectShellPath)"),
                      QStringLiteral("    return"),
                      QStringLiteral("  end if"),
                      QStringLiteral("next"),
                      QStringLiteral("Print(\"false\")")});
}

void IDESocket::OpenProjectFile(const FolderItem& projectFile)
{
    QString script;
    try {
        script = openFileScript(projectFile.ShellPath());
        selectWindowScript(windowTitleFor(projectFile)); // refuse now what the selection would send
    } catch (const RuntimeException& error) {
        emit Error(error);
        return;
    }
    // Stored only after both scripts were built, so a refused name sends nothing and leaves the
    // earlier project unchanged. selectWindow and the give-up message read this path.
    mCurrentProjectPath = projectFile;
    SendCommands(kTagOpenFile, script);
}

void IDESocket::BuildApp(int buildCode)
{
    SendCommands(kTagBuild, buildScript(buildCode));
}

void IDESocket::RunScript(const QString& name, const QString& script)
{
    QString text;
    try {
        text = runScriptText(name, script);
    } catch (const RuntimeException& error) {
        emit Error(error);
        return;
    }
    // Only one name is stored: if a second RunScript comes before the first one's reply,
    // ScriptError reports the second name.
    mCurrentScriptName = name;
    SendCommands(kTagScript, text);
}

void IDESocket::CancelBuild()
{
    SendCommands(kTagCancel, QStringLiteral("CancelBuild()"));
}

void IDESocket::Quit(bool force)
{
    // Set before anything is sent, so a connection that closes in reply is already seen as asked
    // for.
    mQuitRequested = true;
    emit QuitRequested();
    if (IsConnected()) {
        SendCommands(kTagQuit, quitScript(force));
        return;
    }
    // Queued with a connection attempt, the request would go with it when the attempt fails (the
    // IDE may not listen yet) and the IDE would run on for good. It waits for the next connection
    // instead; the factory's readiness probes keep making one until the IDE answers or times out.
    mHeldQuit = force;
    // While an attempt is under way, its onConnected sends the held quit, so only an idle socket
    // needs a new attempt. Connect leaves mHeldQuit alone, so a failed attempt keeps the quit
    // held.
    if (mSocket->state() == QLocalSocket::UnconnectedState)
        Connect();
}

void IDESocket::waitForQuitTaken(int timeoutMs)
{
    // Waits only when a quit actually went out on a live connection; a held quit was never sent,
    // so there is nothing to wait for.
    if (!mQuitRequested || mHeldQuit || !IsConnected() || timeoutMs <= 0)
        return;
    mSocket->disconnect(this);
    mSocket->flush();
    mSocket->waitForDisconnected(timeoutMs);
}

void IDESocket::SaveFile()
{
    SendCommands(kTagSaveFile, QStringLiteral("DoCommand(\"SaveFile\")"));
}

void IDESocket::CloseWindow()
{
    SendCommands(kTagCloseWindow, QStringLiteral("DoCommand(\"CloseWindow\")"));
}

void IDESocket::onSocketError(QLocalSocket::LocalSocketError error)
{
    // Example: ConnectionRefusedError before any byte has arrived gives ErrorCannotConnect, and
    // after one gives ErrorLostConnection. Errors not listed keep ErrorSocket.
    int number = ErrorSocket;
    switch (error) {
    case QLocalSocket::PeerClosedError:
        number = ErrorLostConnection;
        break;
    case QLocalSocket::ServerNotFoundError:
    case QLocalSocket::ConnectionRefusedError:
        // Before its first reply the IDE may simply not listen yet; once it has answered, nobody
        // listening means it went away (a killed IDE leaves its socket file, which then refuses).
        number = mAnswered ? ErrorLostConnection : ErrorCannotConnect;
        break;
    case QLocalSocket::SocketAccessError:
        number = ErrorCannotConnect;
        break;
    default:
        break;
    }
    // Requests queued for the failed connection are dropped, so the next SendCommands starts
    // afresh with a greeting. A held quit is not cleared and waits for a later connection.
    mPending.clear();
    mSelectOutstanding = false; // its answer cannot come on a broken connection
    if (number == ErrorLostConnection) {
        const QString reason = mSocket->errorString();
        // A failed write reports the loss before the socket has closed itself: what the handlers
        // send next (a cancel, a quit) must start a new connection, not go into the dead one.
        mSocket->abort();
        raiseError(QStringLiteral("The Zazo IDE %1 is no longer reachable (%2).").arg(IDEName, reason), number);
        return;
    }
    raiseError(mSocket->errorString(), number);
}

void IDESocket::onDataAvailable()
{
    const QByteArray data = mSocket->readAll();
    if (!data.isEmpty())
        mAnswered = true;
    const QList<QByteArray> packets = mFramer.feed(data);
    if (packets.isEmpty())
        return;
    qCDebug(lcIDE).noquote() << "Evaluating..." << QString::fromUtf8(data);
    for (const QByteArray& packet : packets) {
        // A packet that fails, or whose handlers fail, must not cost the packets after it.
        guarded([&] { handlePacket(packet); });
    }
}

void IDESocket::handlePacket(const QByteArray& packet)
{
    Json reply;
    try {
        reply = parseJson(packet);
    } catch (const std::exception&) {
        qCDebug(lcIDE).noquote() << "Skipping malformed packet:" << QString::fromUtf8(packet);
        return;
    }
    // A reply is used only when it is an object with a response. A string response goes to
    // handleTextResponse, and an object holding a scriptError object becomes ScriptError for the
    // current script name; anything else is logged or dropped.
    if (!reply.is_object() || !reply.contains("response"))
        return;
    const Json& response = reply["response"];
    if (!response.is_string()) {
        if (response.is_object() && response.contains("scriptError")) {
            if (response["scriptError"].is_object())
                emit ScriptError(mCurrentScriptName, response["scriptError"]);
        } else if (response.is_object()) {
            qCDebug(lcIDE).noquote() << "Unknown packet: " + QString::fromStdString(toCompactJson(response));
        }
        return;
    }
    // A missing or non-string tag gives an empty tag, which no handler matches.
    const QString tag = reply.contains("tag") && reply["tag"].is_string()
        ? QString::fromStdString(reply["tag"].get<std::string>())
        : QString();
    handleTextResponse(tag, QString::fromStdString(response.get<std::string>()));
}

void IDESocket::handleTextResponse(const QString& tag, const QString& response)
{
    auto is = [&tag](const QString& name) { return tag.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(kTagIsRunning)) {
        if (response.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            emit IDEAvailable();
    } else if (is(kTagOpenFile)) {
        // A selection request still unanswered stays the one outstanding request.
        mWindowSelected = false;
        // Each openFile reply restarts the loop: the turn count goes back to zero, a waiting turn
        // is cancelled, and the first turn runs at once.
        mSelectTurns = 0;
        mSelectPoll->cancel();
        waitForSelected();
    } else if (is(kTagSelectWindow)) {
        mSelectOutstanding = false;
        if (mWindowSelected)
            return;
        if (response.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return; // the polling loop asks again at its next turn
        const FolderItem file(response, FolderItem::PathMode::Shell);
        mWindowSelected = true;
        mSelectPoll->cancel();
        emit ProjectLoaded(file);
    } else if (is(kTagScript)) {
        emit ScriptCompleted(response);
    } else if (is(kTagBuild)) {
        if (response.isEmpty()) {
            emit BuildFailed();
            return;
        }
        emit BuildCompleted(FolderItem(response, FolderItem::PathMode::Shell));
    } else if (is(kTagCancel)) {
        emit BuildCompleted(FolderItem(response, FolderItem::PathMode::Shell));
    } else if (is(kTagQuit) || is(kTagSaveFile) || is(kTagCloseWindow)) {
        // Their scripts print nothing: the empty reply only says that the IDE took the request
        // (after "quit" it is the IDE's last word before it closes the connection).
        qCDebug(lcIDE).noquote() << "Request done:" << tag;
    } else {
        qCDebug(lcIDE).noquote() << "Unknown packet: " + response;
    }
}

void IDESocket::waitForSelected()
{
    if (mWindowSelected)
        return;
    // With the defaults, the turn after the 120th gives up. Turns come one second apart, starting
    // at the openFile reply, so Error is raised about 120 seconds after it unless a path has
    // arrived.
    if (mSelectTurns >= mOptions.selectionMaxAttempts) {
        raiseError(QStringLiteral("The IDE did not show the window of %1.").arg(mCurrentProjectPath.NativePath()),
                   ErrorSelectionGaveUp);
        return;
    }
    ++mSelectTurns;
    // One request at a time: a turn whose request is still unanswered only waits.
    if (!mSelectOutstanding)
        selectWindow();
    // The next turn is re-armed on every pass. An openFile reply or a selection cancels it, and
    // giving up or a selected window ends the loop by not re-arming.
    mSelectPoll->start(mOptions.selectionIntervalMs, [this] { guarded([this] { waitForSelected(); }); });
}

void IDESocket::selectWindow()
{
    QString script;
    try {
        script = selectWindowScript(windowTitleFor(mCurrentProjectPath));
    } catch (const RuntimeException& error) {
        emit Error(error);
        return;
    }
    // Marked outstanding only when the request is actually sent.
    mSelectOutstanding = true;
    SendCommands(kTagSelectWindow, script);
}
