// The plug-in version check of every housekeeping pass: with both versions
// known it must make no file-system or loader call; with a plug-in that
// never loads, a pass over a fake clock must not retry it more than every
// 10 s. Counts the module's loader and file calls per pass.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>

#include "base/state.h"
#include "base/text.h"
#include "engine.h"
#include "fake_clock.h"
#include "updates/local_versions.h"

namespace {

bool counting = false;
long loaderCalls = 0;
long fileCalls = 0;

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Linked into this program, so the module's code linked beside them calls these.
extern "C" {
void* dlopen(const char* file, int mode) {
    static auto next = real<void* (*)(const char*, int)>("dlopen");
    if (counting) ++loaderCalls;
    return next(file, mode);
}
int open(const char* path, int flags, ...) {
    static auto next = real<int (*)(const char*, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    if (counting) ++fileCalls;
    return next(path, flags, mode);
}
int rename(const char* from, const char* to) {
    static auto next = real<int (*)(const char*, const char*)>("rename");
    if (counting) ++fileCalls;
    return next(from, to);
}
int remove(const char* path) {
    static auto next = real<int (*)(const char*)>("remove");
    if (counting) ++fileCalls;
    return next(path);
}
int chmod(const char* path, mode_t mode) {
    static auto next = real<int (*)(const char*, mode_t)>("chmod");
    if (counting) ++fileCalls;
    return next(path, mode);
}
}

namespace {

struct PluginHome {
    PluginHome() {
        char tmpl[] = "/tmp/qvbenchXXXXXX";
        if (mkdtemp(tmpl)) dir = tmpl;
        sv.~stSvPrivData();
        new (&sv) stSvPrivData();
        sv.enabled = 1;
        trf(engine.record()->homePath, sizeof engine.record()->homePath, "%s/", dir.c_str());
        trf(sv.homeDir, sizeof sv.homeDir, "%s", engine.record()->homePath);
        benchclock::start(1790000000LL * 1000000LL);
    }
    ~PluginHome() {
        benchclock::stop();
        rmdir(dir.c_str());
        sv.homeDir[0] = 0;
        engine.record()->homePath[0] = 0;
    }
    std::string dir;
    qvhost::Engine engine;
};

void startCounting() {
    loaderCalls = fileCalls = 0;
    counting = true;
}

void BM_VersionCheckBothKnown(benchmark::State& state) {
    PluginHome home;
    sv.clientVersion = 1072;
    sv.agentVersion = 1072;
    stQvSv* game = home.engine.record();
    startCounting();
    for (auto _ : state) sv_checkLocalVersions(game);
    counting = false;
    if (loaderCalls || fileCalls) state.SkipWithError("a check with both versions known touched a file");
    state.counters["loader_calls_per_pass"] = benchmark::Counter((double)loaderCalls, benchmark::Counter::kAvgIterations);
    state.counters["file_calls_per_pass"] = benchmark::Counter((double)fileCalls, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_VersionCheckBothKnown);

// One iteration: 1,000 passes 10 ms apart, both plug-ins missing.
void BM_NeverLoadingPluginOverTenSeconds(benchmark::State& state) {
    PluginHome home;
    stQvSv* game = home.engine.record();
    long sequences = 0, loads = 0, files = 0;
    for (auto _ : state) {
        sv.clientLoad = stSvPluginLoad{};
        sv.agentLoad = stSvPluginLoad{};
        startCounting();
        for (int pass = 0; pass < 1000; ++pass) {
            sv_checkLocalVersions(game);
            benchclock::advanceMicros(10000);
        }
        counting = false;
        // Each failing sequence of one plug-in opens it twice: as it is and after the shipped copy.
        sequences += loaderCalls / 4;
        loads += loaderCalls;
        files += fileCalls;
        if (loaderCalls > 2 * 4) state.SkipWithError("a failing plug-in was tried more than twice in 10 s");
    }
    const double passes = (double)state.iterations() * 1000.0;
    state.counters["attempts_per_plugin_per_10s"] = (double)sequences / (double)state.iterations();
    state.counters["loader_calls_per_pass"] = (double)loads / passes;
    state.counters["file_calls_per_pass"] = (double)files / passes;
}
BENCHMARK(BM_NeverLoadingPluginOverTenSeconds)->Unit(benchmark::kMicrosecond);

}  // namespace
