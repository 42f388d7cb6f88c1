#pragma once
// What the operating system tells about itself and about this process, for diagnostics.

#include <QString>

struct OperatingSystem {
    QString name;    // the kernel's name, e.g. "Linux"
    QString version; // the kernel's release, e.g. "6.1.0-18-amd64"
    QString machine; // the hardware architecture, e.g. "x86_64"
};

// Asked of the kernel itself (uname), not of a shell command. Empty texts when it cannot tell.
OperatingSystem operatingSystem();

// The memory this process has resident, in bytes; 0 when the system cannot tell.
quint64 residentMemoryBytes();

// True when this process runs with the superuser's rights (effective user 0).
bool runsAsSuperuser();
