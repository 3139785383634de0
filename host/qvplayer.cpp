// qvplayer: a player stand-in. It joins qvhost with a name and a GUID from
// a loopback address of its own, starts its client session and reports
// ready as a real client does, prints every text the module sends it,
// sends each line typed to the module as a client message, and leaves at
// the end of its input, on "leave", on a signal or after --seconds. With
// --by-hand it does only what it is told: a typed "session" starts a client
// session with the GUID as its token, "Dl" reports ready; in the plain or
// scrambled framing a typed line is a client message, its letter first
// ("Ahello" console text, "Dl" ready),
// and the module's cvar queries are answered from --cvar values. "list D"
// asks for a list and prints it line by line; "claim ..." claims names;
// "vote N" votes to kick player N; "guid" sends the GUID token again.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "client_answers.h"
#include "client_framing.h"
#include "input_lines.h"
#include "player_client.h"
#include "player_lists.h"
#include "player_transfers.h"
#include "player_votes.h"
#include "program_options.h"
#include "udp.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

struct Options {
    std::string host = "127.0.0.1";
    int port = 27960;
    int localPort = 0;
    std::string localAddress;  // "": one of its own, or 127.0.0.1 by hand
    bool byHand = false;
    bool framingGiven = false;
    bool sessionGiven = false;
    std::string name = "Player";
    std::string guid;
    int seconds = -1;  // -1: until input ends
    qvhost::PlayerClient::Framing framing = qvhost::PlayerClient::Framing::Plain;
    unsigned char sessionId[4] = {0, 0, 0, 0};
    std::string key;
    qvhost::ClientAnswers answers;
    bool agentSilent = false;
    qvhost::TransferOptions transfers;
};

