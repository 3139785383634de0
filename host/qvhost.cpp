// qvhost: a stand-in game server. It loads qvsv.so as a game does, runs
// frames at a steady rate, hands every line typed on standard input to the
// module as a console command, runs the console lines the module asks for
// (Cmd_Exec) the same way, and prints what the module prints. Players
// join it over UDP (qvplayer, or the few it simulates itself); their
// datagrams reach the module as the game's would, and the module's go back
// to them.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "host_names.h"
#include "input_lines.h"
#include "module_clock.h"
#include "module_loader.h"
#include "player_client.h"
#include "player_port.h"

namespace {

constexpr int kDefaultPort = 27960;
constexpr int kDefaultWebPort = 27961;

struct Options {
    std::string module;
    std::string home;
    int fps = 20;
    int budgetMs = 10;
    int frames = -1;  // run until "quit" or end of input
    int port = kDefaultPort;
    bool portGiven = false;
    int players = 3;
    int slots = 16;
    int playerTimeout = 20;
    int webPort = kDefaultWebPort;  // -1: the web tool stays off
    std::string rconPassword;       // empty: one is made up and shown
    int clockRate = 1;
};

void usage() {
    fprintf(stderr,
            "usage: qvhost [--module PATH] [--home DIR] [--fps N] [--budget MS] [--frames N]\n"
            "              [--port N] [--players N] [--slots N] [--player-timeout S]\n"
            "              [--web-port N | --no-web] [--rcon-password TEXT] [--resolve NAME=ADDR]\n"
            "              [--clock-rate N]\n"
            "  --module  the server module to load (default: qvsv.so beside qvhost)\n"
            "  --home    the game's fs_homepath and fs_basepath (default: the current folder)\n"
            "  --frames  stop after N frames (default: run until \"quit\" or end of input)\n"
            "  --port    the UDP port players join on (default %d; 0: any free port)\n"
            "  --players how many simulated players join at start (default 3)\n"
            "  --slots   the game's client slots, at most 64 (default 16)\n"
            "  --player-timeout  seconds of silence after which a player is gone (default 20)\n"
            "  --web-port  the TCP port of the module's web tool (default %d; 0: any free port)\n"
            "  --no-web    leave the web tool off\n"
            "  --rcon-password  the game's rcon password, which logs in to the web tool while\n"
            "              qv_sv_httpKey is empty (default: a new random one, shown at start)\n"
            "  --resolve   the address the module finds for a host name, a stand-in server's\n"
            "              (names.quorvane.net=127.0.0.2 say; repeatable)\n"
            "  --clock-rate  the module's clock runs N times as fast as the real one (default 1)\n"
            "  A typed \"clock_skip S\" moves the module's clock S seconds on.\n",
            kDefaultPort, kDefaultWebPort);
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
        else if (a == "--port" && next(v)) o.port = atoi(v.c_str()), o.portGiven = true;
        else if (a == "--players" && next(v)) o.players = atoi(v.c_str());
        else if (a == "--slots" && next(v)) o.slots = atoi(v.c_str());
        else if (a == "--player-timeout" && next(v)) o.playerTimeout = atoi(v.c_str());
        else if (a == "--web-port" && next(v)) o.webPort = atoi(v.c_str());
        else if (a == "--no-web") o.webPort = -1;
        else if (a == "--rcon-password" && next(v)) o.rconPassword = v;
        else if (a == "--resolve" && next(v) && qvhost::addHostName(v)) continue;
        else if (a == "--clock-rate" && next(v)) o.clockRate = atoi(v.c_str());
        else return false;
    }
    if (o.fps < 1) o.fps = 1;
    if (o.webPort < -1 || o.webPort > 65535) return false;
    if (o.clockRate < 1) return false;
    if (o.port < 0 || o.port > 65535 || o.slots < 1 || o.slots > 64 || o.players < 0 || o.playerTimeout < 1)
        return false;
    return true;
}

struct SimulatedPlayer {
    const char* name;
    const char* guid;
};
// Mixed case on purpose: the module keeps GUIDs in lower case.
const SimulatedPlayer kSimulated[] = {
    {"^1Red^7Fox", "3F2A9C41D07B4E8A9B6C5D4E3F2A1B0C"},
    {"Blue Heron", "a1b2c3d4e5f60718293a4b5c6d7e8f90"},
    {"GreenOwl", "0F1E2D3C4B5A69788796A5B4C3D2E1F0"},
    {"^3Amber^7Lynx", "5E6F708192A3B4C5D6E7F8091A2B3C4D"},
};

