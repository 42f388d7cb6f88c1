#include "IdeSimulator.h"

#include "LibraryWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

namespace {

// Where buildFor puts a target's output: label names the folder under the build root and appears
// in the library's target file name; levels is only compared with 3, which nests the application
// in two title folders instead of one; appIsFolder makes a bundle folder holding
// Contents/Info.plist instead of a single file.
struct TargetInfo {
    QString label;
    int levels;
    QString appSuffix; // the built application's extension, with its dot
    bool appIsFolder;
};

// The IDE build codes the client sends, with where the built application lands.
const QMap<int, TargetInfo>& targets()
{
    // The keys are the integers captured from "BuildApp(code, false)"; any code not listed makes
    // build answer an empty path.
    static const QMap<int, TargetInfo> table{
        {19, {QStringLiteral("Windows Intel 64-Bit"), 3, QStringLiteral(".exe"), false}},
        {25, {QStringLiteral("Windows ARM 64-Bit"), 3, QStringLiteral(".exe"), false}},
        {16, {QStringLiteral("macOS Intel 64-Bit"), 2, QStringLiteral(".app"), true}},
        {24, {QStringLiteral("macOS ARM 64-Bit"), 2, QStringLiteral(".app"), true}},
        {9, {QStringLiteral("macOS Universal"), 2, QStringLiteral(".app"), true}},
        {17, {QStringLiteral("Linux Intel 64-Bit"), 3, QString(), false}},
        {26, {QStringLiteral("Linux ARM 64-Bit"), 3, QString(), false}},
        {21, {QStringLiteral("Android Emulator"), 3, QStringLiteral(".apk"), false}},
        {23, {QStringLiteral("Android Device"), 3, QStringLiteral(".apk"), false}},
        {13, {QStringLiteral("iOS Simulator"), 2, QStringLiteral(".app"), true}},
        {14, {QStringLiteral("iOS Device"), 2, QStringLiteral(".app"), true}},
    };
    return table;
}

// Matches a double-quoted literal in which a doubled quote stands for one quote; capture 1 is the
// inside with the quotes still doubled. For example, "a""b" captures a""b, which unescape turns
// into a"b.
const QString kLiteral = QStringLiteral(R"re("((?:[^"]|"")*)")re");

// The text of an IDE string literal's inside.
QString unescape(const QString& inside)
{
    return QString(inside).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

// The project-type folder for a .zazo_project: the last "Type=" line wins; Desktop by default.
QString projectTypeFolder(const QString& projectPath)
{
    QString folder = QStringLiteral("Desktop");
    QFile file(projectPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return folder;
    static const QMap<QString, QString> types{{QStringLiteral("desktop"), QStringLiteral("Desktop")},
                                              {QStringLiteral("ios"), QStringLiteral("iOS")},
                                              {QStringLiteral("web2"), QStringLiteral("Web")},
                                              {QStringLiteral("android"), QStringLiteral("Android")},
                                              {QStringLiteral("console"), QStringLiteral("Console")}};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        // The text before the first '=' must be exactly "Type" in any letter case, so a line such
        // as "Type = ios" is skipped because of the space before '='.
        if (equals < 0 || line.left(equals).compare(QStringLiteral("Type"), Qt::CaseInsensitive) != 0)
            continue;
        // Unknown values leave the folder as it was, so "Type=web2" followed by "Type=foo" still
        // gives Web.
        const QString value = line.mid(equals + 1).trimmed().toLower();
        if (types.contains(value))
            folder = types.value(value);
    }
    return folder;
}

} // namespace

IdeSimulator::IdeSimulator(SimConfig config, QString socketPath, QObject* parent)
    : QObject(parent)
    , mConfig(std::move(config))
    , mSocketPath(std::move(socketPath))
{
    // The clock starts at construction rather than at listening, so a listen delay counts toward
    // readyAfterMs.
    mStarted.start();
    connect(&mServer, &QLocalServer::newConnection, this, &IdeSimulator::onNewConnection);
}

IdeSimulator::~IdeSimulator()
{
    // The connections die with the server, after the table; they must not reach back into it.
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it)
        it.key()->disconnect(this);
    mConnections.clear();
    mServer.close();
}

// With a listen delay this returns true at once, and a later listen failure is reported through
// finished(1) rather than through error; error must point somewhere whenever listening happens
// now.
bool IdeSimulator::start(QString* error)
{
    if (!mConfig.transcriptPath.isEmpty()) {
        mTranscript.setFileName(mConfig.transcriptPath);
        if (!mTranscript.open(QIODevice::WriteOnly | QIODevice::Append)) {
            *error = QStringLiteral("cannot write the transcript %1").arg(mConfig.transcriptPath);
            return false;
        }
    }
    // The lifetime timer closes the server but leaves open connections alone, and reports exit
    // code 2.
    if (mConfig.maxLifetimeMs > 0)
        QTimer::singleShot(mConfig.maxLifetimeMs, this, [this] {
            std::fprintf(stderr, "zazo-ide-sim: lifetime over, exiting\n");
            mServer.close();
            emit finished(2);
        });
    if (mConfig.listenDelayMs > 0) {
        QTimer::singleShot(mConfig.listenDelayMs, this, [this] {
            QString message;
            if (!listenNow(&message)) {
                std::fprintf(stderr, "zazo-ide-sim: %s\n", qPrintable(message));
                emit finished(1);
            }
        });
        return true;
    }
    return listenNow(error);
}

bool IdeSimulator::listenNow(QString* error)
{
    // Removes a socket file left behind by an earlier run, which would otherwise make listen fail;
    // the access option limits the socket to the current user.
    QLocalServer::removeServer(mSocketPath);
    mServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (!mServer.listen(mSocketPath)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(mSocketPath, mServer.errorString());
        return false;
    }
    std::fprintf(stderr, "zazo-ide-sim: listening on %s\n", qPrintable(mSocketPath));
    return true;
}

void IdeSimulator::onNewConnection()
{
    // One newConnection signal can stand for several waiting clients, so the loop takes every
    // pending connection.
    while (QLocalSocket* socket = mServer.nextPendingConnection()) {
        Connection connection;
        connection.id = mNextConnection++;
        mConnections.insert(socket, connection);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // Dropping the table entry makes any later onReadyRead, enqueue or drain for this socket
        // do nothing; deleteLater keeps the object alive until control returns to the event loop.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            mConnections.remove(socket);
            socket->deleteLater();
        });
    }
}

void IdeSimulator::onReadyRead(QLocalSocket* socket)
{
    auto it = mConnections.find(socket);
    if (it == mConnections.end())
        return;
    const int id = it->id;
    // New bytes go to this connection's framer, and only the packets it returns are processed;
    // each one is recorded before it is handled, so the transcript keeps arrival order.
    const QList<QByteArray> packets = it->framer.feed(socket->readAll());
    for (const QByteArray& packet : packets) {
        record(id, packet);
        handlePacket(socket, packet);
    }
}

// Each transcript line is a JSON object with the connection id and either the parsed packet or,
// when it is not JSON, the raw bytes as a string. Flushing after every line keeps the file
// complete if the process is killed.
void IdeSimulator::record(int connection, const QByteArray& packet)
{
    if (!mTranscript.isOpen())
        return;
    Json line = Json::object();
    line["connection"] = connection;
    try {
        line["packet"] = parseJson(packet);
    } catch (const std::exception&) {
        line["raw"] = packet.toStdString();
    }
    mTranscript.write(QByteArray::fromStdString(toCompactJson(line)) + '\n');
    mTranscript.flush();
}

void IdeSimulator::handlePacket(QLocalSocket* socket, const QByteArray& packet)
{
    Json request;
    try {
        request = parseJson(packet);
    } catch (const std::exception&) {
        std::fprintf(stderr, "zazo-ide-sim: ignoring malformed packet\n");
        return;
    }
    // Packets without a string "tag" and a string "script" get no reply at all.
    if (!request.is_object() || !request.contains("tag") || !request.contains("script"))
        return; // the greeting, or something the IDE would not answer
    if (!request["tag"].is_string() || !request["script"].is_string())
        return;
    const QString tag = QString::fromStdString(request["tag"].get<std::string>());
    const QString script = QString::fromStdString(request["script"].get<std::string>());
    const Outcome outcome = interpret(socket, tag, script);
    // A deferred outcome is a held build; cancelBuild answers it later.
    if (outcome.deferred)
        return;
    if (outcome.quit) {
        // quit runs inside the same delayed send, right after the answer is queued.
        reply(socket, tag, outcome.response, outcome.extraDelayMs, [this] { quit(); });
        return;
    }
    reply(socket, tag, outcome.response, outcome.extraDelayMs);
}

IdeSimulator::Outcome IdeSimulator::interpret(QLocalSocket* socket, const QString& tag, const QString& script)
{
    // The probe and quit patterns have no multiline option and are matched against the trimmed
    // script, so they must be the whole script. The open, select and build patterns match any
    // single line. The first shape that matches wins, so a script with both an OpenFile line and a
    // BuildApp line counts as an open.
    static const QRegularExpression probeLine(QStringLiteral(R"(^Print\( "true" \)$)"));
    static const QRegularExpression openLine(QStringLiteral(R"(^OpenFile\()") + kLiteral + QStringLiteral(R"(\)$)"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression selectLine(
        QStringLiteral(R"(^var findWindowTitle as String = )") + kLiteral + QStringLiteral("$"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression buildLine(QStringLiteral(R"(^appPath = BuildApp\((-?\d+), false\)$)"),
                                              QRegularExpression::MultilineOption);
    static const QRegularExpression quitLine(QStringLiteral(R"(^QuitIDE\((True|False)\)$)"));

    const QString trimmed = script.trimmed();
    if (probeLine.match(trimmed).hasMatch())
        return probe();
    if (auto m = openLine.match(script); m.hasMatch())
        return openFile(unescape(m.captured(1)));
    if (auto m = selectLine.match(script); m.hasMatch())
        return selectWindow(unescape(m.captured(1)));
    if (auto m = buildLine.match(script); m.hasMatch())
        return build(socket, tag, m.captured(1).toInt());
    if (trimmed == QStringLiteral("CancelBuild()"))
        return cancelBuild();
    if (quitLine.match(trimmed).hasMatch()) {
        // QuitIDE(True) and QuitIDE(False) are answered the same way: an empty string, then quit.
        Outcome outcome{Json(""), false, true, 0};
        return outcome;
    }
    if (trimmed == QStringLiteral("DoCommand(\"SaveFile\")"))
        return Outcome{Json(""), false, false, 0};
    if (trimmed == QStringLiteral("DoCommand(\"CloseWindow\")")) {
        // Closing forgets the selected window and the selection, so builds answer an empty path
        // until another window is selected; the refusal counter for that title is kept.
        mWindows.remove(mSelected);
        mSelected.clear();
        return Outcome{Json(""), false, false, 0};
    }
    return runScript(script);
}

IdeSimulator::Outcome IdeSimulator::probe()
{
    ++mProbes;
    // Every probe counts, even early ones. With readyAfterProbes 2, the first two probes answer
    // "false" and the third answers "true" once readyAfterMs has passed. The answers are the
    // strings "true" and "false", not JSON booleans.
    const bool ready = mProbes > mConfig.readyAfterProbes && mStarted.elapsed() >= mConfig.readyAfterMs;
    return Outcome{Json(ready ? "true" : "false"), false, false, 0};
}

IdeSimulator::Outcome IdeSimulator::openFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        Json failure = Json::object();
        failure["message"] = QStringLiteral("File not found: %1").arg(path).toStdString();
        failure["line"] = 1;
        Json response = Json::object();
        response["scriptError"] = failure;
        return Outcome{response, false, false, 0};
    }
    // The title is the file name without its last extension: /p/My.App.zazo_project gives
    // "My.App". Opening another file with the same title replaces its path and resets its refusal
    // count.
    const QString title = info.completeBaseName();
    mWindows.insert(title, path);
    mSelectFalseRemaining.insert(title, mConfig.selectFalseCount);
    return Outcome{Json(path.toStdString()), false, false, 0};
}

IdeSimulator::Outcome IdeSimulator::selectWindow(const QString& title)
{
    if (!mWindows.contains(title))
        return Outcome{Json("false"), false, false, 0};
    // Each open arms selectFalseCount refusals; the window is selected only after that many
    // "false" answers.
    int& remaining = mSelectFalseRemaining[title];
    if (remaining > 0) {
        --remaining;
        return Outcome{Json("false"), false, false, 0};
    }
    mSelected = title;
    return Outcome{Json(mWindows.value(title).toStdString()), false, false, 0};
}

IdeSimulator::Outcome IdeSimulator::build(QLocalSocket* socket, const QString& tag, int code)
{
    // With no selection or an unknown code, the empty path still waits buildDelayMs on top of the
    // reply delay.
    if (mSelected.isEmpty() || !targets().contains(code))
        return Outcome{Json(""), false, false, mConfig.buildDelayMs};
    // A held build gets no reply now; the next CancelBuild answers it with an empty path.
    if (mConfig.buildWaitsForCancel || mConfig.waitForCancelCodes.contains(code)) {
        mHeldBuilds.append(HeldBuild{socket, tag});
        return Outcome{Json(), true, false, 0};
    }
    QString appPath;
    // A failing build is only logged, and the client receives the empty path.
    try {
        appPath = buildFor(code, mWindows.value(mSelected));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zazo-ide-sim: build failed: %s\n", error.what());
    }
    return Outcome{Json(appPath.toStdString()), false, false, mConfig.buildDelayMs};
}

QString IdeSimulator::buildFor(int code, const QString& projectPath)
{
    // The failure mode is chosen per build code; EmptyPath returns before anything is written.
    const SimConfig::BuildFailure failure = mConfig.buildFailures.value(code, SimConfig::BuildFailure::None);
    if (failure == SimConfig::BuildFailure::EmptyPath)
        return {};
    const TargetInfo& target = targets()[code];
    const QFileInfo project(projectPath);
    const QString title = project.completeBaseName();
    // By default the root is "Builds - <title>" next to the project; a configured buildFolder
    // replaces it for every project.
    const QString root = mConfig.buildFolder.isEmpty()
        ? project.absolutePath() + QStringLiteral("/Builds - ") + title
        : mConfig.buildFolder;
    // The library sits `levels` folders above the application, where the client looks for it.
    const QString targetFolder = root + QLatin1Char('/') + target.label;
    QString appFolder = targetFolder + QLatin1Char('/') + title;
    if (target.levels == 3)
        appFolder += QLatin1Char('/') + title;
    // For /w/Foo.zazo_project and code 19 the application is "/w/Builds - Foo/Windows Intel
    // 64-Bit/Foo/Foo/Foo.exe"; for code 16 it is ".../macOS Intel 64-Bit/Foo/Foo.app". The library
    // goes to the target folder as Foo.zazo_library.
    const QString appPath = appFolder + QLatin1Char('/') + title + target.appSuffix;

    // Wipes this target's earlier output so that no old application or library remains.
    QDir(targetFolder).removeRecursively();
    if (!QDir().mkpath(appFolder))
        throw std::runtime_error("cannot create " + appFolder.toStdString());
    // For a bundle, a failed Info.plist write is ignored and the path is still returned.
    if (target.appIsFolder) {
        QDir().mkpath(appPath + QStringLiteral("/Contents"));
        QFile info(appPath + QStringLiteral("/Contents/Info.plist"));
        if (info.open(QIODevice::WriteOnly))
            info.write("<plist/>\n");
    } else {
        QFile app(appPath);
        if (!app.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + appPath.toStdString());
        app.write("built application\n");
    }
    // NoLibrary leaves the application without any .zazo_library beside it.
    if (failure == SimConfig::BuildFailure::NoLibrary)
        return appPath;

    LibraryContent content;
    content.libraryName = title;
    content.typeFolder = projectTypeFolder(projectPath);
    // For example "Foo Windows Intel 64-Bit.bin".
    content.targetFile = QStringLiteral("%1 %2.bin").arg(title, target.label);
    content.extraFiles = mConfig.libraryFiles;
    content.extraFileBytes = mConfig.libraryFileBytes;
    // BrokenArchive writes plain text under the library's name in place of a zip archive.
    if (failure == SimConfig::BuildFailure::BrokenArchive) {
        QFile broken(targetFolder + QLatin1Char('/') + title + QStringLiteral(".zazo_library"));
        if (!broken.open(QIODevice::WriteOnly) || broken.write("this is not a zip archive\n") < 0)
            throw std::runtime_error("cannot write the library");
        return appPath;
    }
    if (failure == SimConfig::BuildFailure::BrokenLibraryInfo) {
        // BrokenLibraryInfo gives a JSON object that is never closed.
        content.libraryInfo = "{ \"Name\": \"" + title.toUtf8() + "\", ";
    } else {
        Json info = Json::object();
        info["Name"] = title.toStdString();
        info["Version"] = mConfig.libraryVersion.toStdString();
        info["Copyright"] = "";
        info["Description"] = "";
        info["Type"] = content.typeFolder.toStdString();
        content.libraryInfo = QByteArray::fromStdString(toIndentedJson(info, 4));
    }
    const QString libraryPath = targetFolder + QLatin1Char('/') + title + QStringLiteral(".zazo_library");
    // Without extra files the archive is built on every call. With extra files the bytes are
    // cached under a key made from the type folder, target file and info text, so repeated builds
    // of the same project and target reuse them.
    if (content.extraFiles == 0) {
        writeZipArchive(libraryPath, libraryEntries(content));
        return appPath;
    }
    const QString key = content.typeFolder + QLatin1Char('/') + content.targetFile + QLatin1Char('/')
        + QString::fromUtf8(content.libraryInfo);
    QFile library(libraryPath);
    if (const auto cached = mLargeLibraries.constFind(key); cached != mLargeLibraries.cend()) {
        // Cached bytes are written straight to disk; a short write throws, which build logs.
        if (!library.open(QIODevice::WriteOnly) || library.write(*cached) != cached->size())
            throw std::runtime_error("cannot write " + libraryPath.toStdString());
        return appPath;
    }
    writeZipArchive(libraryPath, libraryEntries(content));
    // The fresh archive is read back into the cache; if it cannot be opened, nothing is cached and
    // the next build writes it again.
    if (library.open(QIODevice::ReadOnly))
        mLargeLibraries.insert(key, library.readAll());
    return appPath;
}

IdeSimulator::Outcome IdeSimulator::cancelBuild()
{
    // A cancelled build returns an empty path, after the cancel itself has been answered.
    const QList<HeldBuild> held = std::exchange(mHeldBuilds, {});
    // The held replies go through reply with no extra delay, so they wait only replyDelayMs and
    // not buildDelayMs.
    QTimer::singleShot(0, this, [this, held] {
        for (const HeldBuild& build : held) {
            if (build.socket)
                reply(build.socket, build.tag, Json(""), 0);
        }
    });
    return Outcome{Json(""), false, false, 0};
}

IdeSimulator::Outcome IdeSimulator::runScript(const QString& script)
{
    static const QRegularExpression printLine(QStringLiteral(R"(^\s*Print\()") + kLiteral + QStringLiteral(R"(\)\s*$)"));
    const QStringList lines = script.split(QLatin1Char('\n'));
    // Scans from the last line upward, so the last Print line decides: "Print("done")" at the end
    // answers "done", or a scriptError when "done" is listed in failScripts. A script with no
    // Print line answers an empty string.
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        const auto m = printLine.match(lines[i]);
        if (!m.hasMatch())
            continue;
        const QString name = unescape(m.captured(1));
        if (mConfig.failScripts.contains(name)) {
            Json failure = Json::object();
            failure["message"] = QStringLiteral("Script %1 failed").arg(name).toStdString();
            failure["line"] = 1;
            Json response = Json::object();
            response["scriptError"] = failure;
            return Outcome{response, false, false, 0};
        }
        return Outcome{Json(name.toStdString()), false, false, 0};
    }
    return Outcome{Json(""), false, false, 0};
}

void IdeSimulator::reply(QLocalSocket* socket, const QString& tag, const Json& response, int extraDelayMs,
                         std::function<void()> after)
{
    const QByteArray packet = ipc::replyPacket(tag, response);
    // The full wait is replyDelayMs plus the outcome's extra, which is buildDelayMs for builds.
    const int delay = mConfig.replyDelayMs + extraDelayMs;
    QPointer<QLocalSocket> guardSocket(socket);
    // When the socket is deleted before the timer fires, nothing is sent, but after still runs, so
    // a quit still happens after the client has gone.
    auto send = [this, guardSocket, packet, after] {
        if (guardSocket)
            enqueue(guardSocket, packet);
        if (after)
            after();
    };
    if (delay > 0)
        QTimer::singleShot(delay, this, send);
    else
        send();
}

void IdeSimulator::enqueue(QLocalSocket* socket, const QByteArray& bytes)
{
    auto it = mConnections.find(socket);
    if (it == mConnections.end())
        return;
    QByteArray packet = bytes;
    // Only the first reply the simulator sends, on any connection, gets this prefix: an unfinished
    // JSON fragment followed by a NUL byte.
    if (mConfig.malformedPacket && !mMalformedSent) {
        mMalformedSent = true;
        packet.prepend(QByteArray("{\"tag\": \"broken\", \"response\": ") + '\0');
    }
    if (mConfig.splitReplies) {
        // Splitting gives two pieces, with the first half rounded down: 11 bytes become 5 and 6.
        // Splitting takes precedence over merging.
        const qsizetype half = packet.size() / 2;
        it->outgoing.append(packet.left(half));
        it->outgoing.append(packet.mid(half));
    } else if (mConfig.mergeReplies && !it->outgoing.isEmpty()) {
        // Merging appends to the last queued piece, so replies queued within one window leave in a
        // single write.
        it->outgoing.last().append(packet);
    } else {
        it->outgoing.append(packet);
    }
    // drainScheduled allows only one pending drain per connection; later replies just join the
    // queue.
    if (it->drainScheduled)
        return;
    it->drainScheduled = true;
    // When merging, the first write waits mergeWindowMs so that later replies can join it.
    const int wait = mConfig.mergeReplies ? mConfig.mergeWindowMs : 0;
    QPointer<QLocalSocket> guardSocket(socket);
    QTimer::singleShot(wait, this, [this, guardSocket] {
        if (guardSocket)
            drain(guardSocket);
    });
}

void IdeSimulator::drain(QLocalSocket* socket)
{
    auto it = mConnections.find(socket);
    if (it == mConnections.end())
        return;
    // Each call writes one queued piece and schedules itself again while pieces remain.
    it->drainScheduled = false;
    if (it->outgoing.isEmpty())
        return;
    socket->write(it->outgoing.takeFirst());
    socket->flush();
    if (it->outgoing.isEmpty())
        return;
    // Pieces leave with a pause between them so that the client reads them separately.
    it->drainScheduled = true;
    QPointer<QLocalSocket> guardSocket(socket);
    QTimer::singleShot(mConfig.splitReplies ? 20 : 0, this, [this, guardSocket] {
        if (guardSocket)
            drain(guardSocket);
    });
}

void IdeSimulator::quit()
{
    // Let the answer leave before the socket file goes and the process ends.
    QTimer::singleShot(mConfig.splitReplies || mConfig.mergeReplies ? mConfig.mergeWindowMs + 60 : 20, this, [this] {
        for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
            if (!it->outgoing.isEmpty()) {
                for (const QByteArray& piece : std::exchange(it->outgoing, {}))
                    it.key()->write(piece);
            }
            it.key()->flush();
            it.key()->waitForBytesWritten(500);
        }
        mServer.close();
        // Closing the server does not remove the socket file, so it is deleted here.
        QFile::remove(mSocketPath);
        emit finished(0);
    });
}