void usage(FILE* to) {
    fprintf(to,
            "usage: qvplayer [--host ADDR] [--port N] [--local-port N] [--local-address ADDR] [--name NAME]\n"
            "                [--guid GUID] [--seconds S] [--by-hand] [--framing raw|plain|scrambled]\n"
            "                [--session HEX8] [--key KEY] [--agent answer|silent]\n"
            "  --host, --port  where qvhost takes players (default 127.0.0.1:27960)\n"
            "  --local-port    the player's own UDP port (default: any free one)\n"
            "  --local-address the player's own address (default: one of its own in 127.1.0.0/16,\n"
            "                  so that he is not the server host, 127.0.0.1, whom the module never\n"
            "                  kicks or bans)\n"
            "  --guid          the GUID the game keeps for the player (default: a random one)\n"
            "  --seconds       leave after S seconds without reading input\n"
            "  --by-hand       start no session and report nothing on its own: a typed \"session\"\n"
            "                  starts it, \"Dl\" reports ready; typed lines go as they are unless\n"
            "                  --framing says otherwise, and the player joins from 127.0.0.1 unless\n"
            "                  --local-address says otherwise\n"
            "  --framing       how typed lines go to the module: as client messages, plain with the\n"
            "                  session id (default) or scrambled with the key, or as they are (raw,\n"
            "                  which starts no session on its own)\n"
            "                  (\"Ahello\" console text, \"Dl\" client ready; \"session\" starts a session;\n"
            "                  \"list D\" asks for a list, D, J or T<slot>, and prints its lines;\n"
            "                  \"claim NAME TOKEN FLAG ...\" claims names and tags, FLAG 1 a whole name)\n"
            "  --session       the session id, 8 hexadecimal digits (default: a random one)\n"
            "  --key           the packet key the client holds; it also opens scrambled texts\n"
            "  --cvar N=V      in the plain or scrambled framing, answer the module's queries for cvar N\n"
            "                  with V (repeatable); queries for other cvars stay unanswered\n"
            "  --cvar-names L  the names reported to the module's cvar pulses (blank-separated)\n"
            "  --md5-query Q   the query sent back to the module's MD5-tool queries\n"
            "  --md5-root DIR  answer the MD5-tool queries with digests of the files under DIR\n"
            "  --agent         whether the client agent answers the module's challenges (default: answer)\n"
            "In the plain or scrambled framing, \"vote N\" votes to kick player number N and \"guid\"\n"
            "(or \"guid TOKEN\") sends the GUID token again; downloads are rebuilt and screenshot\n"
            "requests answered:\n");
    fputs(qvhost::kTransferUsage, to);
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
        if (a == "--by-hand") {
            o.byHand = true;
            continue;
        }
        if (i + 1 >= argc) return a.compare(0, 2, "--") == 0 ? a + " needs a value" : "unknown option " + a;
        std::string v = argv[++i];
        bool ok = true;
        if (a == "--host") o.host = v;
        else if (a == "--port") ok = qvhost::optionNumber(a, v, 1, 65535, o.port, err);
        else if (a == "--local-port") ok = qvhost::optionNumber(a, v, 0, 65535, o.localPort, err);
        else if (a == "--local-address") o.localAddress = v;
        else if (a == "--name") o.name = v;
        else if (a == "--guid") o.guid = v;
        else if (a == "--seconds") ok = qvhost::optionNumber(a, v, 0, 86400 * 365, o.seconds, err);
        else if (a == "--agent" && (v == "answer" || v == "silent")) o.agentSilent = v == "silent";
        else if (a == "--framing" && v == "raw") o.framing = qvhost::PlayerClient::Framing::Raw, o.framingGiven = true;
        else if (a == "--framing" && v == "plain") o.framing = qvhost::PlayerClient::Framing::Plain, o.framingGiven = true;
        else if (a == "--framing" && v == "scrambled")
            o.framing = qvhost::PlayerClient::Framing::Scrambled, o.framingGiven = true;
        else if (a == "--session") {
            if (!qvhost::parseSessionId(v, o.sessionId)) return "--session takes 8 hexadecimal digits, not \"" + v + "\"";
            o.sessionGiven = true;
        } else if (a == "--key") o.key = v;
        else if (a == "--cvar" && v.find('=') != std::string::npos) o.answers.cvars[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
        else if (a == "--cvar-names") o.answers.userNames = o.answers.changedNames = v;
        else if (a == "--md5-query") o.answers.md5Query = v;
        else if (a == "--md5-root") o.answers.md5Root = v;
        else if (qvhost::parseTransferOption(a, v, o.transfers, err)) ok = err.empty();
        else if (a == "--agent" || a == "--framing" || a == "--cvar") return a + " does not take \"" + v + "\"";
        else return "unknown option " + a;
        if (!ok) return err;
    }
    return "";
}

void randomBytes(unsigned char* b, size_t n) {
    memset(b, 0, n);
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (read(fd, b, n) != (ssize_t)n) memset(b, 0, n);
        close(fd);
    }
}

// An address of the player's own in 127.1.0.0/16, from the process id, so
// that players started side by side differ; .0 and .255 are left out.
std::string ownLoopbackAddress() {
    unsigned id = (unsigned)getpid() % (256 * 254);
    return "127.1." + std::to_string(id / 254) + "." + std::to_string(1 + id % 254);
}

std::string randomGuid() {
    unsigned char b[16];
    randomBytes(b, sizeof b);
    std::string g;
    char hexPair[3];
    for (unsigned char c : b) {
        snprintf(hexPair, sizeof hexPair, "%02X", c);
        g += hexPair;
    }
    return g;
}

