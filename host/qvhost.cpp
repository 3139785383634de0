// qvhost: a stand-in game server. It loads qvsv.so as a game does, runs
// frames at a steady rate, hands every line typed on standard input to the
// module as a console command, runs the console lines the module asks for
// (Cmd_Exec) the same way, and prints what the module prints. Players
// join it over UDP (qvplayer, or the few it simulates itself); their
// datagrams reach the module as the game's would, and the module's go back
// to them.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console.h"
#include "engine.h"
#include "host_names.h"
#include "input_lines.h"
#include "module_clock.h"
#include "module_loader.h"
#include "player_client.h"
#include "player_port.h"
#include "program_options.h"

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
    bool plugins = true;
};

void usage(FILE* to) {
    fprintf(to,
            "usage: qvhost [--module PATH] [--home DIR] [--fps N] [--budget MS] [--frames N]\n"
            "              [--port N] [--players N] [--slots N] [--player-timeout S]\n"
            "              [--web-port N | --no-web] [--rcon-password TEXT] [--resolve NAME=ADDR]\n"
            "              [--clock-rate N] [--no-plugins]\n"
            "  --module  the server module to load (default: qvsv.so beside qvhost)\n"
            "  --home    the game's fs_homepath and fs_basepath (default: the current folder);\n"
            "            the module keeps its files in its qv/ folder\n"
            "  --frames  stop after N frames (default: run until \"quit\" or end of input)\n"
            "  --port    the UDP port players join on (default %d, or a free one when that is\n"
            "            taken; 0: any free port)\n"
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
            "  --no-plugins  do not put the stand-in plug-ins qvcls.so and qvags.so into qv/\n"
            "Typed lines go to the module as console commands, except qvhost's own:\n"
            "  quit, help, complete TEXT (what Tab does in a terminal: the module completes\n"
            "  TEXT or lists the commands and settings that fit, with their help; \"complete\n"
            "  qv_sv_\" lists them all), clock_skip S (moves the module's clock S seconds on),\n"
            "  and the game's serverinfo, status, map NAME and map_restart.\n",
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

// Empty when the options are good, else what is wrong with them.
std::string parse(int argc, char** argv, Options& o, bool& help) {
    std::string err;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            help = true;
            return "";
        }
        if (a == "--no-web") {
            o.webPort = -1;
            continue;
        }
        if (a == "--no-plugins") {
            o.plugins = false;
            continue;
        }
        if (i + 1 >= argc) return a.compare(0, 2, "--") == 0 ? a + " needs a value" : "unknown option " + a;
        std::string v = argv[++i];
        bool ok = true;
        if (a == "--module") o.module = v;
        else if (a == "--home") o.home = v;
        else if (a == "--fps") ok = qvhost::optionNumber(a, v, 1, 1000, o.fps, err);
        else if (a == "--budget") ok = qvhost::optionNumber(a, v, 0, 1000, o.budgetMs, err);
        else if (a == "--frames") ok = qvhost::optionNumber(a, v, 0, INT_MAX, o.frames, err);
        else if (a == "--port") ok = qvhost::optionNumber(a, v, 0, 65535, o.port, err), o.portGiven = true;
        else if (a == "--players") ok = qvhost::optionNumber(a, v, 0, 64, o.players, err);
        else if (a == "--slots") ok = qvhost::optionNumber(a, v, 1, 64, o.slots, err);
        else if (a == "--player-timeout") ok = qvhost::optionNumber(a, v, 1, 86400, o.playerTimeout, err);
        else if (a == "--web-port") ok = qvhost::optionNumber(a, v, 0, 65535, o.webPort, err);
        else if (a == "--rcon-password") o.rconPassword = v;
        else if (a == "--resolve") {
            if (!qvhost::addHostName(v)) return "--resolve takes NAME=ADDR with a dotted address, not \"" + v + "\"";
        } else if (a == "--clock-rate") ok = qvhost::optionNumber(a, v, 1, 100000, o.clockRate, err);
        else return "unknown option " + a;
        if (!ok) return err;
    }
    return "";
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
// session and report ready as a real client does (again whenever the module
// starts over with them), say hello once and show what the module sends them.
struct Simulation {
    struct Member {
        std::unique_ptr<qvhost::PlayerClient> client;
        bool greeted = false;
    };
    std::vector<Member> players;
    std::function<void(const std::string&)> say;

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
            p->setAutoSession(true);
            p->join(name, guid);
            players.push_back({std::move(p), false});
        }
    }

    void tick() {
        for (auto& m : players) {
            qvhost::PlayerClient& p = *m.client;
            p.tick();
            for (auto& e : p.poll()) {
                if (e.kind == qvhost::PlayerClient::Event::SessionStarted && !m.greeted) {
                    m.greeted = true;
                    p.sendMessage("Ahello from " + p.name());
                } else if (e.kind == qvhost::PlayerClient::Event::Text) {
                    say("qvhost: [" + p.name() + "] got: " + e.text);
                } else if (e.kind == qvhost::PlayerClient::Event::Dropped) {
                    say("qvhost: [" + p.name() + "] was dropped: " + e.text);
                }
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

// The port of the TCP socket this process listens on: the module's web
// tool, whichever port its settings gave it; 0 for none.
int listeningTcpPort() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 0;
    int port = 0;
    while (struct dirent* e = readdir(d)) {
        int fd = atoi(e->d_name);
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd == dirfd(d)) continue;
        int listening = 0, type = 0;
        socklen_t n = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &n) != 0 || !listening) continue;
        n = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &n) != 0 || type != SOCK_STREAM) continue;
        struct sockaddr_in a = {};
        n = sizeof a;
        if (getsockname(fd, (struct sockaddr*)&a, &n) == 0 && a.sin_family == AF_INET) port = ntohs(a.sin_port);
    }
    closedir(d);
    return port;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool copyFile(const std::string& from, const std::string& to) {
    FILE* in = fopen(from.c_str(), "rb");
    if (!in) return false;
    FILE* out = fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[65536];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
    fclose(in);
    if (out && fclose(out) != 0) ok = false;
    return ok;
}

