#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "web_fixture.h"
#include "loopback.h"
#include "webtool/http_server.h"

namespace {

void sendAll(int fd, const std::string& s) { EXPECT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }

// Everything the server wrote before it closed; the server has finished by
// the time this runs, so a short wait suffices.
std::string received(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, (size_t)n);
    }
    close(fd);
    return out;
}

class WebServer : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        port = freePort();
        sv.qv_sv_httpPort = port;
        now = localClockMs();
    }
    // One poll a second after the last.
    void poll() {
        now += 1000;
        sv_mgmtRefresh(game, now);
    }
    int port = 0;
    int32_t now = 0;
};

TEST_F(WebServer, PortZeroOpensNothing) {
    sv.qv_sv_httpPort = 0;
    poll();
    EXPECT_EQ(httpListenSock, -1);
    EXPECT_TRUE(engine.console.empty());
}

TEST_F(WebServer, AFreePortListensOnceAndABusyOneTurnsTheToolOff) {
    poll();
    poll();
    EXPECT_NE(httpListenSock, -1);
    EXPECT_EQ(engine.console, std::vector<std::string>{"Listening for HTTP"});
    EXPECT_EQ(sv.qv_sv_httpPort, port);

    int taken = httpListenSock;
    httpListenSock = -1;  // a second listener on the port now in use
    engine.console.clear();
    poll();
    EXPECT_EQ(engine.console, std::vector<std::string>{"Not Listening for HTTP"});
    EXPECT_EQ(sv.qv_sv_httpPort, 0);
    EXPECT_EQ(httpListenSock, -1);
    close(taken);
}

TEST_F(WebServer, PollsComeAtMostOnceASecond) {
    poll();
    int a = connectTo(port), b = connectTo(port);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    sendAll(a, "GET / HTTP/1.0\r\n\r\n");
    sendAll(b, "GET / HTTP/1.0\r\n\r\n");
    now += 999;
    sv_mgmtRefresh(game, now);  // 999 ms: no poll
    now += 1;
    sv_mgmtRefresh(game, now);  // 1000 ms after the last: serves one
    EXPECT_EQ(received(a).compare(0, 15, "HTTP/1.0 200 OK"), 0);
    now -= 4999;
    sv_mgmtRefresh(game, now);  // a step back under 5 s is no time
    now -= 5000;
    sv_mgmtRefresh(game, now);  // 5 s or more back: a wrap, so a poll
    EXPECT_EQ(received(b).compare(0, 15, "HTTP/1.0 200 OK"), 0);
}

TEST_F(WebServer, ASilentClientIsDroppedAfterTheWaitAndTheNextIsServed) {
    poll();
    int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    auto t0 = std::chrono::steady_clock::now();
    poll();
    long ms = (long)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // The bound is the wait, not the client: generous for a loaded machine.
    EXPECT_LT(ms, QV_WEB_WAIT_MS + 500);
    EXPECT_EQ(received(silent), "") << "closed without an answer";

    int closed = connectTo(port);
    shutdown(closed, SHUT_WR);
    poll();
    EXPECT_EQ(received(closed), "");

    int next = connectTo(port);
    sendAll(next, "GET / HTTP/1.0\r\n\r\n");
    poll();
    EXPECT_EQ(received(next), loginScreen(""));
}

TEST_F(WebServer, ABodyWrittenAfterItsHeadersIsRead) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    poll();
    int fd = connectTo(port);
    std::string body = "webkey=k\r\nqv_settings=QV Settings\r\n";
    sendAll(fd, "POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sendAll(fd, body);
    });
    poll();
    later.join();
    std::string got = received(fd);
    EXPECT_NE(got.find("<i>General QV Settings Screen</i>"), std::string::npos) << got;
}

TEST_F(WebServer, ThePeerOfARefusedRequestIsNamed) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    poll();
    int fd = connectTo(port);
    struct sockaddr_in local = {};
    socklen_t n = sizeof local;
    getsockname(fd, (struct sockaddr*)&local, &n);
    sendAll(fd, "POST /qvsvweb HTTP/1.1\r\n\r\nwebkey=x\r\ncmds=x\r\n");
    shutdown(fd, SHUT_WR);
    engine.console.clear();
    poll();
    EXPECT_EQ(received(fd), loginScreen("<b><i>* BAD KEY *</i></b>"));
    EXPECT_EQ(engine.console,
              std::vector<std::string>{"Bad Web Key sent from 127.0.0.1:" + std::to_string(ntohs(local.sin_port))});
}

TEST_F(WebServer, TheRconPasswordLogsInWhileTheKeyIsEmpty) {
    engine.setCvar("rconpassword", "rc0n");
    poll();
    int fd = connectTo(port);
    sendAll(fd, "POST /qvsvweb HTTP/1.1\r\nContent-Length: 29\r\n\r\nwebkey=rc0n\r\nqv_settings=QV S");
    poll();
    std::string got = received(fd);
    EXPECT_NE(got.find("<i>General QV Settings Screen</i>"), std::string::npos) << got;
    EXPECT_STREQ(sv.qv_sv_httpKey, "");
    EXPECT_EQ(got.find("rc0n"), std::string::npos);
}

}  // namespace
