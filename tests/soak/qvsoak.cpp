// qvsoak: a full server under load on loopback, for a bounded time. The
// stand-in game (qvhost's engine, player port, held clock and host names)
// runs the module, linked in so that its ring and its allocations can be
// watched, at a 15-ms tick on a clock that moves one tick per frame, as
// fast as the machine allows. Honest players (qvhost's player client) join
// over UDP, start their sessions, report ready, answer every check, ask for
// lists, claim their names, change them now and then and vote against the
// hostile player, who floods random client datagrams while one outside
// address floods random outside datagrams. The ban server, the security and
// file server, the remote log server and the name-registration service
// answer on loopback addresses the host names give them, and a web client
// asks the web tool for a page every simulated second.
//
// It prints the module's frame cost as a share of the tick on the wall and
// the thread's CPU clock, the slowest frames with what they did, datagrams out,
// the outbound ring's peak, allocations, heap and resident memory, and the
// honest players still in state OK. It fails when an honest player is lost,
// loses his slot, GUID, power or name, or a datagram was refused for a full
// ring.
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

#include "program_options.h"
#include "base/digest.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "ban_server.h"
#include "client_answers.h"
#include "engine.h"
#include "file_server.h"
#include "host_names.h"
#include "log_server.h"
#include "loopback.h"
#include "module_files.h"
#include "name_registration_service.h"
#include "player_client.h"
#include "player_port.h"
#include "player_votes.h"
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

void usage(FILE* to) {
    fprintf(to,
            "usage: qvsoak [--minutes N] [--honest N] [--client-flood N] [--outside-flood N]\n"
            "              [--standins DIR] [--home DIR]\n"
            "  --minutes        simulated minutes to run (default 30)\n"
            "  --honest         honest players; one hostile player joins besides (default 63)\n"
            "  --client-flood   random client datagrams the hostile player sends a frame (default 6)\n"
            "  --outside-flood  random outside datagrams a frame (default 6)\n"
            "  --standins       the folder that holds qvcls_standin.so and qvags_standin.so\n"
            "                   (default: qvsoak's own)\n"
            "  --home           the game's home folder (default: a new temporary one, removed after)\n"
            "QVSOAK_VERBOSE=1 prints the module's console, QVSOAK_SLOW=1 every frame above 2 ms\n"
            "(wall or CPU) with what it did; QVSOAK_FRAMES=FILE writes every frame after minute 1 to FILE:\n"
            "its simulated ms, CPU ns, wall ns and what it did.\n");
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
        if (i + 1 >= argc) return a.compare(0, 2, "--") == 0 ? a + " needs a value" : "unknown option " + a;
        std::string v = argv[++i];
        bool ok = true;
        if (a == "--minutes") ok = qvhost::optionNumber(a, v, 2, 100000, o.minutes, err);
        else if (a == "--honest") ok = qvhost::optionNumber(a, v, 1, 63, o.honest, err);
        else if (a == "--client-flood") ok = qvhost::optionNumber(a, v, 0, 100000, o.clientFlood, err);
        else if (a == "--outside-flood") ok = qvhost::optionNumber(a, v, 0, 100000, o.outsideFlood, err);
        else if (a == "--home") o.home = v;
        else if (a == "--standins") o.standins = v;
        else return "unknown option " + a;
        if (!ok) return err;
    }
    return "";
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
// on the wall clock and on the thread's CPU clock, and the ring's fill is
// read after each.
struct TimedModule {
    stQvSv* game = nullptr;
    int64_t frameNs = 0, frameCpuNs = 0;
    int calls = 0;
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
    template <typename Call>
    const char* timed(Call call) {
        int64_t t0 = soak::realNs(), c0 = soak::threadCpuNs();
        soak::enterModule();
        const char* r = call();
        soak::leaveModule();
        frameCpuNs += soak::threadCpuNs() - c0;
        frameNs += soak::realNs() - t0;
        ++calls;
        return r;
    }
    const char* call(int code, int argument, std::string& data) {
        const char* r = timed([&] { return sb(game, code, argument, (int)data.size(), &data[0], 0); });
        sampleRing();
        return r;
    }
    const char* frame() {
        sampleRing();
        return timed([&] { return sa(game, 10); });
    }
};

