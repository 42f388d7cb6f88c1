// zazo-ide-sim: a stand-in for the Zazo IDE, for tests and demonstrations.
//
// It reads the instance name from ZAZO_IPCPATH (or --name NAME), listens on the socket file of that
// name in the first existing, writable one of /tmp, /var/tmp, the temporary folder, else home (the
// same search the client makes; --socket PATH overrides it), accepts any number of connections,
// ignores the greeting and answers every request by what its script asks for:
//   Print( "true" )                 the readiness probe: "true" (see readyAfterMs/readyAfterProbes)
//   OpenFile("path") / Print(...)   opens the project (a window titled by the file name without its
//                                   extension) and answers its path; a missing file gives a
//                                   {"scriptError":{...}} object
//   var findWindowTitle ... Print("false")
//                                   "false" until that window is open (and selectFalseCount more
//                                   times after every open), then the project's path
//   appPath = BuildApp(code, false) builds the selected project: BUILD/<target label>/<name>/<name>.app
//                                   (macOS, iOS) or .../<name>/<name>/<name>[.exe|.apk] (others), and
//                                   BUILD/<target label>/<name>.zazo_library beside it; answers the
//                                   application path ("" without a selected window or for an unknown code)
//   CancelBuild()                   answers "", then answers every build held for a cancel with ""
//   QuitIDE(True|False)             answers "", removes the socket file and exits 0
//   DoCommand("SaveFile"|"CloseWindow")  answers ""
//   anything else                   a script: answers the text of its last Print("...") line
//                                   (a scriptError object for a name listed in failScripts)
// BUILD is "<project folder>/Builds - <name>" unless buildFolder says otherwise. The library holds
// <name>/LibraryInfo.json and <name>/<type>/{API,Resources,<name> <target label>.bin}, where <type>
// comes from the project's last "Type=" line (Desktop, iOS, Web2 -> Web, Android, Console).
//
// ZAZO_SIM_CONFIG (or --config FILE) names a JSON object with any of these members:
//   "listenDelayMs": int        pause before the socket file appears
//   "readyAfterMs": int         probes answer "false" until this long after start
//   "readyAfterProbes": int     the first N probes answer "false"
//   "replyDelayMs": int         pause before every reply
//   "buildDelayMs": int         extra pause before every build reply
//   "buildWaitsForCancel": true | [codes]   builds (for those codes) answer only on CancelBuild()
//   "selectFalseCount": int     "false" answers to window selection after each open
//   "buildFailures": {"code": "emptyPath" | "noLibrary" | "brokenLibraryInfo" | "brokenArchive"}
//   "failScripts": [names]      scripts printing one of these names fail with a scriptError
//   "buildFolder": path         where builds go
//   "libraryVersion": text      "Version" written into LibraryInfo.json (default "1.0.0")
//   "libraryFiles": int         further files <type>/Data/file<n>.txt in every library (a large one)
//   "libraryFileBytes": int     ... of this many bytes each (default 25000)
//   "splitReplies": bool        every reply leaves in two writes, 20 ms apart
//   "mergeReplies": bool        replies wait mergeWindowMs (default 30) and leave in one write
//   "malformedPacket": bool     one packet that is not JSON goes out ahead of the first reply
//   "transcript": path          every packet received, one JSON line each:
//                               {"connection":n,"packet":{...}} (or "raw":"..." when not JSON)
//   "maxLifetimeMs": int        exit with code 2 after this long (a safety net for tests)
// Exit codes: 0 after QuitIDE, 1 on a start-up failure, 2 when the lifetime ran out.

#include "IdeSimulator.h"
#include "SimConfig.h"
#include "core/IPCFraming.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString name = qEnvironmentVariable("ZAZO_IPCPATH");
    QString configPath = qEnvironmentVariable("ZAZO_SIM_CONFIG");
    QString socketPath;

    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QStringLiteral("--name") && hasValue)
            name = arguments[++i];
        else if (argument == QStringLiteral("--config") && hasValue)
            configPath = arguments[++i];
        else if (argument == QStringLiteral("--socket") && hasValue)
            socketPath = arguments[++i];
        else if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            std::printf("usage: zazo-ide-sim [--name NAME] [--config FILE] [--socket PATH]\n"
                        "NAME defaults to $ZAZO_IPCPATH, FILE to $ZAZO_SIM_CONFIG (see README.md).\n");
            return 0;
        }
    }
    if (socketPath.isEmpty()) {
        if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
            std::fprintf(stderr, "zazo-ide-sim: ZAZO_IPCPATH must name the instance (no slashes)\n");
            return 1;
        }
        socketPath = ipc::socketPathFor(name);
    }

    SimConfig config;
    if (!configPath.isEmpty()) {
        try {
            config = SimConfig::fromFile(configPath);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "zazo-ide-sim: %s: %s\n", qPrintable(configPath), error.what());
            return 1;
        }
    }

    IdeSimulator simulator(config, socketPath);
    QObject::connect(&simulator, &IdeSimulator::finished, &app, [](int code) { QCoreApplication::exit(code); });
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "zazo-ide-sim: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
