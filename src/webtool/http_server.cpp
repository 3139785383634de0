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

// How far the exchange has come. Making the page, writing it and the close
// each cost a frame about as much as the rest of its pass: each has a pass
// of its own.
enum Stage { READING, WRITING, CLOSING };

// The exchange with the client in httpClientSock, kept from pass to pass.
struct stSvWebExchange {
    int received;  // request bytes in the page
    int sent;      // page bytes written, once it is built
    Stage stage;
    struct timespec deadline;
    stSvPage page;
};
stSvWebExchange exchange;

// Real time, as the module's own clock may be set by a test or step with
// the calendar.
void startWait() {
    clock_gettime(CLOCK_MONOTONIC, &exchange.deadline);
    exchange.deadline.tv_nsec += QV_WEB_WAIT_MS % 1000 * 1000000L;
    exchange.deadline.tv_sec += QV_WEB_WAIT_MS / 1000 + exchange.deadline.tv_nsec / 1000000000L;
    exchange.deadline.tv_nsec %= 1000000000L;
}

bool waitOver() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const struct timespec& d = exchange.deadline;
    return t.tv_sec > d.tv_sec || (t.tv_sec == d.tv_sec && t.tv_nsec >= d.tv_nsec);
}

void endExchange() {
    close(httpClientSock);
    httpClientSock = -1;
}

enum Progress { DONE, PENDING };

// What has come of the request, headers and declared body; DONE once it is
// whole, or the peer has stopped sending after some of it.
Progress readRequest() {
    stSvPage& page = exchange.page;
    for (;;) {
        ssize_t n = read(httpClientSock, page.text + exchange.received, (size_t)(QV_REQUEST_MAX - exchange.received));
        if (n > 0) {
            exchange.received += (int)n;
            page.text[exchange.received] = 0;
            if (requestWhole(page.text, exchange.received, QV_REQUEST_MAX)) return DONE;
            continue;
        }
        if (n == 0) return DONE;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return PENDING;
        exchange.received = 0;  // a failed read is answered with nothing
        return DONE;
    }
}

Progress writePage() {
    const stSvPage& page = exchange.page;
    while (exchange.sent < page.length) {
        ssize_t n = send(httpClientSock, page.text + exchange.sent, (size_t)(page.length - exchange.sent),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            exchange.sent += (int)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? PENDING : DONE;
    }
    return DONE;
}

// Moves the exchange on as far as the socket lets it now, and ends it when
// it is done or its wait is over.
void moveOn(stQvSv* game) {
    if (exchange.stage == READING) {
        if (readRequest() == PENDING) {
            if (waitOver()) endExchange();
            return;
        }
        // Nothing read, or a failed read: closed without an answer.
        if (exchange.received <= 0) {
            endExchange();
            return;
        }
        exchange.page.length = exchange.received;
        webAnswerRequest(game, &exchange.page);
        exchange.stage = WRITING;
        exchange.sent = 0;
        startWait();
        // A restart unloads the module at this frame's end: its page cannot
        // wait for the next pass.
        if (game->restartPending) {
            writePage();
            endExchange();
        }
    } else if (exchange.stage == WRITING) {
        Progress written = writePage();
        if (written == PENDING && !waitOver()) return;
        // A page the client took whole is closed on the next pass; one it
        // failed or was too slow to take, now.
        if (written == DONE && exchange.sent == exchange.page.length)
            exchange.stage = CLOSING;
        else
            endExchange();
    } else {
        endExchange();
    }
}

void startExchange(stQvSv* game, int fd) {
    httpClientSock = fd;
    exchange.received = 0;
    exchange.sent = 0;
    exchange.stage = READING;
    startWait();
    // The rcon password stands in for an empty key but is never stored in
    // the setting, which the configuration write would save in the clear.
    sv.httpRconKey[0] = 0;
    if (!sv.qv_sv_httpKey[0] && game->queryEngine) {
        stSvPage& page = exchange.page;
        trf(page.text, QV_PAGE_SIZE, "%s", "rconpassword");
        game->queryEngine(QV_Q_CVAR, page.text);
        page.text[QV_PAGE_SIZE - 1] = 0;
        trf(sv.httpRconKey, sizeof sv.httpRconKey, "%s", page.text);
    }
}

}  // namespace

void sv_mgmtRefresh(stQvSv* game, int32_t now) {
    // A client taken is served to its end, whatever the setting says since.
    if (httpClientSock >= 0) moveOn(game);
    if (sv.qv_sv_httpPort == 0) return;
    // One at a time: the next waits in the backlog, and its poll comes once
    // this one is done.
    if (httpClientSock >= 0 || elapsedMs(now, sv.httpLastPollMs) <= 999) return;
    sv.httpLastPollMs = now;
    if (httpListenSock == -1) {
        openListener();
        sv_print(game, 1, "%sListening for HTTP", httpListenSock == -1 ? "Not " : "");
        if (httpListenSock == -1) {
            sv.qv_sv_httpPort = 0;
            return;
        }
    }
    // An accept that finds nobody still makes and frees a socket in the
    // kernel, at many times the cost of asking first.
    struct pollfd waiting = {httpListenSock, POLLIN, 0};
    if (poll(&waiting, 1, 0) == 0) return;
    socklen_t length = sizeof sv.httpPeerAddr;
    int fd = accept4(httpListenSock, (struct sockaddr*)&sv.httpPeerAddr, &length, SOCK_NONBLOCK);
    if (fd < 0) return;
    startExchange(game, fd);
    moveOn(game);
}
