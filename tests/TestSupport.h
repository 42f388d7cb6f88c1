#pragma once
// Helpers shared by the tests.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <functional>
#include <vector>

// Routes unhandled errors from guarded slots into a list the tests can inspect.
void installTestErrorHandler();
// The errors reported since the last call, as "Type: message (number)" lines; clears the list.
std::vector<QString> takeUnhandledErrors();

// Runs the event loop until predicate() holds or timeoutMs passes; returns predicate().
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// The folder of the built executables (build/bin); QS_BIN_DIR overrides it.
QString binDir();
// The source tree's root.
QString sourceDir();

void writeTextFile(const QString& path, const QByteArray& content);
QByteArray readTextFile(const QString& path);
