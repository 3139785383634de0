// qvsoak: a full server under load on loopback, for a bounded time. The
// stand-in game (qvhost's engine and player port) runs the module, linked
// in, at a 15-ms tick on a simulated clock that moves one tick per frame,
// as fast as the machine allows. Honest players (qvhost's player client)
// join over UDP, start their sessions, report ready and answer every check;
// one hostile player floods random client datagrams and one outside address
// random outside datagrams. The ban server, the security and file server,
// a remote-log sink and a name-registration sink answer on loopback
// addresses the resolver gives them, and a web client asks the web tool for
// a page every simulated second.
//
// It prints the module's frame cost as a share of the tick, datagrams out,
// the outbound ring's peak, allocations, heap and resident memory, and the
// honest players still in state OK. It fails when an honest player is lost
// or a datagram was refused for a full ring.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "ban_server.h"
#include "client_answers.h"
#include "engine.h"
#include "file_server.h"
#include "loopback.h"
#include "module_files.h"
#include "player_client.h"
#include "player_port.h"
#include "qv/qvsv.h"
#include "soak_hooks.h"
#include "supervision/ban_server.h"
#include "udp.h"

namespace {

constexpr int kTickMs = 15;
constexpr int kMinuteFrames = 60000 / kTickMs;

struct Options {
    int minutes = 30;
    int honest = 63;
    int clientFlood = 6;   // hostile client datagrams a frame
    int outsideFlood = 6;  // outside datagrams a frame
    std::string home;
    std::string standins;  // where the plug-ins' stand-ins were built
};

void usage() {
    fprintf(stderr,
            "usage: qvsoak [--minutes N] [--honest N] [--client-flood N] [--outside-flood N]\n"
            "              [--standins DIR] [--home DIR]\n"
            "  --minutes        simulated minutes to run (default 30)\n"
            "  --honest         honest players; one hostile player joins besides (default 63)\n"
            "  --client-flood   random client datagrams the hostile player sends a frame (default 6)\n"
            "  --outside-flood  random outside datagrams a frame (default 6)\n"
            "  --standins       the folder that holds qvcls_standin.so and qvags_standin.so\n"
            "                   (default: qvsoak's own)\n"
            "  --home           the game's home folder (default: a new temporary one, removed after)\n");
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        if (a == "--minutes") o.minutes = atoi(v.c_str());
        else if (a == "--honest") o.honest = atoi(v.c_str());
        else if (a == "--client-flood") o.clientFlood = atoi(v.c_str());
        else if (a == "--outside-flood") o.outsideFlood = atoi(v.c_str());
        else if (a == "--home") o.home = v;
        else if (a == "--standins") o.standins = v;
        else return false;
    }
    return o.minutes >= 2 && o.honest >= 1 && o.honest <= 63 && o.clientFlood >= 0 && o.outsideFlood >= 0;
}

// A fixed seed: two runs flood alike.
struct Random {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return (uint32_t)(s >> 16);
    }
    std::string bytes(size_t most) {
        std::string b(1 + next() % most, '\0');
        for (char& c : b) c = (char)next();
        return b;
    }
};

// Every address of a run lies in a loopback /24 of its own, so that two
// runs at once (the presets' tests, say) never want the same fixed port:
// the players from .1 on, the hostile one at .100, the outside flood at
// .240 and the stand-in servers above.
std::string g_net;
std::string address(int host) { return g_net + std::to_string(host); }
enum { kHostileHost = 100, kOutsideHost = 240, kNamesHost = 248, kLogHost = 249, kBanHost = 250, kFileHost = 251 };
constexpr int kLogPort = 27500;
constexpr int kNamesPort = 24360;  // the service's own
const char kWebKey[] = "soak-web-key";
// The integrity list that the players' chain steps walk.
const char kIntegrity[] =
    "<p> M name part 0 4096 0123456789ABCDEF0123456789ABCDEF\r\n"
    "<p> g \"two words\" b 0 1 0123456789ABCDEF0123456789ABCDEF\r\n";

