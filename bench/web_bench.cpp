// What the web tool's poll costs the frame: idle, with a client that sends
// nothing, with one that sends a byte a poll, and serving a request; and
// the page appends, which must stay linear in the page's length.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <errno.h>
#include <unistd.h>

#include <chrono>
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
        // The next run starts with no client held and polls at once.
        if (httpClientSock >= 0) close(httpClientSock);
        httpClientSock = -1;
        sv.httpLastPollMs = 0;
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

// One byte of the request before each poll until it is all sent; the page
// comes over the polls after the last.
void WebPollSlowClient(benchmark::State& state) {
    Listening l;
    const std::string request = "POST /qvsvweb HTTP/1.1\r\nContent-Length: 28\r\n\r\nwebkey=k\r\nqv_settings=QV S\r\n";
    char sink[32768];
    int fd = -1;
    size_t at = 0;
    long pages = 0, dropped = 0;
    ssize_t got = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fd < 0) {
            fd = l.connectClient();
            at = 0;
            got = 0;
        }
        if (at < request.size()) dropped += send(fd, &request[at++], 1, MSG_NOSIGNAL) != 1;
        state.ResumeTiming();
        l.poll();
        state.PauseTiming();
        ssize_t n = 0;
        while ((n = recv(fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) got += n;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            pages += got > 0;
            close(fd);
            fd = -1;
        }
        state.ResumeTiming();
    }
    if (fd >= 0) close(fd);
    if (pages == 0 && state.iterations() >= (int64_t)request.size() + 3) state.SkipWithError("no page came back");
    state.counters["polls_per_page"] = pages ? (double)state.iterations() / (double)pages : 0;
    state.counters["pages"] = (double)pages;
    state.counters["dropped"] = (double)dropped;
}
BENCHMARK(WebPollSlowClient)->Unit(benchmark::kMillisecond);

// A whole request waiting at the accept: the polls that make the page,
// write it and close, together, and each of them on its own.
void WebPollServing(benchmark::State& state) {
    Listening l;
    const std::string request = "POST /qvsvweb HTTP/1.1\r\nContent-Length: 28\r\n\r\nwebkey=k\r\nqv_settings=QV S\r\n";
    char sink[32768];
    long polls = 0;
    double pollNs[4] = {};
    for (auto _ : state) {
        state.PauseTiming();
        int fd = l.connectClient();
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        state.ResumeTiming();
        for (int i = 0; i == 0 || httpClientSock >= 0; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            l.poll();
            pollNs[i < 3 ? i : 3] +=
                (double)std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
            ++polls;
        }
        state.PauseTiming();
        while (read(fd, sink, sizeof sink) > 0) {
        }
        close(fd);
        state.ResumeTiming();
    }
    const double it = (double)state.iterations();
    state.counters["polls_per_page"] = (double)polls / it;
    state.counters["poll1_us"] = pollNs[0] / it / 1000;
    state.counters["poll2_us"] = pollNs[1] / it / 1000;
    state.counters["poll3_us"] = pollNs[2] / it / 1000;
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
