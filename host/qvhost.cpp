// qvhost: a stand-in game server. It loads qvsv.so as a game does, runs
// frames at a steady rate, hands every line typed on standard input to the
// module as a console command and prints what the module prints.
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "engine.h"
#include "module_loader.h"

namespace {

struct Options {
    std::string module;
    std::string home;
    int fps = 20;
    int budgetMs = 10;
    int frames = -1;  // run until "quit" or end of input
};

void usage() {
    fprintf(stderr,
            "usage: qvhost [--module PATH] [--home DIR] [--fps N] [--budget MS] [--frames N]\n"
            "  --module  the server module to load (default: qvsv.so beside qvhost)\n"
            "  --home    the game's fs_homepath and fs_basepath (default: the current folder)\n"
            "  --frames  stop after N frames (default: run until \"quit\" or end of input)\n");
}

std::string besideExecutable(const char* name) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    self[n] = 0;
    std::string dir(self);
    auto slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/" + name;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--module" && next(v)) o.module = v;
        else if (a == "--home" && next(v)) o.home = v;
        else if (a == "--fps" && next(v)) o.fps = atoi(v.c_str());
        else if (a == "--budget" && next(v)) o.budgetMs = atoi(v.c_str());
        else if (a == "--frames" && next(v)) o.frames = atoi(v.c_str());
        else return false;
    }
    if (o.fps < 1) o.fps = 1;
    return true;
}

void sleepMs(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Reads whatever whole lines are waiting on standard input; false at its end.
bool readLines(std::string& pending, std::vector<std::string>& lines) {
    struct pollfd p = {0, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char buf[4096];
        ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) {
            if (!pending.empty()) lines.push_back(pending);
            pending.clear();
            return false;
        }
        pending.append(buf, (size_t)n);
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            pending.erase(0, nl + 1);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    if (o.module.empty()) o.module = besideExecutable("qvsv.so");
    if (o.home.empty()) {
        char cwd[PATH_MAX];
        o.home = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);

    qvhost::Engine engine;
    engine.setCvar("sv_quorvane", "1");
    engine.setCvar("fs_homepath", o.home);
    engine.setCvar("fs_basepath", o.home);
    engine.onPrint = [](const std::string& line) { printf("%s\n", line.c_str()); };

    qvhost::Module module;
    std::string err = module.load(o.module);
    if (!err.empty()) {
        fprintf(stderr, "qvhost: cannot load %s: %s\n", o.module.c_str(), err.c_str());
        return 1;
    }
    long version = (long)(intptr_t)module.sb(engine.record(), QV_CTL_VERSION, -1, 0, nullptr, 0);
    printf("qvhost: loaded %s (version %ld), %d frames per second\n", o.module.c_str(), version, o.fps);

    std::string pending;
    bool input = true;
    bool quit = false;
    long frameMs = 1000 / o.fps;
    for (int frame = 0; !quit && (o.frames < 0 || frame < o.frames); ++frame) {
        std::vector<std::string> lines;
        if (input) input = readLines(pending, lines);
        for (auto& line : lines) {
            if (line == "quit") {
                quit = true;
                break;
            }
            if (line.empty()) continue;
            const char* r = module.sb(engine.record(), QV_EV_COMMAND, -1, (int)line.size(), &line[0], 0);
            if (r) printf("qvhost: %s\n", r);
        }
        const char* r = module.sa(engine.record(), o.budgetMs);
        if (r) printf("qvhost: %s\n", r);
        if (quit || (!input && o.frames < 0)) {
            // Let the last lines be answered before leaving.
            for (int i = 0; i < 4; ++i) module.sa(engine.record(), o.budgetMs);
            break;
        }
        sleepMs(frameMs);
    }
    module.unload();
    printf("qvhost: stopped\n");
    return 0;
}
