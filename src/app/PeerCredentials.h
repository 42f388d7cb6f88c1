#pragma once
// Who is at the other end of a local socket, where the operating system can tell.

#include <QtGlobal>
#include <optional>

namespace PeerCredentials {
// The user id this process runs as.
uint currentUserId();
// The user id of the process connected at the other end of a local socket descriptor; none when
// the platform cannot tell or the descriptor is not a connected local socket.
std::optional<uint> peerUserId(qintptr socketDescriptor);
} // namespace PeerCredentials
