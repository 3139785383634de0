#include "webtool/http_server.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/system_calls.h"
#include "webtool/web_actions.h"
#include "webtool/web_page.h"
#include "webtool/web_request.h"

namespace {

void openListener() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return;
    setNonBlocking(fd);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons((uint16_t)sv.qv_sv_httpPort);
    if (bind(fd, (struct sockaddr*)&addr, sizeof addr) != 0 || listen(fd, 3) != 0) {
        close(fd);
        return;
    }
    httpListenSock = fd;
}

// The real time left until the connection's deadline; the module's own
// clock may be set by a test or step with the calendar.
int msLeft(const struct timespec& deadline) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    long ms = (deadline.tv_sec - t.tv_sec) * 1000L + (deadline.tv_nsec - t.tv_nsec) / 1000000L;
    return ms < 0 ? 0 : (int)ms;
}

bool waitFor(int fd, short events, const struct timespec& deadline) {
    struct pollfd p = {fd, events, 0};
    int r;
    do r = poll(&p, 1, msLeft(deadline));
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// The request, headers and declared body, into the page; 0 when it did not
// come whole before the deadline.
int readRequest(int fd, stSvPage* page, const struct timespec& deadline) {
    int length = 0;
    for (;;) {
        ssize_t n = read(fd, page->text + length, (size_t)(QV_REQUEST_MAX - length));
        if (n > 0) {
            length += (int)n;
            page->text[length] = 0;
            if (requestWhole(page->text, length, QV_REQUEST_MAX)) return length;
            continue;
        }
        // A peer that has stopped sending has sent all it will.
        if (n == 0) return length;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return 0;
        if (!msLeft(deadline) || !waitFor(fd, POLLIN, deadline)) return 0;
    }
}

void writePage(int fd, const stSvPage* page, const struct timespec& deadline) {
    int sent = 0;
    while (sent < page->length) {
        ssize_t n = send(fd, page->text + sent, (size_t)(page->length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += (int)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && msLeft(deadline) && waitFor(fd, POLLOUT, deadline))
            continue;
        return;
    }
}

void serve(stQvSv* game, int fd) {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += QV_WEB_WAIT_MS * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    stSvPage page;
    // The rcon password stands in for an empty key but is never stored in
    // the setting, which the configuration write would save in the clear.
    sv.httpRconKey[0] = 0;
    if (!sv.qv_sv_httpKey[0] && game->queryEngine) {
        trf(page.text, QV_PAGE_SIZE, "%s", "rconpassword");
        game->queryEngine(QV_Q_CVAR, page.text);
        page.text[QV_PAGE_SIZE - 1] = 0;
        trf(sv.httpRconKey, sizeof sv.httpRconKey, "%s", page.text);
    }
    page.length = readRequest(fd, &page, deadline);
    if (page.length <= 0) return;
    webAnswerRequest(game, &page);
    writePage(fd, &page, deadline);
}

}  // namespace

void sv_mgmtRefresh(stQvSv* game, int32_t now) {
    if (sv.qv_sv_httpPort == 0) return;
    if (elapsedMs(now, sv.httpLastPollMs) <= 999) return;
    sv.httpLastPollMs = now;
    if (httpListenSock == -1) {
        openListener();
        sv_print(game, 1, "%sListening for HTTP", httpListenSock == -1 ? "Not " : "");
        if (httpListenSock == -1) {
            sv.qv_sv_httpPort = 0;
            return;
        }
    }
    socklen_t length = sizeof sv.httpPeerAddr;
    int fd = accept(httpListenSock, (struct sockaddr*)&sv.httpPeerAddr, &length);
    if (fd < 0) return;
    setNonBlocking(fd);
    serve(game, fd);
    close(fd);
}
