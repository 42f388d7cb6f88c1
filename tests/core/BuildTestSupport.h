/*
 * Lays out a temporary folder with a FakeIDEServer listening there under the name ZazoStep and an
 * IDESocket that looks in the same folder, so a step under test talks to the fake over a real
 * local socket. The fake's responder calls answer, which reads what a test has filled in (builds,
 * heldBuilds, failingScripts, silentScripts, selectAnswer) and records what arrived (opened,
 * buildCodes, scripts). project, built and writeLibrary put the files on disk that those answers
 * point at. built must run before the step asks for that build code, or the IDE answers an empty
 * path. StepRecorder turns a BuildStep's signals into words and values for the assertions.
 */
#pragma once
// A small build world for the step and processor tests: a project file, built "applications" with
// their .zazo_library beside them, and an in-process IDE that answers open, select, build and script
// requests the way the real one does.

#include "FakeIDEServer.h"
#include "TestSupport.h"
#include "core/BuildStep.h"
#include "core/IDESocket.h"
#include "core/ZipArchive.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <zip.h>

struct BuildWorld {
    // Declared first so it is destroyed last, after the socket and the fake server that use the
    // folder.
    QTemporaryDir dir;
    std::unique_ptr<FakeIDEServer> ide;
    std::unique_ptr<IDESocket> socket;
    // Build code to the application path the IDE answers ("" for an empty answer).
    std::map<int, QString> builds;
    // Build codes the IDE does not answer until a cancel.
    QList<int> heldBuilds;
    QList<QString> failingScripts;
    QList<QString> silentScripts; // never answered
    QString selectAnswer; // when set, the answer to every window selection

    BuildWorld()
    {
        // The fake listens at <dir>/ZazoStep and the socket searches socketFolders {dir} for the
        // same name, so the two meet.
        ide = std::make_unique<FakeIDEServer>(dir.path(), QStringLiteral("ZazoStep"));
        // listen first removes any leftover socket file; throwing here stops the test rather than
        // leaving it to run into wait timeouts.
        if (!ide->listen())
            throw std::runtime_error("cannot listen");
        // The responder captures this; it runs from the fake's readyRead, and the fake is owned
        // here, so it cannot outlive the world.
        ide->responder = [this](const FakeIDEServer::Request& request) -> std::optional<Json> {
            return answer(request);
        };
        IDESocket::Options options;
        options.socketFolders = {dir.path()};
        // Short selection turns keep the window-selection polling after an open quick in tests.
        options.selectionIntervalMs = 10;
        socket = std::make_unique<IDESocket>(FolderItem(dir.path() + QStringLiteral("/ide"), FolderItem::PathMode::Native),
                                             QStringLiteral("ZazoStep"), options);
    }

    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    // A .zazo_project of the given type; returns its path.
    QString project(const QString& name, const QString& type = QStringLiteral("Desktop"))
    {
        // The file holds only one line, for example "Type=Desktop\n"; lastProject keeps the most
        // recent one.
        const QString file = path(name + QStringLiteral(".zazo_project"));
        writeTextFile(file, QByteArray("Type=") + type.toUtf8() + "\n");
        lastProject = file;
        return file;
    }

    // A library folder name/LibraryInfo.json + name/<type>/{API,Resources,extra} zipped into folder.
    static void writeLibrary(const QString& folder, const QString& name, const QString& type, const QString& extra,
                             const QByteArray& info = "{\n    \"Name\": \"x\"\n}\n")
    {
        // The source tree lives only until this function returns, after it has been zipped.
        QTemporaryDir source;
        const QString root = source.path() + QLatin1Char('/') + name;
        // Example: name "Lib", type "iOS", extra "Lib Mac" gives Lib/iOS/API/Lib Mac.api,
        // Lib/iOS/Resources/Lib Mac.res and Lib/iOS/Lib Mac.bin, each holding the extra text.
        QDir().mkpath(root + QLatin1Char('/') + type + QStringLiteral("/API"));
        QDir().mkpath(root + QLatin1Char('/') + type + QStringLiteral("/Resources"));
        writeTextFile(root + QStringLiteral("/LibraryInfo.json"), info);
        writeTextFile(root + QLatin1Char('/') + type + QStringLiteral("/API/") + extra + QStringLiteral(".api"), extra.toUtf8());
        writeTextFile(root + QLatin1Char('/') + type + QStringLiteral("/Resources/") + extra + QStringLiteral(".res"), extra.toUtf8());
        writeTextFile(root + QLatin1Char('/') + type + QLatin1Char('/') + extra + QStringLiteral(".bin"), extra.toUtf8());
        QDir().mkpath(folder);
        // The archive is written as <folder>/<name>.zazo_library with the FolderAsTopEntry layout.
        ZipArchive::zipFolder(root, folder + QLatin1Char('/') + name + QStringLiteral(".zazo_library"),
                              ZipArchive::Layout::FolderAsTopEntry);
    }

    // An archive holding the given entry names (for unsafe-entry cases).
    static void writeRawArchive(const QString& file, const QStringList& names)
    {
        int code = 0;
        zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        for (const QString& name : names) {
            // Static, because libzip reads a buffer source only when zip_close writes the archive,
            // and freep 0 leaves it unfreed; one byte buffer serves every entry.
            static const char data[] = "x";
            zip_source_t* source = zip_source_buffer(archive, data, 1, 0);
            // Names go to zip_file_add as given, flagged as UTF-8, so a test chooses each entry
            // path exactly.
            zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        }
        zip_close(archive);
    }

