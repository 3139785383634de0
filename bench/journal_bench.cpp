// One stamped line appended: a session-log line through trLog and a ban
// journal record through appendJournal, in a home on the disk. The clock
// moves 125 ms a line, the rate of a full server's session log.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/files.h"
#include "base/state.h"
#include "base/text.h"
#include "fake_clock.h"

namespace {

struct Home {
    Home() {
        const char* base = getenv("QV_BENCH_HOME");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qvjournalbenchXXXXXX";
        dir = mkdtemp(&tmpl[0]) ? tmpl : "/tmp";
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        benchclock::start(1767700800LL * 1000000);
    }
    ~Home() {
        benchclock::stop();
        closeKeptJournals();
        unlink(path("00000001.log").c_str());
        unlink(path("qvbans.dat").c_str());
        rmdir(dir.c_str());
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    std::string dir;
};

// The file is cut back now and then, outside the timing, so that a long run
// does not fill the disk; it stays the same file.
void keepSmall(benchmark::State& state, const std::string& file, int64_t& lines) {
    if (++lines % 20000 != 0) return;
    state.PauseTiming();
    truncate(file.c_str(), 0);
    state.ResumeTiming();
}

void BM_SessionLogLine(benchmark::State& state) {
    Home home;
    std::string log = home.path("00000001.log");
    int64_t lines = 0;
    for (auto _ : state) {
        trLog(log.c_str(), "%s", "Player 17 (^1Some^7Name) connected from 10.0.17.1:27960");
        benchclock::advanceMicros(125000);
        keepSmall(state, log, lines);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionLogLine)->Unit(benchmark::kMicrosecond);

void BM_JournalAppend(benchmark::State& state) {
    Home home;
    std::string bans = home.path("qvbans.dat");
    int64_t lines = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(appendJournal(JOURNAL_BANS, bans.c_str(), "%s %s\r\n",
                                               "0123456789abcdef0123456789abcdef", "\"Name\" \"\" cheating"));
        benchclock::advanceMicros(125000);
        keepSmall(state, bans, lines);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JournalAppend)->Unit(benchmark::kMicrosecond);

}  // namespace
