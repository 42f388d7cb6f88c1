#pragma once
// Who is at the other end of a local socket, where the operating system can tell.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace PeerCredentials {
// The user id this process runs as.
uint currentUserId();
// The user id of the process connected at the other end of a local socket descriptor; none when
// the platform cannot tell or the descriptor is not a connected local socket.
std::optional<uint> peerUserId(qintptr socketDescriptor);
enum class SocketFile { Missing, Trusted, Untrusted };
// Whether the socket file at path may be trusted: it must be a socket owned by this user, so that
// a file planted by another user never receives our requests.
SocketFile checkSocketFile(const QString& path);
// True where peerUserId can name the peer of a connected socket.
bool canTellPeerUser();
} // namespace PeerCredentials