// The simulated players join over real UDP like any other, start a client
// session a moment after they are in (once the module has seen them), report
// ready and say hello, and show what the module sends them.
struct Simulation {
    static constexpr long long kSessionAfterMs = 1000;
    struct Member {
        std::unique_ptr<qvhost::PlayerClient> client;
        long long joinedMs = 0;  // 0 = not yet in
        bool greeted = false;
    };
    std::vector<Member> players;

    void start(int count, int port) {
        int kinds = (int)(sizeof kSimulated / sizeof kSimulated[0]);
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<qvhost::PlayerClient>();
            // Not from 127.0.0.1: the module counts that address as the
            // server host and never kicks it, so kicks would show nothing.
            std::string local = "127.0.0." + std::to_string(2 + i % 250);
            std::string err = p->open("127.0.0.1", port, 0, local);
            if (!err.empty()) {
                fprintf(stderr, "qvhost: simulated player: %s\n", err.c_str());
                continue;
            }
            const SimulatedPlayer& k = kSimulated[i % kinds];
            std::string name = k.name, guid = k.guid;
            if (i >= kinds) {
                // Every further round gets names and GUIDs of its own.
                char tail[3];
                snprintf(tail, sizeof tail, "%02X", i & 0xFF);
                name += std::to_string(i / kinds + 1);
                guid.replace(guid.size() - 2, 2, tail);
            }
            const unsigned char id[4] = {0x51, 0x56, (unsigned char)(i >> 8), (unsigned char)(i + 1)};
            p->setSessionId(id);
            p->setFraming(qvhost::PlayerClient::Framing::Plain);
            p->join(name, guid);
            players.push_back({std::move(p), 0, false});
        }
    }

    void greet(qvhost::PlayerClient& p) {
        p.startSession();
        p.sendMessage("Dl");
        p.sendMessage("Ahello from " + p.name());
    }

    void tick() {
        long long now = qvhost::monotonicMs();
        for (auto& m : players) {
            qvhost::PlayerClient& p = *m.client;
            p.tick();
            for (auto& e : p.poll()) {
                if (e.kind == qvhost::PlayerClient::Event::Welcome)
                    m.joinedMs = now;
                else if (e.kind == qvhost::PlayerClient::Event::Text)
                    printf("qvhost: [%s] got: %s\n", p.name().c_str(), e.text.c_str());
                else if (e.kind == qvhost::PlayerClient::Event::Dropped)
                    printf("qvhost: [%s] was dropped: %s\n", p.name().c_str(), e.text.c_str());
            }
            if (m.joinedMs && !m.greeted && p.joined() && now - m.joinedMs >= kSessionAfterMs) {
                m.greeted = true;
                greet(p);
            }
        }
    }

    void leave() {
        for (auto& m : players)
            if (m.client->joined()) m.client->leave();
    }
};

// A TCP port nobody listens on now, for --web-port 0.
int freeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(fd, (struct sockaddr*)&a, sizeof a) == 0 && getsockname(fd, (struct sockaddr*)&a, &n) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

std::string randomPassword() {
    unsigned char bytes[9] = {};
    FILE* f = fopen("/dev/urandom", "rb");
    if (f) {
        if (fread(bytes, 1, sizeof bytes, f) != sizeof bytes) bytes[0] ^= (unsigned char)time(nullptr);
        fclose(f);
    }
    static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string out;
    for (unsigned char b : bytes) out += kAlphabet[b % 32];
    return out;
}

