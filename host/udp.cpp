/*
 * Wraps one non-blocking IPv4 UDP socket, and runs a small server loop on top of it. Setup calls
 * report failure as a text and success as an empty string, while traffic calls return a bool. The
 * descriptor is the shared state: -1 means closed, and the traffic and query methods test for that
 * before using it. serveUntilInputEnds binds a socket, waits on it and the standard input
 * together, and passes what arrives to a callback that can reply through the same socket.
 */
#include "udp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "player_protocol.h"

namespace qvhost {

// Takes dotted IPv4 text or exactly "localhost"; no name is looked up. The port is narrowed before
// it is checked, so 65536 puts 0 in `out` but still returns false: use `out` only after true.
bool parseAddress(const std::string& address, int port, sockaddr_in& out) {
    memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons((uint16_t)port);
    std::string a = address == "localhost" ? "127.0.0.1" : address;
    return port >= 0 && port <= 65535 && inet_pton(AF_INET, a.c_str(), &out.sin_addr) == 1;
}

std::string addressText(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

bool sameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Milliseconds from a clock that setting the wall time does not move, fit for differences only. 12
// s and 345678901 ns give 12345.
long long monotonicMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static std::string openSocket(int& fd) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return strerror(errno);
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        // The text is taken before the close, which may change errno.
        std::string err = strerror(errno);
        ::close(fd);
        fd = -1;
        return err;
    }
    return std::string();
}

std::string UdpSocket::bind(const std::string& address, int port) {
    // An earlier socket goes first, even when the new address then proves bad.
    close();
    sockaddr_in a;
    if (!parseAddress(address, port, a)) return "bad address " + address + ":" + std::to_string(port);
    std::string err = openSocket(fd_);
    if (!err.empty()) return err;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        err = strerror(errno);
        close();
    }
    // Still empty from openSocket unless the bind failed.
    return err;
}

std::string UdpSocket::connect(const std::string& address, int port) {
    sockaddr_in a;
    if (!parseAddress(address, port, a)) return "bad address " + address + ":" + std::to_string(port);
    // A socket that bind() opened is kept, and its local port with it. A failed connect below
    // closes that one too.
    if (fd_ < 0) {
        std::string err = openSocket(fd_);
        if (!err.empty()) return err;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::string err = strerror(errno);
        close();
        return err;
    }
    return std::string();
}

void UdpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int UdpSocket::localPort() const {
    sockaddr_in a;
    socklen_t n = sizeof a;
    // Asks the kernel, so after a bind to port 0 this is the port it picked.
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
    return ntohs(a.sin_port);
}

std::string UdpSocket::localAddress() const {
    sockaddr_in a;
    socklen_t n = sizeof a;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) return std::string();
    return addressText(a);
}

bool UdpSocket::sendTo(const sockaddr_in& to, const std::string& data) const {
    // True only when the whole datagram was taken. A full send buffer gives false at once, since
    // the socket does not block.
    return fd_ >= 0 &&
           sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               (ssize_t)data.size();
}

bool UdpSocket::send(const std::string& data) const {
    return fd_ >= 0 && ::send(fd_, data.data(), data.size(), 0) == (ssize_t)data.size();
}

// An empty datagram is true with empty `data`; on false, `data` and `from` keep their old values.
// Bytes of a datagram beyond kMaxDatagram are lost.
bool UdpSocket::receive(std::string& data, sockaddr_in* from) const {
    if (fd_ < 0) return false;
    char buf[kMaxDatagram];
    sockaddr_in src;
    socklen_t n = sizeof src;
    for (;;) {
        ssize_t got = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &n);
        if (got >= 0) {
            data.assign(buf, (size_t)got);
            if (from) *from = src;
            return true;
        }
        // A refused earlier send shows up here on a connected socket.
        if (errno == EINTR || errno == ECONNREFUSED) continue;
        return false;
    }
}

int serveUntilInputEnds(const char* program, const std::string& address, int port, const std::string& started,
                        const std::function<void(UdpSocket&, const std::string&, const sockaddr_in&)>& answer) {
    UdpSocket socket;
    std::string err = socket.bind(address, port);
    if (!err.empty()) {
        fprintf(stderr, "%s: cannot open %s:%d: %s\n", program, address.c_str(), port, err.c_str());
        return 1;
    }
    printf("%s: %s%s\n", program, started.c_str(), socket.localAddress().c_str());
    for (;;) {
        struct pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        // An interrupted wait starts over. A timeout falls through to a receive that finds
        // nothing.
        if (poll(fds, 2, 1000) < 0) continue;
        // Any event counts, a hang-up included: the read then tells typed input, which is dropped,
        // from the end, which stops the server.
        if (fds[1].revents) {
            char line[256];
            if (read(STDIN_FILENO, line, sizeof line) <= 0) break;
        }
        std::string d;
        sockaddr_in from;
        while (socket.receive(d, &from)) answer(socket, d, from);
    }
    printf("%s: stopped\n", program);
    return 0;
}

}  // namespace qvhost
