// qvfileserver: a stand-in security and file server on UDP. It serves the
// files of a folder to the module's file requests, as header and blocks
// scrambled with the request's key, and answers restart and reblock
// requests. It stops at the end of its standard input.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "file_server.h"
#include "program_options.h"
#include "udp.h"

namespace {

// A game server's socket holds only so many datagrams between two frames:
// a whole module sent in one burst would lose its tail.
constexpr int kBurst = 8;
constexpr useconds_t kBurstGapUs = 5000;

void usage(FILE* to) {
    fprintf(to,
            "usage: qvfileserver --folder DIR [--address A] [--port N] [--deflate] [--drop N]...\n"
            "  --folder   the files it serves, by the names the module asks for\n"
            "  --address  where it listens (default 127.0.0.2; the module counts 127.0.0.1 as unresolved)\n"
            "  --port     its UDP port (default 24305; 0: any free port)\n"
            "  --deflate  sends every file deflated\n"
            "  --drop N   leaves block N out the first time it would go\n");
}

}  // namespace

int main(int argc, char** argv) {
    qvhost::FileServer server;
    std::string address = "127.0.0.2";
    int port = 24305;
    std::string err;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        int block = 0;
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--deflate") {
            server.deflate = true;
        } else if (!more) {
            return qvhost::optionError("qvfileserver", a + (a.compare(0, 2, "--") == 0 ? " needs a value" : ": unknown option"));
        } else if (a == "--folder") {
            server.folder = argv[++i];
        } else if (a == "--address") {
            address = argv[++i];
        } else if (a == "--port") {
            if (!qvhost::optionNumber(a, argv[++i], 0, 65535, port, err)) return qvhost::optionError("qvfileserver", err);
        } else if (a == "--drop") {
            if (!qvhost::optionNumber(a, argv[++i], 0, 1 << 20, block, err)) return qvhost::optionError("qvfileserver", err);
            server.dropOnce.insert(block);
        } else {
            return qvhost::optionError("qvfileserver", "unknown option " + a);
        }
    }
    if (server.folder.empty()) return qvhost::optionError("qvfileserver", "--folder names the folder it serves");
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return qvhost::serveUntilInputEnds("qvfileserver", address, port, "serving " + server.folder + " on ",
                                       [&](qvhost::UdpSocket& socket, const std::string& d, const sockaddr_in& from) {
        int before = server.requests;
        std::vector<std::string> answers = server.answer(d);
        if (server.requests > before)
            printf("qvfileserver: %s asked for %s: %zu datagrams\n", qvhost::addressText(from).c_str(),
                   server.asked.back().c_str(), answers.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            if (i && i % kBurst == 0) usleep(kBurstGapUs);
            socket.sendTo(from, answers[i]);
        }
    });
}
