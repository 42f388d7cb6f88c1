/*
 * Asks the kernel directly about the system and this process: uname for names, /proc/self/statm
 * with the page size for resident memory, and the effective user id for superuser rights.
 */
#include "platform/SystemInfo.h"

#include <QFile>

#include <sys/utsname.h>
#include <unistd.h>

OperatingSystem operatingSystem()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return {};
    return {QString::fromUtf8(names.sysname), QString::fromUtf8(names.release), QString::fromUtf8(names.machine)};
}

quint64 residentMemoryBytes()
{
    // /proc/self/statm: total and resident size in pages, then further counts.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    // The second field counts resident pages: "5000 1200 …" with 4096-byte pages gives 4915200
    // bytes; a missing or unreadable field gives 0.
    const quint64 pages = fields.size() > 1 ? fields.at(1).toULongLong(&ok) : 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return ok && pageSize > 0 ? pages * quint64(pageSize) : 0;
}

bool runsAsSuperuser()
{
    return ::geteuid() == 0;
}
