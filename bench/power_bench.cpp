// Start-up load of a long power journal: one index look-up per line, so
// the load time grows with the lines and not with lines times entries.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "data/data_files.h"

namespace {

// A journal as the commands write it: every fourth line changes the points
// of an earlier GUID, given in upper case, the rest add players.
std::string writeJournal(int lines, int* distinct) {
    char dir[] = "/tmp/qvpowerbenchXXXXXX";
    if (!mkdtemp(dir)) return "";
    std::string home = std::string(dir) + "/";
    FILE* f = fopen((home + "qvpower.dat").c_str(), "wb");
    if (!f) return "";
    int added = 0;
    for (int i = 0; i < lines; ++i) {
        char guid[33];
        if (i % 4 == 3)
            snprintf(guid, sizeof guid, "%08X%024X", (unsigned)i % (unsigned)added * 2654435761u, 0xC0FFEEu);
        else
            snprintf(guid, sizeof guid, "%08x%024x", (unsigned)added++ * 2654435761u, 0xc0ffeeu);
        fprintf(f, "[06.01.2026 12:00:00] %d %s Player %d\r\n", i % 101, guid, i);
    }
    fclose(f);
    *distinct = added;
    return home;
}

void PowerFileLoad(benchmark::State& state) {
    const int lines = (int)state.range(0);
    int distinct = 0;
    std::string home = writeJournal(lines, &distinct);
    if (home.empty()) {
        state.SkipWithError("cannot write the journal");
        return;
    }
    trf(sv.homeDir, sizeof sv.homeDir, "%s", home.c_str());
    for (auto _ : state) {
        tableFree(powerList);
        loadPowerFile(nullptr);
        if (powerList.count != distinct) state.SkipWithError("entries lost or doubled");
    }
    state.SetComplexityN(lines);
    state.counters["lines"] = lines;
    state.counters["ns/line"] = benchmark::Counter((double)lines, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
    tableFree(powerList);
    unlink((home + "qvpower.dat").c_str());
    rmdir(home.c_str());
    sv.homeDir[0] = 0;
}
BENCHMARK(PowerFileLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