// Waits up to a second for the goodbye.
void leave(qvhost::PlayerClient& player) {
    player.leave();
    long long until = qvhost::monotonicMs() + 1000;
    while (qvhost::monotonicMs() < until) {
        struct pollfd p = {player.fd(), POLLIN, 0};
        poll(&p, 1, 50);
        for (auto& e : player.poll())
            if (e.kind == qvhost::PlayerClient::Event::Bye) return;
    }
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
    if (!bad.empty()) return qvhost::optionError("qvplayer", bad);
    if (o.guid.empty()) o.guid = randomGuid();
    if (o.byHand && !o.framingGiven) o.framing = qvhost::PlayerClient::Framing::Raw;
    if (o.localAddress.empty()) o.localAddress = o.byHand ? "0.0.0.0" : ownLoopbackAddress();
    if (!o.byHand && !o.sessionGiven) {
        // A session id of its own, never all zero.
        randomBytes(o.sessionId, sizeof o.sessionId);
        o.sessionId[0] |= 0x10;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    signal(SIGPIPE, SIG_IGN);

    qvhost::PlayerClient player;
    player.setFraming(o.framing);
    player.setSessionId(o.sessionId);
    player.setKey(o.key);
    player.setAgentSilent(o.agentSilent);
    player.setAutoSession(!o.byHand && o.framing != qvhost::PlayerClient::Framing::Raw);
    qvhost::ClientTransfers transfers(o.transfers);
    std::string err = player.open(o.host, o.port, o.localPort, o.localAddress);
    if (!err.empty()) {
        fprintf(stderr, "qvplayer: cannot reach %s:%d: %s\n", o.host.c_str(), o.port, err.c_str());
        return 1;
    }
    player.join(o.name, o.guid);
    long long start = qvhost::monotonicMs();
    bool input = o.seconds < 0;
    std::string pending;
    qvhost::ListCollector lists;
    player.onModuleDatagram = [&](const std::string& d) { qvhost::printListText(d, o.key, lists); };
    for (;;) {
        long long now = qvhost::monotonicMs();
        if (g_stop || (o.seconds >= 0 && player.joined() && now - start >= o.seconds * 1000LL)) break;
        if (!player.joined() && now - start > 5000) {
            fprintf(stderr, "qvplayer: no answer from %s:%d\n", o.host.c_str(), o.port);
            return 1;
        }
        struct pollfd p[2] = {{player.fd(), POLLIN, 0}, {0, POLLIN, 0}};
        int n = poll(p, input ? 2 : 1, transfers.sending() ? 5 : 100);
        player.tick();
        for (auto& e : player.poll()) {
            switch (e.kind) {
            case qvhost::PlayerClient::Event::Welcome:
                printf("qvplayer: joined slot #%d as %s\n", e.slot, player.localAddress().c_str());
                break;
            case qvhost::PlayerClient::Event::Full:
                printf("qvplayer: the server has no free slot\n");
                return 1;
            case qvhost::PlayerClient::Event::Text: {
                const bool client = o.framing != qvhost::PlayerClient::Framing::Raw;
                qvhost::ClientTransfers::Result t;
                if (client) t = transfers.handle(e.bytes);
                if (!t.quiet) printf("qvplayer: %s\n", e.text.c_str());
                for (const auto& note : t.notes) printf("qvplayer: %s\n", note.c_str());
                for (const auto& reply : t.replies) player.sendMessage(reply);
                if (client && !t.handled) {
                    const std::string reply = o.answers.answer(e.text);
                    if (!reply.empty()) player.sendMessage(reply);
                }
                break;
            }
            case qvhost::PlayerClient::Event::Dropped:
                printf("qvplayer: dropped: %s\n", e.text.c_str());
                return 0;
            case qvhost::PlayerClient::Event::Bye:
                break;
            case qvhost::PlayerClient::Event::SessionStarted:
                printf("qvplayer: session started, ready reported\n");
                break;
            }
        }
        // A few chunks a turn: a burst could overrun the server's socket.
        for (const auto& chunk : transfers.pump(8)) player.sendMessage(chunk);
        if (input && n > 0 && (p[1].revents & (POLLIN | POLLHUP))) {
            std::vector<std::string> lines;
            input = qvhost::readInputLines(pending, lines);
            bool leaving = !input;
            for (auto& line : lines) {
                if (line == "leave" || line == "quit") leaving = true;
                else if (line == "session" && player.joined()) player.startSession();
                else if (player.joined() && qvhost::sendListCommand(player, line, lists)) continue;
                else if (!qvhost::voteOrGuidMessage(line, o.guid).empty() && player.joined())
                    player.sendMessage(qvhost::voteOrGuidMessage(line, o.guid));
                else if (!line.empty() && player.joined()) player.sendMessage(line);
            }
            if (leaving) break;
        }
    }
    if (player.joined()) leave(player);
    printf("qvplayer: left\n");
    return 0;
}
