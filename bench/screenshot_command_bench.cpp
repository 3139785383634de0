// Starting the screenshot command from a game process that holds a lot of
// memory: the command is spawned without copying the game's page tables,
// so a start from a process with 1 GB touched must cost at most twice the
// start from a small one. The argument is the megabytes touched first; the
// fork-and-exit beside it shows what a copy of the page tables would cost.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/state.h"
#include "base/text.h"
#include "protocol/screenshot_command.h"

namespace {
long spawned = 0;
}  // namespace

// Linked into this program, so the module's code linked beside it calls
// this one: a command that ends at once is collected before the count of
// running children could show it.
extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                          char* const[], char* const[]);
    static Spawn next = reinterpret_cast<Spawn>(dlsym(RTLD_NEXT, "posix_spawn"));
    int r = next(pid, path, actions, attributes, argv, envp);
    if (r == 0) ++spawned;
    return r;
}

namespace {

// Memory in small pages, every one of them written, as a long-running game
// server's heap is.
struct Touched {
    explicit Touched(size_t mb) : bytes(mb << 20) {
        if (!bytes) return;
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            bytes = 0;
            return;
        }
        madvise(p, bytes, MADV_NOHUGEPAGE);
        memset(p, 0x5a, bytes);
        base = p;
    }
    ~Touched() {
        if (base) munmap(base, bytes);
    }
    size_t bytes;
    void* base = nullptr;
};

// Collects the commands started so far, so that the table never fills.
void collectAll() {
    for (int i = 0; i < sv.childCount; ++i) waitpid((pid_t)sv.childPids[i], nullptr, 0);
    sv.childCount = 0;
}

void BM_ScreenshotCommandStart(benchmark::State& state) {
    Touched memory((size_t)state.range(0));
    if (state.range(0) && !memory.base) {
        state.SkipWithError("no memory to touch");
        return;
    }
    trf(sv.qv_sv_SsCmd, sizeof sv.qv_sv_SsCmd, "%s", "/bin/true");
    const long before = spawned;
    for (auto _ : state) {
        startScreenshotCommand("/tmp/qv000001.png");
        state.PauseTiming();
        collectAll();
        state.ResumeTiming();
    }
    sv.qv_sv_SsCmd[0] = 0;
    if (spawned - before != (long)state.iterations()) state.SkipWithError("a command did not start");
}
BENCHMARK(BM_ScreenshotCommandStart)->Arg(0)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_ForkForComparison(benchmark::State& state) {
    Touched memory((size_t)state.range(0));
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) _exit(0);
        state.PauseTiming();
        if (pid > 0) waitpid(pid, nullptr, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ForkForComparison)->Arg(0)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
