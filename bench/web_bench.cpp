// What the web tool's poll costs the frame: idle, with a client that sends
// nothing, with one that sends a byte a poll, and serving a request; and
// the page appends, which must stay linear in the page's length.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "engine.h"
#include "base/state.h"
#include "webtool/http_server.h"
#include "webtool/web_page.h"

namespace {

struct Listening {
    Listening() {
        sv.enabled = 1;
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(probe, (struct sockaddr*)&a, sizeof a);
        socklen_t n = sizeof a;
        getsockname(probe, (struct sockaddr*)&a, &n);
        close(probe);
        port = ntohs(a.sin_port);
        sv.qv_sv_httpPort = port;
        trf(sv.qv_sv_httpKey, sizeof sv.qv_sv_httpKey, "%s", "k");
        poll();
    }
    ~Listening() {
        if (httpListenSock >= 0) close(httpListenSock);
        httpListenSock = -1;
        sv.qv_sv_httpPort = 0;
        sv.qv_sv_httpKey[0] = 0;
    }
    void poll() {
        now += 1000;
        sv_mgmtRefresh(engine.record(), now);
    }
    int connectClient() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)port);
        connect(fd, (struct sockaddr*)&a, sizeof a);
        return fd;
    }
    qvhost::Engine engine;
    int port = 0;
    int32_t now = 0;
};

void WebPollIdle(benchmark::State& state) {
    Listening l;
    for (auto _ : state) l.poll();
}
BENCHMARK(WebPollIdle);

// Each poll finds a new client that says nothing, and the last one gone.
void WebPollSilentClient(benchmark::State& state) {
    Listening l;
    for (auto _ : state) {
        state.PauseTiming();
        int fd = l.connectClient();
        state.ResumeTiming();
        l.poll();
        state.PauseTiming();
        close(fd);
        state.ResumeTiming();
    }
    state.counters["wait_ms"] = QV_WEB_WAIT_MS;
}
BENCHMARK(WebPollSilentClient)->Unit(benchmark::kMillisecond);

// One byte of the request before each poll; the page comes with the last.
void WebPollSlowClient(benchmark::State& state) {
    Listening l;
    const std::string request = "POST /qvsvweb HTTP/1.1\r\nContent-Length: 28\r\n\r\nwebkey=k\r\nqv_settings=QV S\r\n";
    char sink[32768];
    int fd = -1;
    size_t at = 0;
    long pages = 0, dropped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fd < 0) {
            fd = l.connectClient();
            at = 0;
        }
        const bool lost = send(fd, &request[at++], 1, MSG_NOSIGNAL) != 1;
        dropped += lost;
        state.ResumeTiming();
        l.poll();
        state.PauseTiming();
        // The page, whole, comes in the poll that reads the request's last byte.
        if (at == request.size() || lost) {
            ssize_t n = 0, got = 0;
            while ((n = recv(fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) got += n;
            pages += got > 0;
            close(fd);
            fd = -1;
        }
        state.ResumeTiming();
    }
    if (fd >= 0) close(fd);
    if (pages == 0 && state.iterations() >= (int64_t)request.size()) state.SkipWithError("no page came back");
    state.counters["polls_per_page"] = (double)request.size();
    state.counters["pages"] = (double)pages;
    state.counters["dropped"] = (double)dropped;
}
BENCHMARK(WebPollSlowClient)->Unit(benchmark::kMillisecond);

void WebPollServing(benchmark::State& state) {
    Listening l;
    const std::string request = "POST /qvsvweb HTTP/1.1\r\nContent-Length: 28\r\n\r\nwebkey=k\r\nqv_settings=QV S\r\n";
    char sink[32768];
    for (auto _ : state) {
        state.PauseTiming();
        int fd = l.connectClient();
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        state.ResumeTiming();
        l.poll();
        state.PauseTiming();
        while (read(fd, sink, sizeof sink) > 0) {
        }
        close(fd);
        state.ResumeTiming();
    }
}
BENCHMARK(WebPollServing)->Unit(benchmark::kMicrosecond);

// Appends of 50 bytes until the page holds range(0) of them.
void WebPageAppends(benchmark::State& state) {
    static stSvPage page;
    const int appends = (int)state.range(0);
    for (auto _ : state) {
        pageStart(&page, "%s", "");
        for (int i = 0; i < appends; ++i) pageAdd(&page, "%s", "<tr><td>row</td><td>value of forty bytes..</td></tr>");
        benchmark::DoNotOptimize(page.length);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WebPageAppends)->RangeMultiplier(4)->Range(8, 512)->Complexity(benchmark::oN);

}  // namespace
