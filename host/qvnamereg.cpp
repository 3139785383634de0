// qvnamereg: a stand-in name-registration service on UDP. It answers every
// request to confirm a player's claim with the number and status text it
// is given, and the request's own claim token unless given another. It
// stops at the end of its standard input.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "name_registration_service.h"
#include "program_options.h"
#include "udp.h"

namespace {

void usage(FILE* to) {
    fprintf(to,
            "usage: qvnamereg [--address A] [--port N] [--number N] [--status TEXT] [--token T]\n"
            "  --address  where it listens (default 127.0.0.2; qvhost --resolve names.quorvane.net=A\n"
            "             sends the module's requests there)\n"
            "  --port     its UDP port (default 24360, where the module sends; 0: any free port)\n"
            "  --number   the registration number it answers (default 1; negative: the claim is invalid)\n"
            "  --status   the status text it answers (default \"Registered\")\n"
            "  --token    the claim token it answers (default: the request's own)\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.2", status = "Registered", token;
    bool tokenGiven = false;
    int port = 24360;
    long number = 1;
    std::string err;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return qvhost::optionError("qvnamereg", a.compare(0, 2, "--") == 0 ? a + " needs a value" : "unknown option " + a);
        std::string v = argv[++i];
        bool ok = true;
        if (a == "--address") address = v;
        else if (a == "--port") ok = qvhost::optionNumber(a, v, 0, 65535, port, err);
        else if (a == "--number") ok = qvhost::optionNumber(a, v, -2147483647L, 2147483647L, number, err);
        else if (a == "--status") status = v;
        else if (a == "--token") token = v, tokenGiven = true;
        else return qvhost::optionError("qvnamereg", "unknown option " + a);
        if (!ok) return qvhost::optionError("qvnamereg", err);
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return qvhost::serveUntilInputEnds("qvnamereg", address, port, "listening on ",
                                       [&](qvhost::UdpSocket& socket, const std::string& d, const sockaddr_in& from) {
        qvhost::NameRegRequest r;
        if (!qvhost::readNameRegRequest(d, &r)) {
            printf("qvnamereg: %s sent something else (%zu bytes)\n", qvhost::addressText(from).c_str(), d.size());
            return;
        }
        printf("qvnamereg: %s asks for slot %d record %d: \"%s\" claims \"%s\" with \"%s\"\n",
               qvhost::addressText(from).c_str(), r.slot, r.record, r.name.c_str(), r.claim.c_str(),
               r.token.c_str());
        // Sent to the game's port as outside servers send: after four 0xFF bytes.
        socket.sendTo(from, std::string(4, '\xFF') +
                                qvhost::nameRegReply(r, number, status, tokenGiven ? token : r.token));
    });
}
