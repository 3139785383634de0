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
    // Everything the server wrote before it closed, over the passes within
    // the poll's second that carry the page and the close.
    std::string received(int fd) {
        std::string out;
        char buf[4096];
        for (int quiet = 0; quiet < 200;) {
            sv_mgmtRefresh(game, now);
            struct pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) {
                ++quiet;
                continue;
            }
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, (size_t)n);
        }
        close(fd);
        return out;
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

// A poll never waits for a client: one that says nothing yet is held
// across the polls, and the next waits in the backlog meanwhile.
TEST_F(WebServer, AClientIsCarriedAcrossPollsAndServedWhenItsRequestComes) {
    poll();
    int slow = connectTo(port), next = connectTo(port);
    ASSERT_GE(slow, 0);
    ASSERT_GE(next, 0);
    sendAll(next, "GET / HTTP/1.0\r\n\r\n");
    poll();
    EXPECT_GE(httpClientSock, 0) << "held, not dropped";
    const std::string request = "GET /qvsvweb HTTP/1.0\r\n\r\n";
    for (char c : request) {
        sendAll(slow, std::string(1, c));
        poll();
    }
    struct pollfd waiting = {next, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the next waits its turn";
    EXPECT_EQ(received(slow), loginScreen(""));
    poll();
    EXPECT_EQ(received(next), loginScreen(""));
}

TEST_F(WebServer, ASilentClientIsDroppedAfterTheWaitAndTheNextIsServed) {
    poll();
    int silent = connectTo(port);
    ASSERT_GE(silent, 0);
    poll();
    EXPECT_GE(httpClientSock, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(QV_WEB_WAIT_MS + 20));
    poll();
    EXPECT_EQ(httpClientSock, -1);
    EXPECT_EQ(received(silent), "") << "closed without an answer";

    // Half a request and then the wait: no answer either.
    int half = connectTo(port);
    sendAll(half, "POST /qvsvweb HTTP/1.1\r\nContent-Length: 10\r\n\r\nweb");
    poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(QV_WEB_WAIT_MS + 20));
    poll();
    EXPECT_EQ(received(half), "");

    int closed = connectTo(port);
    shutdown(closed, SHUT_WR);
    poll();
    EXPECT_EQ(received(closed), "");

    // One that stops sending after a part is answered for what came.
    int cut = connectTo(port);
    sendAll(cut, "GET /qvsv");
    poll();
    shutdown(cut, SHUT_WR);
    poll();
    EXPECT_EQ(received(cut), loginScreen(""));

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
    poll();
    sendAll(fd, body);
    poll();
    std::string got = received(fd);
    EXPECT_NE(got.find("<i>General QV Settings Screen</i>"), std::string::npos) << got;
}

// The request's room is 4096 bytes: a request that fills it is answered
// at once for those bytes, whatever it declares, and nothing after them counts.
TEST_F(WebServer, ARequestIsReadUpToItsRoomAndNoFurther) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    const std::string head = "POST /qvsvweb HTTP/1.1\r\nContent-Length: 9000\r\n\r\nwebkey=k\r\n";
    struct Case {
        size_t total;   // bytes sent
        bool settings;  // the field ends within the first 4096
    } cases[] = {{4096, true}, {4096, false}, {6000, true}, {6000, false}};
    poll();
    for (const Case& c : cases) {
        const std::string field = "qv_settings=QV S\r\n";
        std::string request = head;
        if (c.settings) request += field;
        request += std::string(4096 - request.size(), 'x');
        if (!c.settings) request.replace(4096 - 4, 4, "qv_s");  // cut by the room
        if (!c.settings) request += field.substr(4);
        request.resize(c.total, 'y');
        int fd = connectTo(port);
        sendAll(fd, request);
        poll();
        std::string got = received(fd);
        EXPECT_EQ(got.find("<i>General QV Settings Screen</i>") != std::string::npos, c.settings)
            << c.total << " bytes, field " << (c.settings ? "inside" : "across the end");
        EXPECT_EQ(got.compare(0, 15, "HTTP/1.0 200 OK"), 0) << c.total;
    }
}

// A page the client's socket cannot take at once goes out over the polls
// that follow, whole and in order.
TEST_F(WebServer, APageTheClientTakesSlowlyReachesItWhole) {
    trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
    // A full server of long names: a page of many times the buffers below.
    for (int i = 0; i < QV_SLOTS; ++i) {
        sv.slots[i].state = SLOT_OK;
        trf(sv.slots[i].name, sizeof sv.slots[i].name, "%s", std::string(32, '&').c_str());
    }
    const std::string request = "POST /qvsvweb HTTP/1.1\r\nContent-Length: 20\r\n\r\nwebkey=k\r\nplist=Pl\r\n";
    const std::string page = answer(request);
    ASSERT_GT(page.size(), 20000u);
    poll();
    // Small buffers at both ends; the accepted socket takes the listener's.
    int small = 1024;
    setsockopt(httpListenSock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    ASSERT_EQ(::connect(fd, (struct sockaddr*)&a, sizeof a), 0);
    sendAll(fd, request);
    poll();
    ASSERT_GE(httpClientSock, 0) << "the page went out in one go; the test needs smaller buffers";
    std::string got;
    char buf[512];
    for (int i = 0; i < 1000 && httpClientSock >= 0; ++i) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) got.append(buf, (size_t)n);
        poll();
    }
    got += received(fd);
    EXPECT_EQ(got.size(), page.size());
    EXPECT_TRUE(got == page) << "the page came in pieces out of order, or cut";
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
