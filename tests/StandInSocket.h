#pragma once
// The socket files of IDE stand-ins, for the tests that start them.

#include "core/IPCFraming.h"

#include <QFile>
#include <QString>

// Removes the socket file that a stand-in (or IDE) of this name left behind when it was killed: a
// killed server never removes its own. Names made from a process id come round again with the id,
// so a test that takes the file for a sign that its stand-in listens removes any leftover first; and
// a test whose window has moved on from a killed instance removes its file, so that the end of the
// test does not ask a dead instance to quit.
inline void removeStaleSocket(const QString& instanceName)
{
    QFile::remove(ipc::socketPathFor(instanceName));
}