// Every check the module has, with values the honest players' answers pass.
std::string configuration(int webPort) {
    std::string c;
    c += "qv_sv_CvarFreq 6\r\nqv_sv_CvarWalk 1\r\nqv_sv_CvarUserPulse 1\r\nqv_sv_CvarChangedPulse 1\r\n";
    c += "qv_sv_Cvar cl_maxpackets in 30 125\r\nqv_sv_Cvar rate in 2500 90000\r\n";
    c += "qv_sv_Cvar name exclude \"badword\"\r\n";
    c += "qv_sv_BadName 0 badword\r\n";
    c += "QV_SV_MD5TOOL l \"\" v main/pak0.pk3 SZ100 AT0 LEN16 \"not_found\"\r\n";
    c += "qv_sv_AutoSs 1\r\nqv_sv_AutoSsFrom 60\r\nqv_sv_AutoSsTo 120\r\n";
    c += "qv_sv_aliasmax 8\r\n";
    c += "qv_sv_changePeriod 60\r\nqv_sv_changeMax 3\r\n";
    c += std::string("qv_sv_httpKey ") + kWebKey + "\r\nqv_sv_httpPort " + std::to_string(webPort) + "\r\n";
    c += "qv_sv_load qvsvlog.cfg\r\n";
    return c;
}

std::string logConfiguration() {
    return "qv_sv_LogAddr " + address(kLogHost) + "\r\nqv_sv_LogPort " + std::to_string(kLogPort) +
           "\r\nqv_sv_LogUser soak\r\nqv_sv_LogPw soak-log-pw\r\n";
}

// The module, timed: every call into it counts towards the frame's cost,
// and the ring's fill is read after each.
struct TimedModule {
    stQvSv* game = nullptr;
    int64_t frameNs = 0;
    int ringPeak = 0;
    int64_t ringPeakMs = 0;
    void sampleRing() {
        int used = ringInUse();
        if (used > ringPeak) {
            ringPeak = used;
            ringPeakMs = soak::clockMs();
        }
    }

    int ringInUse() const {
        int n = outboundQueue.count;
        if (n <= 0) return 0;
        int used = (outWriteIndex - outReadIndex + n) % n;
        const stSvOutPacket* e = tableGet<stSvOutPacket>(outboundQueue, outWriteIndex);
        return used == 0 && e && e->payloadLength > 0 ? n : used;
    }
    const char* call(int code, int argument, std::string& data) {
        int64_t t0 = soak::realNs();
        soak::enterModule();
        const char* r = sb(game, code, argument, (int)data.size(), &data[0], 0);
        soak::leaveModule();
        frameNs += soak::realNs() - t0;
        sampleRing();
        return r;
    }
    const char* frame() {
        sampleRing();
        int64_t t0 = soak::realNs();
        soak::enterModule();
        const char* r = sa(game, 10);
        soak::leaveModule();
        frameNs += soak::realNs() - t0;
        return r;
    }
};

struct Honest {
    std::unique_ptr<qvhost::PlayerClient> client;
    qvhost::ClientAnswers answers;
    int64_t joinedMs = -1;
    bool greeted = false;
    bool dropped = false;
    std::string why;
    int64_t nextQueryMs = 0;
    int queries = 0;
};

// A web client that asks for one page at a time and reads it whole.
struct WebClient {
    int port = 0;
    int fd = -1;
    std::string reply;
    int asked = 0;
    int answered = 0;
    int failed = 0;

