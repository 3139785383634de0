// Non-blocking UDP sockets on IPv4, as qvhost and qvplayer use them.
#ifndef QV_HOST_UDP_H
#define QV_HOST_UDP_H

#include <netinet/in.h>

#include <functional>
#include <string>

namespace qvhost {

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Empty on success, else why not. Port 0 takes any free port.
    std::string bind(const std::string& address, int port);
    // Fixes the peer: only its datagrams arrive, send() goes to it.
    std::string connect(const std::string& address, int port);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int localPort() const;
    std::string localAddress() const;  // "a.b.c.d:port"

    bool sendTo(const sockaddr_in& to, const std::string& data) const;
    bool send(const std::string& data) const;
    // False when nothing is waiting.
    bool receive(std::string& data, sockaddr_in* from = nullptr) const;

private:
    int fd_ = -1;
};

std::string addressText(const sockaddr_in& a);
bool parseAddress(const std::string& address, int port, sockaddr_in& out);
bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b);
long long monotonicMs();

// The life of a stand-in server: binds `address`:`port`, prints
// "<program>: <started><bound address>", hands every datagram to `answer`
// until the standard input ends, then prints "<program>: stopped".
// Returns the program's exit status.
int serveUntilInputEnds(const char* program, const std::string& address, int port, const std::string& started,
                        const std::function<void(UdpSocket&, const std::string&, const sockaddr_in&)>& answer);

}  // namespace qvhost

#endif
