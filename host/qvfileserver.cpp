// qvfileserver: a stand-in security and file server on UDP. It serves the
// files of a folder to the module's file requests, as header and blocks
// scrambled with the request's key, and answers restart and reblock
// requests. It stops at the end of its standard input.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "file_server.h"
#include "udp.h"

namespace {

void usage() {
    fprintf(stderr,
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
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--folder" && more) server.folder = argv[++i];
        else if (a == "--address" && more) address = argv[++i];
        else if (a == "--port" && more) port = atoi(argv[++i]);
        else if (a == "--drop" && more) server.dropOnce.insert(atoi(argv[++i]));
        else if (a == "--deflate") server.deflate = true;
        else {
            usage();
            return 2;
        }
    }
    if (server.folder.empty() || port < 0 || port > 65535) {
        usage();
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return qvhost::serveUntilInputEnds("qvfileserver", address, port, "serving " + server.folder + " on ",
                                       [&](qvhost::UdpSocket& socket, const std::string& d, const sockaddr_in& from) {
        int before = server.requests;
        std::vector<std::string> answers = server.answer(d);
        if (server.requests > before)
            printf("qvfileserver: %s asked for %s: %zu datagrams\n", qvhost::addressText(from).c_str(),
                   server.asked.back().c_str(), answers.size());
        for (const std::string& a : answers) socket.sendTo(from, a);
    });
}