    void ask(int n) {
        if (fd >= 0) {
            ++failed;  // the last one never finished
            close(fd);
        }
        // A listening loopback port takes the connection at once.
        fd = connectTo(port);
        if (fd < 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
            ++failed;
            if (fd >= 0) close(fd);
            fd = -1;
            return;
        }
        static const char* const kPages[] = {"plist=Player List", "qv_settings=QV Settings", "cmds=Command Screen"};
        std::string body = std::string("webkey=") + kWebKey + "\r\n" + kPages[n % 3] + "\r\n";
        std::string request = "POST /qvsvweb HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
        // Loopback takes the whole request at once, or the page counts as failed.
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size()) {
            ++failed;
            close(fd);
            fd = -1;
            return;
        }
        reply.clear();
        ++asked;
    }
    void poll() {
        if (fd < 0) return;
        char buf[65536];
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                reply.append(buf, (size_t)n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            break;
        }
        if (reply.compare(0, 12, "HTTP/1.1 200") == 0 || reply.compare(0, 12, "HTTP/1.0 200") == 0)
            ++answered;
        else
            ++failed;
        close(fd);
        fd = -1;
    }
};

// A sink that counts what reaches it.
struct Sink {
    qvhost::UdpSocket socket;
    long long datagrams = 0;
    void poll() {
        std::string d;
        while (socket.receive(d)) ++datagrams;
    }
};