// The stand-in plug-ins, built beside qvhost, into the module's folder where
// the game would have its own; a plug-in that is there (or waits there as
// the new one) is left alone.
void putPlugins(const std::string& qvDir, const std::function<void(const std::string&)>& say) {
    struct Plugin {
        const char* name;
        const char* waiting;
        const char* standIn;
    } const plugins[] = {{"qvcls.so", "qvclsnew.so", "qvcls_standin.so"}, {"qvags.so", "qvagsnew.so", "qvags_standin.so"}};
    std::string put;
    for (const Plugin& p : plugins) {
        if (exists(qvDir + p.name) || exists(qvDir + p.waiting)) continue;
        if (copyFile(besideExecutable(p.standIn), qvDir + p.name)) put += std::string(put.empty() ? "" : " and ") + p.name;
        else say(std::string("qvhost: no stand-in for ") + p.name + " beside qvhost (" + besideExecutable(p.standIn) + ")");
    }
    if (!put.empty())
        say("qvhost: put the stand-in plug-in" + std::string(put.find(" and ") == std::string::npos ? " " : "s ") + put +
            " into " + qvDir + " (--no-plugins leaves them out)");
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool help = false;
    std::string bad = parse(argc, argv, o, help);
    if (help) {
        usage(stdout);
        return 0;
    }
    if (!bad.empty()) return qvhost::optionError("qvhost", bad);
    const bool moduleGiven = !o.module.empty();
    if (!moduleGiven) o.module = besideExecutable("qvsv.so");
    if (o.home.empty()) {
        char cwd[PATH_MAX];
        o.home = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    // A game's home folder always exists; a new one named here is made.
    mkdir(o.home.c_str(), 0755);
    const std::string qvDir = o.home + (o.home.back() == '/' ? "" : "/") + "qv/";
    setvbuf(stdout, nullptr, _IOLBF, 0);

    qvhost::Console console;
    auto say = [&console](const std::string& line) { console.print(line); };

    qvhost::Engine engine;
    engine.keepRecords = false;
    engine.slotCount = o.slots;
    engine.onPrint = say;

    qvhost::PlayerPort players(engine);
    players.timeoutMs = o.playerTimeout * 1000;
    players.log = say;
    std::string err = players.open("0.0.0.0", o.port);
    if (!err.empty() && !o.portGiven) err = players.open("0.0.0.0", 0);
    if (!err.empty()) {
        fprintf(stderr, "qvhost: cannot open UDP port %d: %s\n", o.port, err.c_str());
        return 1;
    }
    engine.onSend = [&players](const qvhost::Datagram& d) { players.carry(d); };

    // The cvars a game has, with the values this one runs with.
    engine.setCvar("version", "qvhost stand-in game 1.0");
    engine.setCvar("sv_hostname", "qvhost");
    engine.setCvar("mapname", "vrdm0");
    engine.setCvar("net_ip", "0.0.0.0");
    engine.setCvar("net_port", std::to_string(players.port()));
    engine.setCvar("sv_maxclients", std::to_string(o.slots));
    engine.setCvar("dedicated", "2");
    engine.setCvar("g_gametype", "0");
    engine.setCvar("g_friendlyfire", "0");
    engine.setCvar("timelimit", "30");
    engine.setCvar("fraglimit", "0");
    for (const char* charge : {"g_soldierchargetime", "g_engineerchargetime", "g_medicchargetime", "g_ltchargetime",
                               "g_covertopschargetime"})
        engine.setCvar(charge, "20000");
    engine.setCvar("g_useralliedrespawntime", "0");
    engine.setCvar("g_useraxisrespawntime", "0");
    engine.setCvar("sv_quorvane", "1");
    engine.setCvar("fs_homepath", o.home);
    engine.setCvar("fs_basepath", o.home);
    if (o.webPort >= 0 && o.rconPassword.empty()) o.rconPassword = randomPassword();
    engine.setCvar("rconpassword", o.rconPassword);

    if (o.plugins) {
        mkdir(qvDir.c_str(), 0755);
        putPlugins(qvDir, say);
    }

    qvhost::setClockRate(o.clockRate);
    qvhost::Module module;
    std::string modulePath = o.module;
    // A game starts again from the update it installed, not from its first copy.
    if (!moduleGiven && exists(qvDir + "qvsv.so")) {
        modulePath = qvDir + "qvsv.so";
        say("qvhost: starting from the installed update " + modulePath + " (--module PATH starts another)");
    }
    // Loads the module as a game does: an installed qvsvnew.so is taken in
    // first, as qv/qvsv.so, and is what this load and the later ones start.
    auto load = [&]() -> std::string {
        if (exists(qvDir + "qvsvnew.so")) {
            if (rename((qvDir + "qvsvnew.so").c_str(), (qvDir + "qvsv.so").c_str()) == 0) {
                modulePath = qvDir + "qvsv.so";
                say("qvhost: installed the new server module qvsvnew.so as " + modulePath);
            } else {
                say("qvhost: cannot install " + qvDir + "qvsvnew.so: " + strerror(errno));
            }
        }
        return module.load(modulePath);
    };

    // Console lines the module asks the game to run; like the game's command
    // buffer, they run at the start of the next frame.
    // Under capture the game runs a command at once, so that its output is
    // caught: its own commands itself, the others in the module's newest-
    // event mode, which handles the line just handed over.
    std::vector<std::string> executed;
    engine.runCaptured = [&engine, &module](const std::string& line) {
        if (engine.runGameCommand(line)) return;
        std::string copy = line;
        module.sb(engine.record(), QV_EV_COMMAND, -1, (int)copy.size(), &copy[0], 0);
        module.sa(engine.record(), -1);
    };
    engine.onCall = [&players, &executed, &engine](const qvhost::EngineCall& call) {
        if (call.name == "Cmd_Exec" && !engine.capturing()) executed.push_back(call.argument);
        if (call.name != "DropClient") return;
        size_t sp = call.argument.find(' ');
        players.dropped(atoi(call.argument.c_str()), sp == std::string::npos ? "" : call.argument.substr(sp + 1));
    };

    // The web tool: the port is set the way an administrator would, and its
    // address shown once the module says it listens.
    int webPort = o.webPort > 0 ? o.webPort : (o.webPort == 0 ? freeTcpPort() : -1);
    // The port the module last took, from its echo: qvsv.cfg may name another.
    int triedPort = -1;
    const std::string portEcho = "qv_sv_httpPort = ";
    auto onModuleLine = [&](const std::string& line) {
        say(line);
        if (line.compare(0, portEcho.size(), portEcho) == 0) triedPort = atoi(line.c_str() + portEcho.size());
        if (line == "Listening for HTTP") {
            int listening = listeningTcpPort();
            say("qvhost: web tool on http://127.0.0.1:" + std::to_string(listening) +
                "/qvsvweb (web key: the rcon password " + o.rconPassword + ")");
        } else if (line == "Not Listening for HTTP") {
            say("qvhost: the web tool could not listen on TCP port " + std::to_string(triedPort) +
                " (another program, another qvhost say, has it)" +
                (triedPort == webPort ? "; --web-port N takes another port, --web-port 0 a free one" : ""));
        }
    };
    engine.onPrint = onModuleLine;
    auto command = [&](const std::string& text) {
        std::string line = text;
        const char* r = module.sb(engine.record(), QV_EV_COMMAND, -1, (int)line.size(), &line[0], 0);
        if (r) say(std::string("qvhost: ") + r);
    };
    auto started = [&](const char* how) {
        long version = (long)(intptr_t)module.sb(engine.record(), QV_CTL_VERSION, -1, 0, nullptr, 0);
        say(std::string("qvhost: ") + how + " " + modulePath + " (version " + std::to_string(version) + "), " +
            std::to_string(o.fps) + " frames per second");
        if (webPort > 0) command("qv_sv_httpPort " + std::to_string(webPort));
    };

    err = load();
    if (!err.empty()) {
        fprintf(stderr, "qvhost: cannot load %s: %s\n", modulePath.c_str(), err.c_str());
        return 1;
    }
    started("loaded");
    say("qvhost: players join on UDP port " + std::to_string(players.port()) + " (" + std::to_string(o.slots) +
        " slots)");
    if (o.clockRate > 1)
        say("qvhost: the module's clock runs " + std::to_string(o.clockRate) + " times as fast as the real one");

    // A game unloads the module and loads it afresh when it asks; the
    // engine, its players and their connections stay.
    auto reload = [&]() {
        say("qvhost: the module asks for a restart: unloading it");
        module.unload();
        engine.record()->restartPending = 0;
        err = load();
        if (!err.empty()) {
            say("qvhost: cannot load " + modulePath + ": " + err);
            return false;
        }
        started("reloaded");
        return true;
    };

    // The module's completion, as a game console offers it: the text is
    // completed in place, or the names that fit are printed with their help.
    int printed = 0;
    engine.onPrint = [&](const std::string& line) {
        ++printed;
        onModuleLine(line);
    };
    auto complete = [&](std::string& text) {
        // Room for a name beyond the text, however long: the line stays whole.
        std::vector<char> buf(text.size() + 256, '\0');
        memcpy(buf.data(), text.data(), text.size());
        module.sb(engine.record(), QV_CTL_COMPLETE, -1, (int)text.size(), buf.data(), 0);
        text = buf.data();
    };
    auto completeTyped = [&](const std::string& typed) {
        std::string text = typed;
        const int before = printed;
        complete(text);
        if (text != typed) say("complete: " + text);
        else if (printed == before) say("complete: nothing fits \"" + typed + "\"");
    };
    console.start(complete);
    if (console.interactive()) say("qvhost: Tab completes qv_sv_ commands and settings; help lists qvhost's own");

    Simulation simulated;
    simulated.say = say;
    simulated.start(o.players, players.port());
    auto deliver = [&](int slot, std::string& data) {
        if (data.empty()) return;
        const char* r = module.sb(engine.record(), QV_EV_PACKET, slot, (int)data.size(), &data[0], 0);
        if (r) say(std::string("qvhost: ") + r);
    };

    bool input = true;
    bool quit = false;
    long frameMs = 1000 / o.fps;
    for (int frame = 0; !quit && (o.frames < 0 || frame < o.frames); ++frame) {
        std::vector<std::string> lines;
        lines.swap(executed);
        const size_t fromModule = lines.size();
        if (input) input = console.read(lines);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string& line = lines[i];
            if (line == "quit") {
                quit = true;
                break;
            }
            if (line.empty()) continue;
            std::string said;
            if (i >= fromModule && qvhost::moduleClockCommand(line, said)) {
                say(said);
                continue;
            }
            if (i >= fromModule && (line == "complete" || line.compare(0, 9, "complete ") == 0)) {
                completeTyped(line.size() > 9 ? line.substr(9) : std::string());
                continue;
            }
            if (i >= fromModule && line == "help") {
                say("qvhost: quit, help, complete TEXT (Tab in a terminal), clock_skip S, serverinfo, status, map NAME,"
                    " map_restart; every other line goes to the module: \"complete qv_sv_\" lists its commands and"
                    " settings");
                continue;
            }
            command(line);
        }
        players.poll(deliver);
        simulated.tick();
        const char* r = module.sa(engine.record(), o.budgetMs);
        if (r) say(std::string("qvhost: ") + r);
        if (engine.record()->restartPending && !reload()) return 1;
        if (quit || (!input && o.frames < 0)) {
            // Let the last lines be answered before leaving.
            for (int i = 0; i < 4; ++i) module.sa(engine.record(), o.budgetMs);
            break;
        }
        sleepMs(frameMs);
    }
    console.stop();
    simulated.leave();
    players.shutdown("Server stopped");
    module.unload();
    say("qvhost: stopped");
    return 0;
}
