// A full server of ready players under the confirmed-client checks: ten cvar
// range entries, both cvar pulses every 10 minutes and 200 pattern entries.
// The stand-in players answer what the module asks them through the real
// message handling. Driven frame by frame as a game drives the module, 20
// frames a second, over a fake clock.
//
// ThirtyMinutesOfReadyPlayers reports the datagrams a second the module
// sends, the outbound ring's peak and the "Queue Full" refusals (there must
// be none). ChoresPass/8 and /64 time one chores pass; the 64-player pass
// must cost at most 10 times the 8-player one.
#include <benchmark/benchmark.h>
#include <ftw.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "client_answers.h"
#include "client_framing.h"
#include "engine.h"
#include "fake_clock.h"
#include "supervision/chores.h"
#include "updates/pattern_table.h"

namespace {

constexpr long long kFrameMicros = 50000;
constexpr int kFramesPerSecond = 20;
constexpr int kCvarEntries = 10;
constexpr int kPatternEntries = 200;

struct StandInPlayer {
    unsigned char sessionId[4];
    std::string guid;
    qvhost::ClientAnswers answers;
};

struct Reply {
    int slot;
    std::string datagram;
};

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// 200 records as a pattern file holds them: most go to the clients in 'S'
// texts, a few are probes for this client version or list-message records.
std::string patternFile() {
    std::string text;
    char line[160];
    for (int i = 1; i <= kPatternEntries; ++i) {
        if (i % 50 == 0)
            trf(line, sizeof line, "<p> x %d 5 3 5a 2 3\r\n", 20000 + 1072);
        else if (i % 40 == 0)
            trf(line, sizeof line, "<p> x %d 9 2 1ff 2\r\n", i);
        else
            trf(line, sizeof line, "<p> %c %d %x 6 %x 1a 2b 3c 4d 5e\r\n", i % 7 ? 'x' : 's', i, i * 3, i);
        text += line;
    }
    return text;
}

// One module in this process, its settings and lists in place and `players`
// stand-in players connected, started and ready.
class ReadyServer {
public:
    // staggerMs 0: every player joins at once and all report ready together,
    // so that their 720-s pattern cycles fall on the same passes.
    explicit ReadyServer(int players, int staggerMs = 0) {
        char tmpl[] = "/tmp/qvscaleXXXXXX";
        if (mkdtemp(tmpl)) dir_ = tmpl;
        freshState();
        benchclock::start(1790000000LL * 1000000LL);
        engine_.keepRecords = false;
        engine_.slotCount = QV_SLOTS;
        engine_.setCvar("version", "bench game 1.0");
        engine_.onSend = [this](const qvhost::Datagram& d) { sent(d); };
        engine_.onPrint = [this](const std::string& line) { printed(line); };
        game_ = engine_.record();
        trf(game_->homePath, sizeof game_->homePath, "%s/", dir_.c_str());
        trf(sv.homeDir, sizeof sv.homeDir, "%s", game_->homePath);
        buildOutboundRing();
        initialised = 1;
        sv.enabled = 1;
        sv.game = game_;
        sv.startMs = localClockMs();

        command("qv_sv_lan 1");
        command("QV_SV_SETCLVER 1072");
        command("qv_sv_CvarUserPulse 10");
        command("qv_sv_CvarChangedPulse 10");
        for (int i = 0; i < kCvarEntries; ++i) command("qv_sv_Cvar bench_c" + std::to_string(i) + " IN 0 100");
        std::string patterns = patternFile();
        rebuildPatternTable(game_, &patterns[0], localClockMs());
        // As if the masters' security information had just come in.
        sv.securityInfoMs = localClockMs();

        players_.resize(players);
        // The poll sees them, then their sessions start and they report ready.
        if (staggerMs == 0) {
            for (int i = 0; i < players; ++i) join(i);
            runFrames(kFramesPerSecond);
            for (int i = 0; i < players; ++i) ready(i);
        } else {
            for (int i = 0; i < players; ++i) {
                join(i);
                runFrames(4);
                ready(i);
                runFrames(staggerMs / (kFrameMicros / 1000));
            }
        }
        runFrames(kFramesPerSecond);
    }
    ~ReadyServer() {
        for (int i = 0; i < QV_SLOTS; ++i) engine_.disconnect(i);
        runFrames(4);
        freshState();
        initialised = 0;
        sv.game = nullptr;
        benchclock::stop();
        if (!dir_.empty()) nftw(dir_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    ReadyServer(const ReadyServer&) = delete;
    ReadyServer& operator=(const ReadyServer&) = delete;

    // One game frame: the players' datagrams that came in, then the frame.
    void frame() {
        std::vector<Reply> replies;
        replies.swap(replies_);
        for (Reply& r : replies) deliver(r.slot, r.datagram);
        sa(game_, 10);
        benchclock::advanceMicros(kFrameMicros);
    }
    void runFrames(long n) {
        for (long i = 0; i < n; ++i) frame();
    }

    // Everything queued goes out, and the answers to it come back in.
    void settle() {
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game_);
        runFrames(2);
    }

    int readyPlayers() const {
        int n = 0;
        for (const stSvSlot& s : sv.slots) n += s.state == SLOT_OK;
        return n;
    }

    stQvSv* game() { return game_; }
    long datagrams = 0;
    long toPlayers = 0;
    long answered = 0;
    long ringPeak = 0;
    long queueFull = 0;
    long malfunctioning = 0;
    long violations = 0;

private:
    static void freshState() {
        sv.~stSvPrivData();
        new (&sv) stSvPrivData();
        tableFree(cvarRangeList);
        tableFree(patternList);
    }

    void command(std::string line) {
        sb(game_, QV_EV_COMMAND, -1, (int)line.size(), &line[0], 0);
        sa(game_, 10);
    }

    void join(int i) {
        StandInPlayer& p = players_[i];
        const unsigned char id[4] = {0x51, 0x56, 0x42, (unsigned char)(i + 1)};
        for (int k = 0; k < 4; ++k) p.sessionId[k] = id[k];
        char guid[33];
        trf(guid, sizeof guid, "%08X%08X%08X%08X", 0xB0000000u + (unsigned)i, i * 7, i * 13, i * 31);
        p.guid = guid;
        for (int k = 0; k < kCvarEntries; ++k) p.answers.cvars["bench_c" + std::to_string(k)] = std::to_string(10 + k);
        p.answers.userNames = "bench_c1 bench_c2";
        p.answers.changedNames = "bench_c3";
        engine_.connect(i, qvhost::Client{"Player" + std::to_string(i), "", "10.0." + std::to_string(i) + ".1:27960",
                                          "score=0 deaths=0"});
    }

    void ready(int i) {
        StandInPlayer& p = players_[i];
        std::string start = "J";
        start.append(reinterpret_cast<const char*>(p.sessionId), 4);
        deliver(i, qvhost::framePlainPacket(p.sessionId, start + p.guid));
        deliver(i, qvhost::framePlainPacket(p.sessionId, "Dl"));
    }

    void deliver(int slot, std::string datagram) {
        sb(game_, QV_EV_PACKET, slot, (int)datagram.size(), &datagram[0], 0);
    }

    // Called as the ring sends: what is still in it is the ring's fill.
    void sent(const qvhost::Datagram& d) {
        ++datagrams;
        int inUse = 0;
        for (int i = 0; i < outboundQueue.count; ++i) inUse += tableGet<stSvOutPacket>(outboundQueue, i)->payloadLength > 0;
        if (inUse > ringPeak) ringPeak = inUse;
        if (d.slot < 0 || d.slot >= (int)players_.size()) return;
        ++toPlayers;
        qvhost::DecodedText t = qvhost::decodeModuleDatagram(d.bytes, "");
        if (t.framing == qvhost::DecodedText::NotClientText) return;
        const std::string reply = players_[d.slot].answers.answer(t.text.substr(0, t.text.find('\0')));
        if (reply.empty()) return;
        ++answered;
        replies_.push_back({d.slot, qvhost::framePlainPacket(players_[d.slot].sessionId, reply)});
    }

    void printed(const std::string& line) {
        if (line.find("Queue Full") != std::string::npos) ++queueFull;
        if (line.find("Malfunctioning QV Client") != std::string::npos) ++malfunctioning;
        if (line.find("VIOLATION") != std::string::npos || line.find("Kick Command Issued") != std::string::npos)
            ++violations;
    }

    std::string dir_;
    qvhost::Engine engine_;
    stQvSv* game_ = nullptr;
    std::vector<StandInPlayer> players_;
    std::vector<Reply> replies_;
};

void ThirtyMinutesOfReadyPlayers(benchmark::State& state) {
    const int players = (int)state.range(0);
    constexpr long kSeconds = 30 * 60;
    for (auto _ : state) {
        ReadyServer server(players, (int)state.range(1));
        if (server.readyPlayers() != players) {
            state.SkipWithError("not every stand-in player became ready");
            return;
        }
        server.datagrams = server.toPlayers = server.answered = server.ringPeak = 0;
        server.runFrames(kSeconds * kFramesPerSecond);
        state.counters["players_ready"] = server.readyPlayers();
        state.counters["datagrams_per_s"] = (double)server.datagrams / kSeconds;
        state.counters["to_players_per_s"] = (double)server.toPlayers / kSeconds;
        state.counters["answers_per_s"] = (double)server.answered / kSeconds;
        state.counters["ring_peak"] = server.ringPeak;
        state.counters["queue_full"] = (double)server.queueFull;
        state.counters["malfunctioning"] = (double)server.malfunctioning;
        state.counters["violations"] = (double)server.violations;
        if (server.queueFull) state.SkipWithError("the outbound ring refused datagrams as \"Queue Full\"");
        else if (server.readyPlayers() != players) state.SkipWithError("a stand-in player was lost");
    }
}
BENCHMARK(ThirtyMinutesOfReadyPlayers)
    ->ArgNames({"players", "stagger_ms"})
    ->Args({64, 0})
    ->Args({64, 1000})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The 8-player figure, for the 64-player run's comparison.
double eightPlayerPassNs = 0;

void ChoresPass(benchmark::State& state) {
    const int players = (int)state.range(0);
    ReadyServer server(players);
    // Past the cvar walk's first minute and the first pattern texts.
    server.runFrames(3 * 60 * kFramesPerSecond);
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        benchclock::advanceMicros(100000);
        const int32_t now = localClockMs();
        auto t0 = std::chrono::steady_clock::now();
        sv_doClientRelatedChores(server.game(), now);
        auto t1 = std::chrono::steady_clock::now();
        const double ns = (double)std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
        if (samples.size() < samples.capacity()) samples.push_back(ns);
        state.SetIterationTime(ns / 1e9);
        server.settle();
    }
    // The median: a pass the machine preempted says nothing of the pass.
    std::sort(samples.begin(), samples.end());
    const double perPass = samples.empty() ? 0 : samples[samples.size() / 2];
    state.counters["players_ready"] = server.readyPlayers();
    state.counters["median_ns_per_pass"] = perPass;
    if (players == 8) eightPlayerPassNs = perPass;
    if (players == 64 && eightPlayerPassNs > 0) {
        const double times = perPass / eightPlayerPassNs;
        state.counters["times_8_players"] = times;
        // A verdict on timings only where the machine is ours: CTest's smoke
        // run shares it with every other test.
        if (times > 10 && !getenv("QV_BENCH_SMOKE"))
            state.SkipWithError("a chores pass at 64 players costs more than 10 times one at 8");
    }
}
// The same 30 simulated minutes of passes, 100 ms apart, for both sizes:
// what a pass costs depends on where in the walks and cycles it falls.
BENCHMARK(ChoresPass)->Arg(8)->Arg(64)->Iterations(30 * 60 * 10)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