    // A built application for the build code (macOS/iOS codes two levels below the library, others
    // three), with a library of the given type in the target folder; returns the application path.
    QString built(int code, const QString& label, const QString& libName, const QString& type, bool withLibrary = true)
    {
        // Example: code 9 with label "Mac" gives Builds/Mac/App/App.bin, while code 3 gives
        // Builds/Mac/App/App/App.bin; the library always sits in Builds/Mac.
        const bool twoLevels = code == 9 || code == 16 || code == 24 || code == 13 || code == 14;
        const QString targetFolder = path(QStringLiteral("Builds/") + label);
        QString app = targetFolder + QStringLiteral("/App");
        if (!twoLevels)
            app += QStringLiteral("/App");
        QDir().mkpath(app);
        app += QStringLiteral("/App.bin");
        writeTextFile(app, "app");
        if (withLibrary)
            writeLibrary(targetFolder, libName, type, libName + QLatin1Char(' ') + label);
        // A second call with the same code replaces the earlier application path.
        builds[code] = app;
        return app;
    }

    std::optional<Json> answer(const FakeIDEServer::Request& request)
    {
        if (request.tag == QLatin1String("openFile")) {
            // MultilineOption lets ^ and $ match the OpenFile line, because the script goes on
            // with a Print line.
            static const QRegularExpression open(QStringLiteral("^OpenFile\\(\"(.*)\"\\)$"), QRegularExpression::MultilineOption);
            const auto m = open.match(request.script);
            // Doubled quotes are undone as the socket's string literals double them:
            // OpenFile("/p/x""y") yields /p/x"y; no match yields an empty path. The value is kept
            // for the selectWindow answer.
            opened = m.hasMatch() ? m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\"")) : QString();
            return Json(opened.toStdString());
        }
        if (request.tag == QLatin1String("selectWindow"))
            return Json((selectAnswer.isEmpty() ? opened : selectAnswer).toStdString());
        if (request.tag == QLatin1String("build")) {
            // Takes the code from BuildApp(9, false), negative codes included; a script without a
            // match yields captured text "" and so code 0.
            static const QRegularExpression build(QStringLiteral("BuildApp\\((-?\\d+), false\\)"));
            const int code = build.match(request.script).captured(1).toInt();
            // The code is recorded before the held check, so held builds also show up in
            // buildCodes.
            buildCodes.append(code);
            if (heldBuilds.contains(code)) {
                held = true;
                return std::nullopt;
            }
            const auto found = builds.find(code);
            // A code with no built application answers "", which the socket tests show becomes
            // buildFailed.
            return Json((found == builds.end() ? QString() : found->second).toStdString());
        }
        if (request.tag == QLatin1String("cancel")) {
            // A held build is released by pushing a late empty "build" reply on the latest
            // connection; the cancel's own "" answer is sent after it.
            if (held) {
                held = false;
                ide->send(ipc::replyPacket(QStringLiteral("build"), Json("")));
            }
            return Json("");
        }
        if (request.tag == QLatin1String("script")) {
            // RunScript ends the script with Print("<name>"), so the name is taken from that last
            // line.
            static const QRegularExpression print(QStringLiteral("Print\\(\"(.*)\"\\)\\s*$"));
            const QString name = print.match(request.script).captured(1);
            scripts.append(name);
            if (silentScripts.contains(name))
                return std::nullopt;
            if (failingScripts.contains(name)) {
                Json failure = Json::object();
                failure["scriptError"] = Json{{"message", "Script failed"}, {"line", 1}};
                return failure;
            }
            return Json(name.toStdString());
        }
        // Other tags, such as quit, saveFile or closeWindow, get an empty answer.
        return Json("");
    }

    QString opened;
    QString lastProject;
    // Only one held build is tracked; cancel clears it after sending its reply.
    bool held = false;
    QList<int> buildCodes;
    QStringList scripts;
};

// Everything a step raised, in order, as short words.
struct StepRecorder {
    QStringList events;
    QList<RuntimeException> errors;
    QList<QString> libraries;
    int completed = 0;
    // When set, its result is written through BuildCompleted's out pointer; when empty, out is
    // left as the step passed it.
    std::function<FolderItem(const FolderItem&)> unpack;

    // The connections have no context object, so they last as long as the step, and the recorder
    // must stay alive while the step can still emit.
    void attach(BuildStep& step)
    {
        QObject::connect(&step, &BuildStep::StatusUpdated, [this](BuildStep*) { events << QStringLiteral("status"); });
        QObject::connect(&step, &BuildStep::Completed, [this](BuildStep*) {
            events << QStringLiteral("completed");
            ++completed;
        });
        QObject::connect(&step, &BuildStep::Error, [this](BuildStep*, const RuntimeException& error) {
            events << QStringLiteral("error");
            errors << error;
        });
        QObject::connect(&step, &BuildStep::BuildCompleted,
                         [this](BuildStep*, const FolderItem& library, BuildStep::BuildTargets, FolderItem* out) {
                             events << QStringLiteral("built");
                             libraries << library.NativePath();
                             if (unpack)
                                 *out = unpack(library);
                         });
    }
    // True once either Completed or Error has fired at least once.
    bool ended() const { return completed > 0 || !errors.isEmpty(); }
};
