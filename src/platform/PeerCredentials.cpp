/*
 * Identifies local socket owners. On Linux the peer uid comes from SO_PEERCRED, on other Unix from
 * getpeereid, and elsewhere it is none. The socket file check there falls back to whether the path
 * exists.
 */
#include "platform/PeerCredentials.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace PeerCredentials {
uint currentUserId()
{
#if defined(Q_OS_UNIX)
    return static_cast<uint>(::geteuid());
#else
    return 0;
#endif
}

SocketFile checkSocketFile(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow links, so a symbolic link is judged itself: not a socket, hence
    // Untrusted. Any lstat failure reads as Missing.
    if (::lstat(native.constData(), &info) != 0)
        return SocketFile::Missing;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return SocketFile::Untrusted;
    return SocketFile::Trusted;
#else
    // Without Unix calls, any existing path counts as Trusted, with no owner check.
    return QFileInfo::exists(path) ? SocketFile::Trusted : SocketFile::Missing;
#endif
}

bool canTellPeerUser()
{
#if defined(Q_OS_UNIX)
    return true;
#else
    return false;
#endif
}

std::optional<uint> peerUserId(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A reply shorter than ucred is treated as no answer.
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials))
        return std::nullopt;
    return static_cast<uint>(credentials.uid);
#elif defined(Q_OS_UNIX)
    uid_t user = 0;
    gid_t group = 0;
    if (::getpeereid(static_cast<int>(socketDescriptor), &user, &group) != 0)
        return std::nullopt;
    return static_cast<uint>(user);
#else
    return std::nullopt;
#endif
}
} // namespace PeerCredentials
