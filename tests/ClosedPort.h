#pragma once
// A loopback TCP port that refuses every connection for as long as the object lives: it is bound and
// never listened on, so no other process (a test running beside this one) can take it meanwhile, as
// it could take a port that was only closed.

#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

class ClosedPort {
public:
    // Any free port, or the given one (which a server of the test has just stopped using).
    explicit ClosedPort(quint16 port = 0)
    {
        mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mSocket < 0)
            return;
        // A port whose server has just closed may still have connections waiting out their end.
        const int reuse = 1;
        ::setsockopt(mSocket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t length = sizeof address;
        if (::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(std::exchange(mSocket, -1));
            return;
        }
        mPort = ntohs(address.sin_port);
    }
    ~ClosedPort()
    {
        if (mSocket >= 0)
            ::close(mSocket);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // 0 when the port could not be had.
    quint16 port() const { return mPort; }

private:
    int mSocket = -1;
    quint16 mPort = 0;
};