void sleepMs(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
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
    // A game's home folder always exists; a new one named here is made.
    mkdir(o.home.c_str(), 0755);
    setvbuf(stdout, nullptr, _IOLBF, 0);

    qvhost::Engine engine;
    engine.keepRecords = false;
    engine.slotCount = o.slots;
    engine.setCvar("version", "qvhost stand-in game 1.0");
    engine.setCvar("sv_hostname", "qvhost");
    engine.setCvar("mapname", "vrdm0");
    engine.setCvar("sv_maxclients", std::to_string(o.slots));
    engine.setCvar("sv_quorvane", "1");
    engine.setCvar("fs_homepath", o.home);
    engine.setCvar("fs_basepath", o.home);
    if (o.webPort >= 0 && o.rconPassword.empty()) o.rconPassword = randomPassword();
    engine.setCvar("rconpassword", o.rconPassword);
    engine.onPrint = [](const std::string& line) { printf("%s\n", line.c_str()); };

    qvhost::PlayerPort players(engine);
    players.timeoutMs = o.playerTimeout * 1000;
    players.log = [](const std::string& line) { printf("%s\n", line.c_str()); };
    std::string err = players.open("0.0.0.0", o.port);
    if (!err.empty() && !o.portGiven) err = players.open("0.0.0.0", 0);
    if (!err.empty()) {
        fprintf(stderr, "qvhost: cannot open UDP port %d: %s\n", o.port, err.c_str());
        return 1;
    }
    engine.onSend = [&players](const qvhost::Datagram& d) { players.carry(d); };
    // Console lines the module asks the game to run; like the game's command
    // buffer, they run at the start of the next frame.
    // Under capture the game runs its own commands at once, so that their
    // output is caught; the module's commands still wait for the frame.
    std::vector<std::string> executed;
    engine.runCaptured = [&engine, &executed](const std::string& line) {
        if (!engine.runGameCommand(line)) executed.push_back(line);
    };
    engine.onCall = [&players, &executed, &engine](const qvhost::EngineCall& call) {
        if (call.name == "Cmd_Exec" && !engine.capturing()) executed.push_back(call.argument);
        if (call.name != "DropClient") return;
        size_t sp = call.argument.find(' ');
        players.dropped(atoi(call.argument.c_str()), sp == std::string::npos ? "" : call.argument.substr(sp + 1));
    };

    qvhost::setClockRate(o.clockRate);
    qvhost::Module module;
    err = module.load(o.module);
    if (!err.empty()) {
        fprintf(stderr, "qvhost: cannot load %s: %s\n", o.module.c_str(), err.c_str());
        return 1;
    }
    long version = (long)(intptr_t)module.sb(engine.record(), QV_CTL_VERSION, -1, 0, nullptr, 0);
    printf("qvhost: loaded %s (version %ld), %d frames per second\n", o.module.c_str(), version, o.fps);
    printf("qvhost: players join on UDP port %d (%d slots)\n", players.port(), o.slots);
    if (o.clockRate > 1) printf("qvhost: the module's clock runs %d times as fast as the real one\n", o.clockRate);

    if (o.webPort >= 0) {
        // The module opens the port at its next web poll; a console line
        // sets it as an administrator would.
        int webPort = o.webPort ? o.webPort : freeTcpPort();
        std::string line = "qv_sv_httpPort " + std::to_string(webPort);
        module.sb(engine.record(), QV_EV_COMMAND, -1, (int)line.size(), &line[0], 0);
        printf("qvhost: web tool on http://127.0.0.1:%d/qvsvweb (web key: the rcon password %s)\n", webPort,
               o.rconPassword.c_str());
    }

    Simulation simulated;
    simulated.start(o.players, players.port());
    auto deliver = [&](int slot, std::string& data) {
        if (data.empty()) return;
        const char* r = module.sb(engine.record(), QV_EV_PACKET, slot, (int)data.size(), &data[0], 0);
        if (r) printf("qvhost: %s\n", r);
    };

    std::string pending;
    bool input = true;
    bool quit = false;
    long frameMs = 1000 / o.fps;
    for (int frame = 0; !quit && (o.frames < 0 || frame < o.frames); ++frame) {
        std::vector<std::string> lines;
        lines.swap(executed);
        const size_t fromModule = lines.size();
        if (input) input = qvhost::readInputLines(pending, lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string& line = lines[i];
            if (line == "quit") {
                quit = true;
                break;
            }
            if (line.empty()) continue;
            std::string said;
            if (i >= fromModule && qvhost::moduleClockCommand(line, said)) {
                printf("%s\n", said.c_str());
                continue;
            }
            const char* r = module.sb(engine.record(), QV_EV_COMMAND, -1, (int)line.size(), &line[0], 0);
            if (r) printf("qvhost: %s\n", r);
        }
        players.poll(deliver);
        simulated.tick();
        const char* r = module.sa(engine.record(), o.budgetMs);
        if (r) printf("qvhost: %s\n", r);
        if (quit || (!input && o.frames < 0)) {
            // Let the last lines be answered before leaving.
            for (int i = 0; i < 4; ++i) module.sa(engine.record(), o.budgetMs);
            break;
        }
        sleepMs(frameMs);
    }
    simulated.leave();
    players.shutdown("Server stopped");
    module.unload();
    printf("qvhost: stopped\n");
    return 0;
}
