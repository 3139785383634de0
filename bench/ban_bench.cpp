// The ban list at the size of a long-running server: look-ups by key at
// 1,000 and 100,000 entries, qv_sv_BanLoad of a 100,000-line qvbans.dat
// against reading the same file, and the in-place update of the file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "admin/ban_list.h"
#include "admin/command_processor.h"
#include "base/clock.h"
#include "base/state.h"
#include "frame/admission.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// GUIDs are the hexadecimal digits of a digest: evenly spread.
std::string guidOf(uint64_t n) {
    uint64_t x = n * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull;
    std::string g(32, '0');
    for (int d = 0; d < 32; ++d) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        g[(size_t)d] = "0123456789abcdef"[x & 15];
    }
    return g;
}

// The benchmark's files, removed when the run ends.
struct BenchFiles {
    ~BenchFiles() {
        for (auto& p : paths) unlink(p.second.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
    std::string dir;
    std::map<int, std::string> paths;
};
BenchFiles files;

// A ban file as the module writes it: a stamped record line and an empty one per ban.
const std::string& banFileOf(int records) {
    std::string& path = files.paths[records];
    if (!path.empty()) return path;
    if (files.dir.empty()) {
        char tmpl[] = "/tmp/qvbanbenchXXXXXX";
        if (!mkdtemp(tmpl)) abort();
        files.dir = tmpl;
    }
    path = files.dir + "/qvbans" + std::to_string(records) + ".dat";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    for (int i = 0; i < records; ++i)
        fprintf(f, "[06.01.2026 12:00:00] %s \"Player %d\" \"10.%d.%d.%d:27960\" wall hack seen on map %d\r\n\r\n",
                guidOf((uint64_t)i).c_str(), i, i >> 16 & 255, i >> 8 & 255, i & 255, i % 20);
    fclose(f);
    return path;
}

void quietPrint(const char*, int) {}

void runLine(const std::string& text) {
    static stQvSv game;
    game.magic = QV_MAGIC;
    game.printConsole = quietPrint;
    std::string line = text;
    sv.enabled = 1;
    sv_processCmd(&game, (int)line.size(), &line[0], 0);
}

// Bans as the file gives them, every fourth entry a running kick; half of
// the keys are asked in upper case, and one question in four is about a
// key the list does not hold.
void BanLookup(benchmark::State& state) {
    const int n = (int)state.range(0);
    banListRelease();
    loadBanFile(banFileOf(n).c_str());
    for (int i = 0; i < n; i += 4) {
        banList.bans[i].minutes = 30;
        banList.bans[i].time = localClockMs();
    }
    std::vector<std::string> probes;
    for (int i = 0; i < 4096; ++i) {
        std::string g = (i % 4 == 3) ? guidOf((uint64_t)(n + i)) : guidOf((uint64_t)((i * 7919) % n));
        if (i & 1)
            for (char& c : g) c = (char)toupper((unsigned char)c);
        probes.push_back(g);
    }
    size_t k = 0;
    long answered = 0;
    for (auto _ : state) {
        answered += sv_admissionQuery(probes[k].c_str());
        k = (k + 1) & 4095;
    }
    benchmark::DoNotOptimize(answered);
    state.counters["ns_per_lookup"] = benchmark::Counter((double)state.iterations() * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    banListRelease();
}
BENCHMARK(BanLookup)->Arg(1000)->Arg(10000)->Arg(100000);

// The file's bytes in large blocks, as fast as the system hands them over.
double readBytesMs(const std::string& path, std::vector<char>& buf) {
    auto t0 = Clock::now();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    setvbuf(f, nullptr, _IONBF, 0);
    long total = 0;
    size_t got;
    while ((got = fread(buf.data(), 1, buf.size(), f)) > 0) total += (long)got;
    fclose(f);
    benchmark::DoNotOptimize(total);
    return msSince(t0);
}

// The file's lines, as a loader built on the stream's line reads gets them.
double readLinesMs(const std::string& path) {
    auto t0 = Clock::now();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    char line[QV_BAN_LINE_MAX + 1];
    long lines = 0;
    while (fgets(line, sizeof line, f)) ++lines;
    fclose(f);
    benchmark::DoNotOptimize(lines);
    return msSince(t0);
}

// Each load starts from the list as the module is built, as at start-up.
void BanLoad(benchmark::State& state) {
    // Otherwise the allocator's trim of the heap top after each release
    // decides whether a load faults its memory afresh, and a few bytes of
    // table size move that edge: every load meets the same kept memory.
    static const bool heapKept = mallopt(M_TRIM_THRESHOLD, 256 << 20) && mallopt(M_MMAP_THRESHOLD, 32 << 20);
    if (!heapKept) state.SkipWithError("the heap settings were refused");
    const std::string& path = banFileOf((int)state.range(0));
    std::vector<char> buf(1 << 16);
    double bytesMs = 0, linesMs = 0, loadMs = 0;
    for (auto _ : state) {
        bytesMs += readBytesMs(path, buf);
        linesMs += readLinesMs(path);
        banListRelease();
        auto t0 = Clock::now();
        runLine("qv_sv_BanLoad " + path);
        double ms = msSince(t0);
        loadMs += ms;
        state.SetIterationTime(ms / 1000);
        if (banList.count != state.range(0)) state.SkipWithError("the file did not load whole");
    }
    double it = (double)state.iterations();
    state.counters["read_bytes_ms"] = bytesMs / it;
    state.counters["read_lines_ms"] = linesMs / it;
    state.counters["load_ms"] = loadMs / it;
    state.counters["load_per_bytes"] = bytesMs > 0 ? loadMs / bytesMs : 0;
    state.counters["load_per_lines"] = linesMs > 0 ? loadMs / linesMs : 0;
    banListRelease();
}
BENCHMARK(BanLoad)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each round lifts every entry, updates (every line turns), re-bans them
// and updates again: the most work a file of this size can ask.
void UpdateBanFile(benchmark::State& state) {
    const int n = (int)state.range(0);
    const std::string& path = banFileOf(n);
    banListRelease();
    loadBanFile(path.c_str());
    long changed = 0;
    for (auto _ : state) {
        for (int i = 0; i < banList.count; ++i) banList.bans[i].unbanned = 1;
        changed += updateBanFile(nullptr, path.c_str());
        for (int i = 0; i < banList.count; ++i) banList.bans[i].unbanned = 0;
        changed += updateBanFile(nullptr, path.c_str());
    }
    if (changed != 2L * n * (long)state.iterations()) state.SkipWithError("not every line was turned");
    state.counters["ns_per_line"] = benchmark::Counter((double)state.iterations() * 2 * n * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    banListRelease();
}
BENCHMARK(UpdateBanFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
