#pragma once
// What the IDE stand-in is told to do: read from the JSON file named by ZAZO_SIM_CONFIG (see main.cpp).

#include <QMap>
#include <QSet>
#include <QString>

struct SimConfig {
    // What a build for one build code should get wrong.
    enum class BuildFailure { None, EmptyPath, NoLibrary, BrokenLibraryInfo, BrokenArchive };

    int listenDelayMs = 0;      // pause before the socket file appears
    int readyAfterMs = 0;       // probes answer "false" until this long after start
    int readyAfterProbes = 0;   // the first N probes answer "false"
    int replyDelayMs = 0;       // pause before every reply
    int buildDelayMs = 0;       // extra pause before a build's reply
    bool buildWaitsForCancel = false; // builds answer only when cancelled
    QSet<int> waitForCancelCodes;     // ... or only builds for these codes
    int selectFalseCount = 0;   // "false" answers to window selection after every open
    QMap<int, BuildFailure> buildFailures;
    QSet<QString> failScripts;  // script names answered with a scriptError object
    QString buildFolder;        // where builds go; default beside the project
    QString libraryVersion = QStringLiteral("1.0.0");
    int libraryFiles = 0;         // further files in the library's type folder ("Data/file<n>.txt")
    int libraryFileBytes = 25000; // ... of this many bytes each
    bool splitReplies = false;  // each reply leaves in two writes
    bool mergeReplies = false;  // replies are held briefly and leave together
    int mergeWindowMs = 30;
    bool malformedPacket = false; // one malformed packet goes out ahead of the first reply
    QString transcriptPath;     // JSON lines of every packet received
    int maxLifetimeMs = 0;      // exit with code 2 after this long (a safety net for tests)

    // Reads the file; throws std::runtime_error with a readable message when it is unusable.
    static SimConfig fromFile(const QString& path);
};
