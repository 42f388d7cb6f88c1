/*
 * Reports the effective user id of this process and the user id of the peer of a local socket,
 * through SO_PEERCRED on Linux and getpeereid on other Unix systems.
 */
#include "app/PeerCredentials.h"

#if defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <unistd.h>
#elif defined(Q_OS_UNIX)
#include <sys/types.h>
#include <unistd.h>
#endif

namespace PeerCredentials {
uint currentUserId()
{
#if defined(Q_OS_UNIX)
    return static_cast<uint>(::geteuid());
#else
    // Platforms other than Unix report 0.
    return 0;
#endif
}

std::optional<uint> peerUserId(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // A reply whose length differs from the structure is treated as unknown, like a failed call.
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