// What a frame did, read from the module's state around it: the
// housekeeping pass and the stages whose clocks moved, the events it
// dispatched, and (from the soak's hooks) the files it wrote.
struct FrameActivity {
    int32_t passes, web, update, masters, tasks, banHello, newLog, securityInfo, events;
    static FrameActivity now() {
        return {sv.housekeepingPasses, sv.httpLastPollMs, sv.updateCheckMs, sv.masterQueryMs, sv.taskRunMs,
                sv.banHelloMs,         sv.newLogMs,       sv.securityInfoMs, sv.eventCount};
    }
    // events: those queued during the frame, before sa ran.
    std::string since(const FrameActivity& before, int queued, int calls, const char* files) const {
        std::string d;
        if (passes != before.passes) d += " housekeeping";
        if (web != before.web) d += " web-poll";
        if (update != before.update) d += " update-check";
        if (masters != before.masters) d += " master-query";
        if (tasks != before.tasks) d += " tasks";
        if (banHello != before.banHello) d += " ban-hello";
        if (newLog != before.newLog) d += " new-log";
        if (securityInfo != before.securityInfo) d += " security-info";
        if (queued > events) d += " events:" + std::to_string(queued - events);
        d += " calls:" + std::to_string(calls);
        return d + files;
    }
};

// The slowest frames on the CPU clock, with what they did.
struct SlowFrame {
    int64_t cpuNs, wallNs, atMs;
    std::string what;
};
struct SlowFrames {
    size_t keep = 12;
    std::vector<SlowFrame> worst;  // slowest first
    // Frames above the goal, by what they did ("wrote qv#.png", "web-poll").
    std::map<std::string, int> aboveGoal;
    bool wants(int64_t cpuNs) const { return worst.size() < keep || cpuNs > worst.back().cpuNs; }
    void add(SlowFrame f) {
        auto at = std::find_if(worst.begin(), worst.end(), [&](const SlowFrame& w) { return w.cpuNs < f.cpuNs; });
        worst.insert(at, std::move(f));
        if (worst.size() > keep) worst.pop_back();
    }
    void tally(const std::string& what) {
        size_t i = 0;
        while (i < what.size()) {
            size_t j = what.find(' ', i + 1);
            if (j == std::string::npos) j = what.size();
            std::string item = what.substr(i + 1, j - i - 1);
            if (item.compare(0, 6, "calls:") == 0 || item.compare(0, 7, "events:") == 0)
                item = item.substr(0, item.find(':'));
            // The verbs of the file hooks take the next word with them.
            if (item == "wrote" || item == "replaced" || item == "removed" || item == "made") {
                size_t k = what.find(' ', j + 1);
                if (k == std::string::npos) k = what.size();
                item += " " + what.substr(j + 1, k - j - 1);
                j = k;
            }
            for (char& c : item)
                if (c >= '0' && c <= '9') c = '#';
            if (!item.empty()) ++aboveGoal[item];
            i = j;
        }
    }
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

double percentile(std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    size_t k = (size_t)(p * (double)(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + (long)k, v.end());
    return (double)v[k];
}

std::string kib(size_t bytes) { return std::to_string((bytes + 512) / 1024) + " KiB"; }

// What the module asked of the honest players, by the first letters of
// its texts: the evidence that the checks ran.
using AskedKinds = std::map<std::string, long long>;

// An honest player: he starts his session a second after he is in, reports
// ready, answers every check, types a list query now and then and changes
// his name seldom.
struct HonestPlayer {
    std::unique_ptr<qvhost::PlayerClient> client;
    qvhost::ClientAnswers answers;
    int64_t joinedMs = -1;
    bool greeted = false;
    bool dropped = false;
    int64_t nextQueryMs = 0;
    int queries = 0;
    int renames = 0;
    int votes = 0;
    int listsAsked = 0, listsEnded = 0;
    int screenshots = 0, probes = 0;
    uint32_t initWord2 = 0;
    int64_t nextVoteMs = 0, nextGuidMs = 0;
    std::string guid;
    // His slot, computed GUID and power once he is settled, which he must
    // keep to the end whatever the hostile player does.
    int settledSlot = 0, settledPower = 0;
    std::string settledGuid;

    std::string open(int port, int n) {
        client = std::make_unique<qvhost::PlayerClient>();
        std::string err = client->open("127.0.0.1", port, 0, address(1 + n));
        if (!err.empty()) return err;
        const unsigned char id[4] = {0x53, 0x4B, 0, (unsigned char)(n + 1)};
        client->setSessionId(id);
        client->setFraming(qvhost::PlayerClient::Framing::Plain);
        answers.cvars = {{"cl_maxpackets", "60"}, {"rate", "25000"}, {"name", "Player"}, {"snaps", "20"}};
        answers.userNames = answers.changedNames = "cl_maxpackets rate snaps";
        answers.md5Query = "not_found";
        char text[33];
        snprintf(text, sizeof text, "50414B%026X", (unsigned)(n * 2654435761u));
        guid = text;
        client->join("Honest" + std::to_string(n + 1), guid);
        nextQueryMs = 20000 + n * 311;
        nextVoteMs = 45000 + n * 6000;
        nextGuidMs = 330000 + n * 6000;
        return "";
    }
    // "Cl <version> <a> <b> <word> <word> <word> <word>": the third word
    // opens the screenshot requests' tokens.
    void readInitWords(const std::string& text) {
        unsigned long w[4];
        char version[16], a[64], b[64];
        if (sscanf(text.c_str() + 3, "%15s %63s %63s %lu %lu %lu %lu", version, a, b, &w[0], &w[1], &w[2], &w[3]) == 7)
            initWord2 = (uint32_t)w[2];
    }
    // A screenshot request "I<delay> <token> <serial> ..." is answered at
    // once with a small image of that serial, announced and then in chunks;
    // a probe (its token's tens digit odd) is not.
    void sendScreenshot(qvhost::PlayerClient& p, const std::string& request) {
        unsigned long delay = 0, token = 0;
        long serial = 0;
        if (sscanf(request.c_str() + 1, "%lu %lu %ld", &delay, &token, &serial) != 3 || serial < 1) return;
        if ((((uint32_t)token ^ initWord2) / 10u) % 2u == 1u) {
            ++probes;
            return;
        }
        std::string image(1500, '\0');
        for (size_t i = 0; i < image.size(); ++i) image[i] = (char)(i * 31 + serial);
        char md5[33], name[32];
        md5Hex(image.data(), image.size(), md5);
        snprintf(name, sizeof name, "qv%06ld.png", serial);
        p.sendMessage("G" + std::to_string(image.size()) + " " + md5 + " " + name);
        for (int n = 0; n * 1024 < (int)image.size(); ++n)
            p.sendMessage(std::string(1, 'H') + (char)(n >> 8) + (char)(n & 0xFF) + name[0] + image.substr(n * 1024, 1024));
        ++screenshots;
    }
    bool inStateOk() const { return client->joined() && sv.slots[client->slot() - 1].state == SLOT_OK; }
    void settle() {
        if (!inStateOk()) return;
        const stSvSlot& s = sv.slots[client->slot() - 1];
        settledSlot = client->slot();
        settledGuid = s.guid;
        settledPower = s.power;
    }
    // Same slot, GUID and power as when settled, and the name the game shows.
    bool keptAll(qvhost::Engine& engine) const {
        if (!settledSlot || !inStateOk() || client->slot() != settledSlot) return false;
        const stSvSlot& s = sv.slots[settledSlot - 1];
        return settledGuid == s.guid && settledPower == s.power && engine.client(settledSlot - 1).name == s.name;
    }

    // hostileSlot: the hostile player's slot, counted from 1; 0 while he is out.
    void frame(int64_t now, qvhost::Engine& engine, AskedKinds& asked, int hostileSlot) {
        qvhost::PlayerClient& p = *client;
        p.tick();
        for (auto& e : p.poll()) {
            if (e.kind == qvhost::PlayerClient::Event::Welcome) joinedMs = now;
            else if (e.kind == qvhost::PlayerClient::Event::Text) {
                ++asked[e.text.substr(0, e.text[0] == 'B' ? 2 : 1)];
                // A list's last text holds its end line.
                if (e.text.compare(0, 1, "A") == 0 && e.text.find("^5End of ") != std::string::npos) ++listsEnded;
                if (e.text.compare(0, 3, "Cl ") == 0) readInitWords(e.text);
                if (e.text[0] == 'I') sendScreenshot(p, e.text);
                std::string reply = answers.answer(e.text);
                // The name claims the module asks for once a player is ready.
                if (e.text == "BI") reply = "R" + p.name() + " token" + std::to_string(p.slot()) + " 1";
                if (!reply.empty()) p.sendMessage(reply);
            } else if (e.kind == qvhost::PlayerClient::Event::Dropped && !dropped) {
                dropped = true;
                printf("qvsoak: %s was dropped at %.1f min: %s\n", p.name().c_str(), now / 60000.0, e.text.c_str());
            }
        }
        if (joinedMs >= 0 && !greeted && now - joinedMs >= 1000) {
            greeted = true;
            p.startSession();
            p.sendMessage("Dl");
        }
        if (!greeted || !p.joined()) return;
        // A new name every ten minutes, well inside the change limit, for the
        // name rules to judge.
        if (now % 600000 == (int64_t)(p.slot() * 9000) % 600000 + 30000) {
            engine.client(p.slot() - 1).name = "Honest" + std::to_string(p.slot()) + "-" + std::to_string(now / 600000);
            ++renames;
        }
        // A kick vote against the hostile player while he is in, and the
        // GUID token sent again, each once in ten minutes.
        if (now >= nextVoteMs && hostileSlot > 0) {
            p.sendMessage(qvhost::voteOrGuidMessage("vote " + std::to_string(hostileSlot), guid));
            ++votes;
            nextVoteMs = now + 600000;
        }
        if (now >= nextGuidMs) {
            p.sendMessage(qvhost::voteOrGuidMessage("guid", guid));
            nextGuidMs = now + 600000;
        }
        if (now >= nextQueryMs) {
            // The cvar ranges come back as 'K' texts, the others as lists.
            static const char* const kQueries[] = {"BD", "BJ", "BT1", "BC0"};
            const char* q = kQueries[queries++ % 4];
            p.sendMessage(q);
            if (strcmp(q, "BC0") != 0) ++listsAsked;
            nextQueryMs = now + 45000;
        }
    }
};

// The hostile player floods random client datagrams, raw and as client
// messages, and comes back five seconds after each time he is dropped.
struct HostilePlayer {
    std::unique_ptr<qvhost::PlayerClient> client;
    int port = 0;
    int64_t joinedMs = -1, backMs = 0;
    bool greeted = false;
    int joins = 0, drops = 0;
    long long sent = 0;

    void join() {
        client = std::make_unique<qvhost::PlayerClient>();
        if (!client->open("127.0.0.1", port, 0, address(kHostileHost)).empty()) return;
        const unsigned char id[4] = {0x48, 0x53, 0x54, (unsigned char)++joins};
        client->setSessionId(id);
        client->setFraming(qvhost::PlayerClient::Framing::Plain);
        client->join("Hostile", "484F5354494C45484F5354494C450001");
        joinedMs = -1;
        greeted = false;
    }
    void frame(int64_t now, bool flooding, int count, Random& random) {
        if (!client && now >= backMs) join();
        if (!client) return;
        client->tick();
        for (auto& e : client->poll()) {
            if (e.kind == qvhost::PlayerClient::Event::Welcome) joinedMs = now;
            if (e.kind == qvhost::PlayerClient::Event::Dropped || e.kind == qvhost::PlayerClient::Event::Full) {
                ++drops;
                backMs = now + 5000;
            }
        }
        if (backMs > now) {
            client.reset();
            return;
        }
        if (joinedMs >= 0 && !greeted && now - joinedMs >= 1000) {
            greeted = true;
            client->startSession();
            client->sendMessage("Dl");
        }
        for (int i = 0; flooding && i < count && client->joined(); ++i, ++sent) {
            if (i % 2) client->sendMessage(std::string(1, (char)('A' + random.next() % 26)) + random.bytes(200));
            else client->send(random.bytes(300));
        }
    }
};

// Out of band, as every outside server's datagram reaches the game's port.
std::string outOfBand(const std::string& datagram) { return std::string(4, '\xff') + datagram; }

// The stand-in servers on their loopback addresses: the ban server hands
// out its token, the security and file server answers file requests, the
// remote log server polls, hands out its token and reads the reports, and
// the name-registration service confirms every claim.
struct Servers {
    qvhost::UdpSocket ban, files, log, names;
    qvhost::BanServer banServer{"0123456789ABCDEF0123456789ABCDEF"};
    qvhost::FileServer fileServer;
    qvhost::LogServer logServer{"FEDCBA9876543210FEDCBA9876543210"};
    bool logTokenSent = false;
    int64_t logPolledMs = -1;
    long long hellos = 0, queries = 0, fileRequests = 0, reports = 0, unreadable = 0, claims = 0;

    std::string open() {
        std::string err = ban.bind(address(kBanHost), QV_BAN_SERVER_PORT);
        if (err.empty()) err = files.bind(address(kFileHost), 0);
        if (err.empty()) err = log.bind(address(kLogHost), kLogPort);
        if (err.empty()) err = names.bind(address(kNamesHost), kNamesPort);
        fileServer.deflate = true;
        fileServer.files["qvpat.1"] =
            "<p> S 20000 5 1 150\r\n<p> b 123 a 3 101 1FF 2a\r\n<p> Q 20000 0 2 41 0\r\n<p> x 5 0 1 1\r\n";
        qvhost::addHostName("VRK-b.quorvane.net=" + address(kBanHost));
        qvhost::addHostName("names.quorvane.net=" + address(kNamesHost));
        for (const char* h : {"sec1.quorvane.net", "sec2.quorvane.net", "sec3.quorvane.net", "sec4.quorvane.net"})
            qvhost::addHostName(std::string(h) + "=" + address(kFileHost));
        return err;
    }
    void poll(int64_t now) {
        std::string d;
        sockaddr_in from;
        while (ban.receive(d, &from)) {
            if (banServer.takeHello(d)) {
                ++hellos;
                ban.sendTo(from, banServer.config());
            } else {
                ++queries;
            }
        }
        while (files.receive(d, &from)) {
            ++fileRequests;
            for (const std::string& a : fileServer.answer(d)) files.sendTo(from, a);
        }
        while (log.receive(d, &from)) {
            uint32_t session = 0;
            qvhost::LogServer::Report r;
            if (qvhost::LogServer::readAnswer(d, &session)) {
                if (!logTokenSent) log.sendTo(from, outOfBand(logServer.config(session)));
                logTokenSent = true;
                logServer.tokenTaken();
            } else if (logServer.readReport(d, &r)) {
                ++reports;
            } else {
                ++unreadable;
            }
            // Polled once a minute while reports come.
            if (logPolledMs < 0 || now - logPolledMs >= 60000) {
                logPolledMs = now;
                log.sendTo(from, outOfBand(qvhost::LogServer::poll()));
            }
        }
        while (names.receive(d, &from)) {
            qvhost::NameRegRequest q;
            if (!qvhost::readNameRegRequest(d, &q)) continue;
            ++claims;
            names.sendTo(from, outOfBand(qvhost::nameRegReply(q, 1000 + q.slot, "Registered", q.token)));
        }
    }
};

struct Memory {
    soak::HeapFigures heap;
    size_t resident;
    static Memory now() { return {soak::heap(), soak::residentBytes()}; }
};

// p50, p99, p99.9 and the worst of a clock's frame costs after minute 1.
std::string spread(std::vector<int64_t> v, double tickNs) {
    double q[4] = {percentile(v, 0.5), percentile(v, 0.99), percentile(v, 0.999), percentile(v, 1.0)};
    char text[256];
    snprintf(text, sizeof text, "p50 %.1f us (%.3f%%), p99 %.1f us (%.3f%%), p99.9 %.1f us (%.2f%%), worst %.1f us (%.2f%%)",
             q[0] / 1e3, 100 * q[0] / tickNs, q[1] / 1e3, 100 * q[1] / tickNs, q[2] / 1e3, 100 * q[2] / tickNs,
             q[3] / 1e3, 100 * q[3] / tickNs);
    return text;
}

void printFigures(const Options& o, long long frames, double realSeconds, const std::vector<int64_t>& costs,
                  const std::vector<int64_t>& cpuCosts, const SlowFrames& slow, const TimedModule& module,
                  long long sentTotal, long long sentPeak, int queueFull, long long overflows, const Memory& start,
                  const Memory& minute1, const Memory& end) {
    const double tickNs = kTickMs * 1e6;
    std::vector<int64_t> wall(costs.begin() + kMinuteFrames, costs.end());
    std::vector<int64_t> cpu(cpuCosts.begin() + kMinuteFrames, cpuCosts.end());
    const long long cpuOver2 = std::count_if(cpu.begin(), cpu.end(), [](int64_t n) { return n > 2000000; });
    const long long wallOver2 = std::count_if(wall.begin(), wall.end(), [](int64_t n) { return n > 2000000; });
    const double cpuP99 = percentile(cpu, 0.99), cpuWorst = percentile(cpu, 1.0);
    printf("qvsoak: %d simulated minutes (%lld frames) in %.1f s real\n", o.minutes, frames, realSeconds);
    printf("qvsoak: frame cost after minute 1, CPU:  %s%s%s\n", spread(cpu, tickNs).c_str(),
           cpuP99 < tickNs / 100 ? "" : " - p99 above the goal of 1%", cpuWorst < 2e6 ? "" : " - worst above 2 ms");
    printf("qvsoak: frame cost after minute 1, wall: %s\n", spread(wall, tickNs).c_str());
    printf("qvsoak: frames above 2 ms after minute 1: %lld on the CPU clock, %lld on the wall clock\n", cpuOver2,
           wallOver2);
    printf("qvsoak: the slowest frames after minute 1 on the CPU clock:\n");
    for (const SlowFrame& f : slow.worst)
        printf("qvsoak:   %8.2f s: CPU %7.1f us, wall %7.1f us:%s\n", f.atMs / 1000.0, f.cpuNs / 1e3, f.wallNs / 1e3,
               f.what.c_str());
    std::vector<std::pair<int, std::string>> kinds;
    for (const auto& k : slow.aboveGoal) kinds.push_back({k.second, k.first});
    std::sort(kinds.rbegin(), kinds.rend());
    std::string list;
    for (const auto& k : kinds) list += " " + k.second + ":" + std::to_string(k.first);
    printf("qvsoak: what the frames above 1%% of the tick on the CPU clock did:%s\n", list.c_str());
    printf("qvsoak: datagrams out %.1f per simulated second (peak %lld), ring peak %d of %d at %.1f s, %d refused as "
           "Queue Full; %lld datagrams in refused for a full event queue\n",
           (double)sentTotal * 1000.0 / ((double)frames * kTickMs), sentPeak, module.ringPeak, outboundQueue.count,
           module.ringPeakMs / 1000.0, queueFull, overflows);
    printf("qvsoak: allocations in the module: %llu at minute 1, %llu at the end (%llu and %llu freed); "
           "live ones grew by %lld after minute 1\n",
           (unsigned long long)minute1.heap.allocations, (unsigned long long)end.heap.allocations,
           (unsigned long long)minute1.heap.frees, (unsigned long long)end.heap.frees,
           (long long)(end.heap.allocations - end.heap.frees) -
               (long long)(minute1.heap.allocations - minute1.heap.frees));
    printf("qvsoak: heap %s at start, %s at minute 1, %s at the end; resident %s, %s, %s\n",
           kib(start.heap.inUse).c_str(), kib(minute1.heap.inUse).c_str(), kib(end.heap.inUse).c_str(),
           kib(start.resident).c_str(), kib(minute1.resident).c_str(), kib(end.resident).c_str());
}

void prepareHome(const Options& o, const std::string& qv, int filePort, int webPort) {
    mkdir(o.home.c_str(), 0755);
    mkdir(qv.c_str(), 0755);
    writeFile(qv + "/qvsv.cfg", configuration(webPort));
    writeFile(qv + "/qvsvlog.cfg", logConfiguration());
    writeFile(qv + "/qvsv.db", "<p> S 2 " + address(kFileHost) + " " + std::to_string(filePort) + " 0\r\n");
    writeFile(qv + "/qvsvi.db", kIntegrity);
    writeFile(qv + "/qvcls.so", readFile(o.standins + "/qvcls_standin.so"));
    writeFile(qv + "/qvags.so", readFile(o.standins + "/qvags_standin.so"));
}

void setUpEngine(qvhost::Engine& engine, const Options& o) {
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
}

std::string ownFolder() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    std::string path = self;
    return path.substr(0, path.rfind('/') + 1);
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
    if (!bad.empty()) return qvhost::optionError("qvsoak", bad);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (o.standins.empty()) o.standins = ownFolder();
    const bool ownHome = o.home.empty();
    if (ownHome) o.home = makeTempDir("qvsoak.");
    if (o.home.empty()) return 1;
    const std::string qv = o.home + "/qv";
    const int pid = (int)getpid();
    g_net = "127." + std::to_string(16 + (pid >> 8) % 200) + "." + std::to_string(pid & 0xFF) + ".";

    // The outside servers first: the configuration names their ports.
    Servers servers;
    std::string err = servers.open();
    if (!err.empty()) {
        fprintf(stderr, "qvsoak: cannot open a server's port: %s\n", err.c_str());
        return 1;
    }
    const int webPort = freePort();
    prepareHome(o, qv, servers.files.localPort(), webPort);
    if (readFile(qv + "/qvcls.so").empty() || readFile(qv + "/qvags.so").empty()) {
        fprintf(stderr, "qvsoak: cannot prepare %s from %s\n", qv.c_str(), o.standins.c_str());
        return 1;
    }

    soak::startClock();
    qvhost::Engine engine;
    setUpEngine(engine, o);
    int queueFull = 0, masterInfo = 0;
    engine.onPrint = [&](const std::string& line) {
        if (line.find("Queue Full") != std::string::npos) ++queueFull;
        // No master server takes part: only the flood could bring this.
        if (line.find("Received Master Security Information") != std::string::npos) ++masterInfo;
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
    // As qvhost does: the module's console lines run at the next frame.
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
    // A datagram the module's event queue had no room for is lost to it.
    long long overflows = 0;
    auto deliver = [&](int slot, std::string& data) {
        if (data.empty()) return;
        const char* r = module.call(QV_EV_PACKET, slot, data);
        if (r && strstr(r, "Event Overflow")) ++overflows;
    };

    std::vector<HonestPlayer> honest(o.honest);
    for (int i = 0; i < o.honest; ++i) {
        err = honest[i].open(port.port(), i);
        if (!err.empty()) {
            fprintf(stderr, "qvsoak: player %d: %s\n", i, err.c_str());
            return 1;
        }
    }
    HostilePlayer hostile;
    hostile.port = port.port();
    qvhost::UdpSocket outside;
    err = outside.bind(address(kOutsideHost), 0);
    sockaddr_in portAddress;
    if (!err.empty() || !qvhost::parseAddress("127.0.0.1", port.port(), portAddress)) return 1;
    long long outsideSent = 0;
    Random random;
    WebClient web;
    web.port = webPort;

    AskedKinds asked;
    const long long frames = (long long)o.minutes * kMinuteFrames;
    // Written through now, so that its pages count in the resident size from the start.
    std::vector<int64_t> costs((size_t)frames, 0), cpuCosts((size_t)frames, 0);
    SlowFrames slow;
    char files[2048];
    const Memory start = Memory::now();
    Memory minute1 = start;
    const int64_t realStart = soak::realNs();
    printf("qvsoak: %d honest players and one hostile on port %d, %d simulated minutes at a %d-ms tick\n",
           o.honest, port.port(), o.minutes, kTickMs);

    FILE* frameLog = getenv("QVSOAK_FRAMES") ? fopen(getenv("QVSOAK_FRAMES"), "w") : nullptr;
    for (long long frame = 0; frame < frames; ++frame) {
        soak::advanceClockMs(kTickMs);
        const int64_t now = soak::clockMs();
        module.frameNs = module.frameCpuNs = 0;
        module.calls = 0;
        const FrameActivity before = FrameActivity::now();
        soak::fileOpsSince(files, sizeof files);
        std::vector<std::string> lines;
        lines.swap(executed);
        // The stand-in agent reports an older version than the challenges
        // need; the administrator's override, once the start-up is done.
        if (frame == 100) lines.push_back("QV_SV_SETAGVER 1300");
        for (auto& line : lines)
            if (!line.empty()) module.call(QV_EV_COMMAND, -1, line);
        port.poll(deliver);
        servers.poll(now);
        const int hostileSlot = hostile.client && hostile.client->joined() ? hostile.client->slot() : 0;
        for (HonestPlayer& h : honest) h.frame(now, engine, asked, hostileSlot);
        // The floods begin once everyone is in.
        const bool flooding = now >= 20000;
        hostile.frame(now, flooding, o.clientFlood, random);
        for (int i = 0; flooding && i < o.outsideFlood; ++i, ++outsideSent) {
            std::string junk = random.bytes(400);
            if (i % 2) junk = std::string("\xFF\xFF\xFF\xFF", 4) + (char)('A' + random.next() % 26) + junk;
            outside.sendTo(portAddress, junk);
        }
        if (now % 1000 == 0) {
            web.ask((int)(now / 1000));
            sentPeak = std::max(sentPeak, sentThisSecond);
            sentThisSecond = 0;
        }
        const int queued = sv.eventCount;
        const char* r = module.frame();
        if (r && getenv("QVSOAK_VERBOSE")) printf("qvsoak: frame: %s\n", r);
        web.poll();
        costs[(size_t)frame] = module.frameNs;
        cpuCosts[(size_t)frame] = module.frameCpuNs;
        const bool slowPrint = getenv("QVSOAK_SLOW") && (module.frameNs > 2000000 || module.frameCpuNs > 2000000);
        const bool pastMinute1 = frame >= kMinuteFrames;
        const bool aboveGoal = module.frameCpuNs > kTickMs * 10000;
        if (frameLog || slowPrint || (pastMinute1 && (aboveGoal || slow.wants(module.frameCpuNs)))) {
            const std::string what =
                FrameActivity::now().since(before, queued, module.calls, soak::fileOpsSince(files, sizeof files));
            if (frameLog && pastMinute1)
                fprintf(frameLog, "%lld %lld %lld%s\n", (long long)now, (long long)module.frameCpuNs,
                        (long long)module.frameNs, what.c_str());
            if (slowPrint)
                printf("qvsoak: slow frame at %.2f s: CPU %.1f ms, wall %.1f ms:%s\n", now / 1000.0,
                       module.frameCpuNs / 1e6, module.frameNs / 1e6, what.c_str());
            if (pastMinute1 && aboveGoal) slow.tally(what);
            if (pastMinute1 && slow.wants(module.frameCpuNs))
                slow.add({module.frameCpuNs, module.frameNs, now, what});
        }

        if ((frame + 1) % kMinuteFrames == 0) {
            const long long minute = (frame + 1) / kMinuteFrames;
            const Memory m = Memory::now();
            if (minute == 1) minute1 = m;
            if (minute == 2)
                for (HonestPlayer& h : honest) h.settle();
            int ok = 0;
            for (const HonestPlayer& h : honest) ok += h.inStateOk();
            printf("qvsoak: minute %lld: %d/%d honest in state OK, ring peak %d, %lld datagrams out, %llu allocations"
                   " (%llu freed), heap %s, resident %s\n",
                   minute, ok, o.honest, module.ringPeak, sentTotal, (unsigned long long)m.heap.allocations,
                   (unsigned long long)m.heap.frees, kib(m.heap.inUse).c_str(), kib(m.resident).c_str());
        }
    }
    if (frameLog) fclose(frameLog);
    const double realSeconds = (double)(soak::realNs() - realStart) / 1e9;

    int ok = 0, connected = 0, renames = 0, votes = 0, listsAsked = 0, listsEnded = 0, screenshots = 0,
        probes = 0, kept = 0;
    for (const HonestPlayer& h : honest) {
        votes += h.votes;
        listsAsked += h.listsAsked;
        listsEnded += h.listsEnded;
        screenshots += h.screenshots;
        probes += h.probes;
        connected += h.client->joined() && !h.dropped;
        ok += h.inStateOk();
        kept += h.keptAll(engine);
        renames += h.renames;
    }
    printFigures(o, frames, realSeconds, costs, cpuCosts, slow, module, sentTotal, sentPeak, queueFull, overflows, start, minute1,
                 Memory::now());
    printf("qvsoak: flood sent %lld hostile client and %lld outside datagrams; ban server %lld hellos, %lld queries; "
           "file server %lld requests; log server %lld reports (%lld unreadable); name claims %lld; web pages %d of %d "
           "(%d failed)\n",
           hostile.sent, outsideSent, servers.hellos, servers.queries, servers.fileRequests, servers.reports,
           servers.unreadable, servers.claims, web.answered, web.asked, web.failed);
    std::string kinds;
    for (const auto& k : asked) kinds += " " + k.first + ":" + std::to_string(k.second);
    printf("qvsoak: texts to the honest players by kind:%s; %d renames, %d kick votes, %d lists asked for and "
           "%d ended, %d screenshots sent and %d probes seen\n",
           kinds.c_str(), renames, votes, listsAsked, listsEnded, screenshots, probes);
    printf("qvsoak: honest players still connected: %d of %d, in state OK: %d, with their slot, GUID, power and name: "
           "%d; the hostile one joined %d times and was dropped or refused %d times\n",
           connected, o.honest, ok, kept, hostile.joins, hostile.drops);

    for (HonestPlayer& h : honest)
        if (h.client->joined()) h.client->leave();
    if (hostile.client && hostile.client->joined()) hostile.client->leave();
    port.shutdown("Server stopped");
    if (ownHome) removeTree(o.home);
    printf("qvsoak: master security information taken from the flood: %d times\n", masterInfo);
    const bool pass =
        connected == o.honest && ok == o.honest && kept == o.honest && queueFull == 0 && masterInfo == 0;
    printf("qvsoak: %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
