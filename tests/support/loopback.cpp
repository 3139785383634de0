/*
 * Opens TCP sockets on the loopback address, to find an unused port or to reach a listener. The
 * caller of connectTo owns the descriptor and closes it.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdint.h>

namespace {

struct sockaddr_in loopback(int port) {
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

}  // namespace

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = loopback(0);
    // Port 0 lets the kernel choose, and getsockname reads the choice back into the same address.
    bind(fd, (struct sockaddr*)&a, sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, (struct sockaddr*)&a, &n);
    close(fd);
    return ntohs(a.sin_port);
}

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = loopback(port);
    if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
