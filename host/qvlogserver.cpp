// qvlogserver: a stand-in remote log server on 127.0.0.1. It prints every
// report a module sends it; the first report from a sender is answered
// with a poll 'R', and the module's "R<n>" answer with the token 'C' that
// scrambles its later reports. It polls each sender again every
// --poll-every seconds and stops at the end of its input, on a signal or
// after --seconds.
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "input_lines.h"
#include "log_server.h"
#include "program_options.h"
#include "udp.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

struct Options {
    int port = 24389;
    std::string token = "0123456789abcdef00112233445566ff";
    bool plain = false;
    int pollEvery = 31;
    int seconds = -1;
};

void usage(FILE* to) {
    fprintf(to,
            "usage: qvlogserver [--port N] [--token HEX32] [--plain] [--poll-every S] [--seconds S]\n"
            "  --port        the UDP port on 127.0.0.1 that takes the reports (default 24389; 0: any free one)\n"
            "  --token       the token handed out to scramble the reports (32 hexadecimal digits)\n"
            "  --plain       hand out no token: the reports stay plain\n"
            "  --poll-every  seconds between the polls of each sender (default 31)\n"
            "  --seconds     stop after S seconds (default: at the end of the input)\n");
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
        if (a == "--plain") {
            o.plain = true;
            continue;
        }
        if (i + 1 >= argc) return a.compare(0, 2, "--") == 0 ? a + " needs a value" : "unknown option " + a;
        std::string v = argv[++i];
        bool ok = true;
        if (a == "--port") ok = qvhost::optionNumber(a, v, 0, 65535, o.port, err);
        else if (a == "--token") o.token = v;
        else if (a == "--poll-every") ok = qvhost::optionNumber(a, v, 1, 86400, o.pollEvery, err);
        else if (a == "--seconds") ok = qvhost::optionNumber(a, v, 0, 86400 * 365, o.seconds, err);
        else return "unknown option " + a;
        if (!ok) return err;
    }
    if (o.token.size() != 32) return "--token takes 32 hexadecimal digits";
    return "";
}

// Out of band on the game's port, as every outside server's datagram goes;
// the game hands it to the module without these four bytes.
std::string outOfBand(const std::string& datagram) { return std::string(4, '\xff') + datagram; }

struct Sender {
    sockaddr_in address;
    long long polledMs = 0;
    bool tokenSent = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool help = false;
    std::string bad = parse(argc, argv, o, help);
    if (help) {
        usage(stdout);
        return 0;
    }
    if (!bad.empty()) return qvhost::optionError("qvlogserver", bad);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    qvhost::UdpSocket socket;
    std::string err = socket.bind("127.0.0.1", o.port);
    if (!err.empty()) {
        fprintf(stderr, "qvlogserver: cannot open UDP port %d: %s\n", o.port, err.c_str());
        return 1;
    }
    printf("qvlogserver: reports on UDP 127.0.0.1:%d\n", socket.localPort());
    qvhost::LogServer server(o.token);
    std::map<std::string, Sender> senders;
    long long start = qvhost::monotonicMs();
    bool input = o.seconds < 0;
    std::string pending;
    while (!g_stop) {
        long long now = qvhost::monotonicMs();
        if (o.seconds >= 0 && now - start >= o.seconds * 1000LL) break;
        struct pollfd p[2] = {{socket.fd(), POLLIN, 0}, {0, POLLIN, 0}};
        int n = poll(p, input ? 2 : 1, 100);
        std::string d;
        sockaddr_in from;
        while (socket.receive(d, &from)) {
            Sender& s = senders[qvhost::addressText(from)];
            s.address = from;
            uint32_t session = 0;
            qvhost::LogServer::Report r;
            if (qvhost::LogServer::readAnswer(d, &session)) {
                printf("qvlogserver: alive %s from %s\n", d.c_str(), qvhost::addressText(from).c_str());
                if (!o.plain && !s.tokenSent) {
                    socket.sendTo(from, outOfBand(server.config(session)));
                    s.tokenSent = true;
                    server.tokenTaken();
                    printf("qvlogserver: token sent to %s\n", qvhost::addressText(from).c_str());
                }
            } else if (server.readReport(d, &r)) {
                printf("qvlogserver: report #%lu%s from \"%s\": %s\n", r.seq, r.scrambled ? " (scrambled)" : "",
                       r.user.c_str(), r.text.c_str());
            } else {
                printf("qvlogserver: unreadable datagram of %zu bytes from %s\n", d.size(),
                       qvhost::addressText(from).c_str());
            }
            if (!s.polledMs || now - s.polledMs >= o.pollEvery * 1000LL) {
                s.polledMs = now;
                socket.sendTo(from, outOfBand(qvhost::LogServer::poll()));
            }
        }
        if (input && n > 0 && (p[1].revents & (POLLIN | POLLHUP))) {
            std::vector<std::string> lines;
            input = qvhost::readInputLines(pending, lines);
            if (!input) break;
        }
    }
    printf("qvlogserver: stopped\n");
    return 0;
}