double percentile(std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    size_t k = (size_t)(p * (double)(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + (long)k, v.end());
    return (double)v[k];
}

std::string kib(size_t bytes) { return std::to_string((bytes + 512) / 1024) + " KiB"; }

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (o.standins.empty()) {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = 0;
        o.standins = self;
        o.standins = o.standins.substr(0, o.standins.rfind('/') + 1);
    }
    bool ownHome = o.home.empty();
    if (ownHome) o.home = makeTempDir("qvsoak.");
    if (o.home.empty()) return 1;
    std::string qv = o.home + "/qv";
    mkdir(o.home.c_str(), 0755);
    mkdir(qv.c_str(), 0755);

    // The outside servers first: the configuration names their ports.
    qvhost::UdpSocket banSocket, fileSocket;
    Sink logSink, namesSink;
    const int pid = (int)getpid();
    g_net = "127." + std::to_string(16 + (pid >> 8) % 200) + "." + std::to_string(pid & 0xFF) + ".";
    std::string err = banSocket.bind(address(kBanHost), QV_BAN_SERVER_PORT);
    if (err.empty()) err = fileSocket.bind(address(kFileHost), 0);
    if (err.empty()) err = logSink.socket.bind(address(kLogHost), kLogPort);
    if (err.empty()) err = namesSink.socket.bind(address(kNamesHost), kNamesPort);
    if (!err.empty()) {
        fprintf(stderr, "qvsoak: cannot open a server's port: %s\n", err.c_str());
        return 1;
    }
    qvhost::BanServer banServer("0123456789ABCDEF0123456789ABCDEF");
    qvhost::FileServer fileServer;
    fileServer.deflate = true;
    fileServer.files["qvpat.1"] = "<p> S 20000 5 1 150\r\n<p> b 123 a 3 101 1FF 2a\r\n<p> Q 20000 0 2 41 0\r\n<p> x 5 0 1 1\r\n";
    soak::resolve("VRK-b.quorvane.net", address(kBanHost));
    soak::resolve("names.quorvane.net", address(kNamesHost));
    for (const char* h : {"sec1.quorvane.net", "sec2.quorvane.net", "sec3.quorvane.net", "sec4.quorvane.net"})
        soak::resolve(h, address(kFileHost));

    int webPort = freePort();
    writeFile(qv + "/qvsv.cfg", configuration(webPort));
    writeFile(qv + "/qvsvlog.cfg", logConfiguration());
    writeFile(qv + "/qvsv.db",
              "<p> S 2 " + address(kFileHost) + " " + std::to_string(fileSocket.localPort()) + " 0\r\n");
    writeFile(qv + "/qvsvi.db", kIntegrity);
    writeFile(qv + "/qvcls.so", readFile(o.standins + "/qvcls_standin.so"));
    writeFile(qv + "/qvags.so", readFile(o.standins + "/qvags_standin.so"));
    if (readFile(qv + "/qvcls.so").empty() || readFile(qv + "/qvags.so").empty()) {
        fprintf(stderr, "qvsoak: cannot prepare %s from %s\n", qv.c_str(), o.standins.c_str());
        return 1;
    }

    soak::startClock();
    qvhost::Engine engine;
    engine.keepRecords = false;
    engine.slotCount = 64;
    engine.setCvar("version", "qvsoak stand-in game 1.0");
    engine.setCvar("sv_hostname", "qvsoak");
    engine.setCvar("mapname", "vrdm0");
    engine.setCvar("sv_maxclients", "64");
    engine.setCvar("sv_quorvane", "1");
    engine.setCvar("fs_homepath", o.home);
    engine.setCvar("fs_basepath", o.home);
    engine.setCvar("rconpassword", "soak-rcon");
    int queueFull = 0;
    long long printed = 0;
    engine.onPrint = [&](const std::string& line) {
        ++printed;
        if (line.find("Queue Full") != std::string::npos) ++queueFull;
        if (getenv("QVSOAK_VERBOSE")) printf("module: %s\n", line.c_str());
    };

    qvhost::PlayerPort port(engine);
    port.timeoutMs = 60000;
    err = port.open("127.0.0.1", 0);
    if (!err.empty()) {
        fprintf(stderr, "qvsoak: cannot open the player port: %s\n", err.c_str());
        return 1;
    }
    long long sentThisSecond = 0, sentTotal = 0, sentPeak = 0;
    engine.onSend = [&](const qvhost::Datagram& d) {
        ++sentThisSecond;
        ++sentTotal;
        port.carry(d);
    };
    std::vector<std::string> executed;
    engine.runCaptured = [&](const std::string& line) {
        if (!engine.runGameCommand(line)) executed.push_back(line);
    };
    engine.onCall = [&](const qvhost::EngineCall& call) {
        if (call.name == "Cmd_Exec" && !engine.capturing()) executed.push_back(call.argument);
        if (call.name != "DropClient") return;
        size_t sp = call.argument.find(' ');
        port.dropped(atoi(call.argument.c_str()), sp == std::string::npos ? "" : call.argument.substr(sp + 1));
    };

    TimedModule module;
    module.game = engine.record();
    std::string none;
    module.call(QV_CTL_VERSION, -1, none);

    // Players: the honest ones, then the hostile one.
    std::vector<Honest> honest(o.honest);
    for (int i = 0; i < o.honest; ++i) {
        Honest& h = honest[i];
        h.client = std::make_unique<qvhost::PlayerClient>();
        err = h.client->open("127.0.0.1", port.port(), 0, address(1 + i));
        if (!err.empty()) {
            fprintf(stderr, "qvsoak: player %d: %s\n", i, err.c_str());
            return 1;
        }
        const unsigned char id[4] = {0x53, 0x4B, 0, (unsigned char)(i + 1)};
        h.client->setSessionId(id);
        h.client->setFraming(qvhost::PlayerClient::Framing::Plain);
        h.answers.cvars = {{"cl_maxpackets", "60"}, {"rate", "25000"}, {"name", "Player"}, {"snaps", "20"}};
        h.answers.userNames = h.answers.changedNames = "cl_maxpackets rate snaps";
        h.answers.md5Query = "not_found";
        char guid[33];
        snprintf(guid, sizeof guid, "50414B%026X", (unsigned)(i * 2654435761u));
        h.client->join("Honest" + std::to_string(i + 1), guid);
        h.nextQueryMs = 20000 + i * 311;
    }
    // The hostile player comes back each time he is dropped.
    std::unique_ptr<qvhost::PlayerClient> hostile;
    int64_t hostileJoinedMs = -1, hostileBackMs = 0;
    bool hostileGreeted = false;
    int hostileJoins = 0, hostileDrops = 0;
    auto hostileJoin = [&]() {
        hostile = std::make_unique<qvhost::PlayerClient>();
        if (!hostile->open("127.0.0.1", port.port(), 0, address(kHostileHost)).empty()) return;
        const unsigned char id[4] = {0x48, 0x53, 0x54, (unsigned char)++hostileJoins};
        hostile->setSessionId(id);
        hostile->setFraming(qvhost::PlayerClient::Framing::Plain);
        hostile->join("Hostile", "484F5354494C45484F5354494C450001");
        hostileJoinedMs = -1;
        hostileGreeted = false;
    };
    hostileJoin();
    qvhost::UdpSocket outside;
    err = outside.bind(address(kOutsideHost), 0);
    sockaddr_in portAddress;
    if (!err.empty() || !qvhost::parseAddress("127.0.0.1", port.port(), portAddress)) return 1;
    Random random;

    WebClient web;
    web.port = webPort;
    // A datagram the module's event queue had no room for is lost to it.
    long long overflows = 0;
    auto deliver = [&](int slot, std::string& data) {
        if (data.empty()) return;
        const char* r = module.call(QV_EV_PACKET, slot, data);
        if (r && strstr(r, "Event Overflow")) ++overflows;
    };

    // What the module asked of the honest players, by the first letters of
    // its texts: the evidence that the checks ran.
    std::map<std::string, long long> asked;
    long long renames = 0;
    const long long frames = (long long)o.minutes * kMinuteFrames;
    // Written through now, so that its pages count in the resident size from the start.
    std::vector<int64_t> costs((size_t)frames, 0);
    soak::HeapFigures heapAtStart = soak::heap(), heapAtMinute1 = heapAtStart;
    size_t rssAtStart = soak::residentBytes(), rssAtMinute1 = rssAtStart;
    long long hostileSent = 0, outsideSent = 0, banHellos = 0, banQueries = 0, fileRequests = 0;
    int64_t realStart = soak::realNs();
    printf("qvsoak: %d honest players and one hostile on port %d, %d simulated minutes at a %d-ms tick\n",
           o.honest, port.port(), o.minutes, kTickMs);

    for (long long frame = 0; frame < frames; ++frame) {
        soak::advanceClockMs(kTickMs);
        int64_t now = soak::clockMs();
        module.frameNs = 0;

        std::vector<std::string> lines;
        lines.swap(executed);
        // The stand-in agent reports an older version than the challenges
        // need; the administrator's override, once the start-up is done.
        if (frame == 100) lines.push_back("QV_SV_SETAGVER 1300");
        for (auto& line : lines)
            if (!line.empty()) module.call(QV_EV_COMMAND, -1, line);
        port.poll(deliver);

        // The stand-in servers answer what reached them.
        std::string d;
        sockaddr_in from;
        while (banSocket.receive(d, &from)) {
            if (banServer.takeHello(d)) {
                ++banHellos;
                banSocket.sendTo(from, banServer.config());
            } else {
                ++banQueries;
            }
        }
        while (fileSocket.receive(d, &from)) {
            ++fileRequests;
            for (const std::string& a : fileServer.answer(d)) fileSocket.sendTo(from, a);
        }
        logSink.poll();
        namesSink.poll();

        for (Honest& h : honest) {
            qvhost::PlayerClient& p = *h.client;
            p.tick();
            for (auto& e : p.poll()) {
                if (e.kind == qvhost::PlayerClient::Event::Welcome) h.joinedMs = now;
                else if (e.kind == qvhost::PlayerClient::Event::Text) {
                    ++asked[e.text.substr(0, e.text[0] == 'B' ? 2 : 1)];
                    std::string reply = h.answers.answer(e.text);
                    // The name claims the module asks for once a player is ready.
                    if (e.text == "BI") reply = "R" + p.name() + " token" + std::to_string(p.slot()) + " 1";
                    if (!reply.empty()) p.sendMessage(reply);
                } else if (e.kind == qvhost::PlayerClient::Event::Dropped && !h.dropped) {
                    h.dropped = true;
                    h.why = e.text;
                    printf("qvsoak: %s was dropped at %.1f min: %s\n", p.name().c_str(), now / 60000.0,
                           e.text.c_str());
                }
            }
            if (h.joinedMs >= 0 && !h.greeted && now - h.joinedMs >= 1000) {
                h.greeted = true;
                p.startSession();
                p.sendMessage("Dl");
            }
            // A new name now and then, well inside the change limit, for the
            // name rules to judge.
            if (h.greeted && p.joined() && now % 600000 == (int64_t)(p.slot() * 9000) % 600000 + 30000) {
                qvhost::Client& c = engine.client(p.slot() - 1);
                c.name = "Honest" + std::to_string(p.slot()) + "-" + std::to_string(now / 600000);
                ++renames;
            }
            // The list queries a player types now and then.
            if (h.greeted && now >= h.nextQueryMs) {
                static const char* const kQueries[] = {"BD", "BJ", "BT1", "BC0"};
                p.sendMessage(kQueries[h.queries++ % 4]);
                h.nextQueryMs = now + 45000;
            }
        }

        if (!hostile && now >= hostileBackMs) hostileJoin();
        if (hostile) {
            hostile->tick();
            for (auto& e : hostile->poll()) {
                if (e.kind == qvhost::PlayerClient::Event::Welcome) hostileJoinedMs = now;
                if (e.kind == qvhost::PlayerClient::Event::Dropped || e.kind == qvhost::PlayerClient::Event::Full) {
                    ++hostileDrops;
                    hostileBackMs = now + 5000;
                }
            }
            if (hostileBackMs > now) hostile.reset();
        }
        if (hostile && hostileJoinedMs >= 0 && !hostileGreeted && now - hostileJoinedMs >= 1000) {
            hostileGreeted = true;
            hostile->startSession();
            hostile->sendMessage("Dl");
        }
        // The floods begin once everyone is in.
        if (now >= 20000) {
            for (int i = 0; i < o.clientFlood && hostile && hostile->joined(); ++i, ++hostileSent) {
                if (i % 2) hostile->sendMessage(std::string(1, (char)('A' + random.next() % 26)) + random.bytes(200));
                else hostile->send(random.bytes(300));
            }
            for (int i = 0; i < o.outsideFlood; ++i, ++outsideSent) {
                std::string junk = random.bytes(400);
                if (i % 2) junk = std::string("\xFF\xFF\xFF\xFF", 4) + (char)('A' + random.next() % 26) + junk;
                outside.sendTo(portAddress, junk);
            }
        }

        if (now % 1000 == 0) {
            web.ask((int)(now / 1000));
            sentPeak = std::max(sentPeak, sentThisSecond);
            sentThisSecond = 0;
        }
        const char* r = module.frame();
        if (r && getenv("QVSOAK_VERBOSE")) printf("qvsoak: frame: %s\n", r);
        web.poll();
        costs[(size_t)frame] = module.frameNs;

        if ((frame + 1) % kMinuteFrames == 0) {
            long long minute = (frame + 1) / kMinuteFrames;
            soak::HeapFigures h = soak::heap();
            size_t rss = soak::residentBytes();
            if (minute == 1) {
                heapAtMinute1 = h;
                rssAtMinute1 = rss;
            }
            int ok = 0;
            for (const Honest& p : honest)
                if (p.client->joined() && sv.slots[p.client->slot() - 1].state == SLOT_OK) ++ok;
            printf("qvsoak: minute %lld: %d/%d honest in state OK, ring peak %d, %lld datagrams out, %llu allocations"
                   " (%llu freed), heap %s, resident %s\n",
                   minute, ok, o.honest, module.ringPeak, sentTotal, (unsigned long long)h.allocations,
                   (unsigned long long)h.frees, kib(h.inUse).c_str(), kib(rss).c_str());
        }
    }
    double realSeconds = (double)(soak::realNs() - realStart) / 1e9;

    int ok = 0, connected = 0;
    for (const Honest& p : honest) {
        if (p.client->joined() && !p.dropped) ++connected;
        if (p.client->joined() && sv.slots[p.client->slot() - 1].state == SLOT_OK) ++ok;
    }
    soak::HeapFigures heapAtEnd = soak::heap();
    size_t rssAtEnd = soak::residentBytes();
    const size_t worstFrame = (size_t)(std::max_element(costs.begin(), costs.end()) - costs.begin());
    double median = percentile(costs, 0.5), p99 = percentile(costs, 0.99), worst = percentile(costs, 1.0);
    const double tickNs = kTickMs * 1e6;
    printf("qvsoak: %d simulated minutes (%lld frames) in %.1f s real\n", o.minutes, frames, realSeconds);
    printf("qvsoak: frame cost median %.1f us (%.3f%% of the tick), p99 %.1f us (%.3f%%), worst %.1f us (%.2f%%) at %.2f s%s\n",
           median / 1e3, 100 * median / tickNs, p99 / 1e3, 100 * p99 / tickNs, worst / 1e3, 100 * worst / tickNs,
           (double)(worstFrame + 1) * kTickMs / 1000.0,
           p99 < tickNs / 100 ? "" : " - p99 above the goal of 1%");
    printf("qvsoak: datagrams out %.1f per simulated second (peak %lld), ring peak %d of %d at %.1f s, %d refused as Queue Full; "
           "%lld datagrams in refused for a full event queue\n",
           (double)sentTotal * 1000.0 / ((double)frames * kTickMs), sentPeak, module.ringPeak, outboundQueue.count,
           module.ringPeakMs / 1000.0, queueFull, overflows);
    printf("qvsoak: allocations in the module: %llu at minute 1, %llu at the end (%llu and %llu freed); "
           "live ones grew by %lld after minute 1\n",
           (unsigned long long)heapAtMinute1.allocations, (unsigned long long)heapAtEnd.allocations,
           (unsigned long long)heapAtMinute1.frees, (unsigned long long)heapAtEnd.frees,
           (long long)(heapAtEnd.allocations - heapAtEnd.frees) -
               (long long)(heapAtMinute1.allocations - heapAtMinute1.frees));
    printf("qvsoak: heap %s at start, %s at minute 1, %s at the end; resident %s, %s, %s\n", kib(heapAtStart.inUse).c_str(),
           kib(heapAtMinute1.inUse).c_str(), kib(heapAtEnd.inUse).c_str(), kib(rssAtStart).c_str(),
           kib(rssAtMinute1).c_str(), kib(rssAtEnd).c_str());
    printf("qvsoak: flood sent %lld hostile client and %lld outside datagrams; ban server %lld hellos, %lld queries; "
           "file server %lld requests; log server %lld reports; name server %lld datagrams; web pages %d of %d "
           "(%d failed)\n",
           hostileSent, outsideSent, banHellos, banQueries, fileRequests, logSink.datagrams, namesSink.datagrams,
           web.answered, web.asked, web.failed);
    std::string kinds;
    for (const auto& k : asked) kinds += " " + k.first + ":" + std::to_string(k.second);
    printf("qvsoak: texts to the honest players by kind:%s; %lld renames\n", kinds.c_str(), renames);
    printf("qvsoak: honest players still connected: %d of %d, in state OK: %d; the hostile one joined %d times and "
           "was dropped or refused %d times\n",
           connected, o.honest, ok, hostileJoins, hostileDrops);

    for (Honest& h : honest)
        if (h.client->joined()) h.client->leave();
    if (hostile && hostile->joined()) hostile->leave();
    port.shutdown("Server stopped");
    if (ownHome) removeTree(o.home);
    bool pass = connected == o.honest && ok == o.honest && queueFull == 0;
    printf("qvsoak: %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
