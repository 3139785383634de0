#include "player_port.h"

#include <algorithm>

#include "player_protocol.h"

namespace qvhost {

namespace {
constexpr size_t kFieldMax = 32;  // what the engine's client record holds

std::string field(const std::string& body, size_t& pos) {
    size_t end = body.find('\0', pos);
    if (end == std::string::npos) end = body.size();
    std::string f = body.substr(pos, std::min(end - pos, kFieldMax));
    pos = end < body.size() ? end + 1 : end;
    return f;
}
}  // namespace

std::string PlayerPort::open(const std::string& address, int port) { return socket_.bind(address, port); }

int PlayerPort::players() const {
    return (int)std::count_if(std::begin(links_), std::end(links_), [](const Link& l) { return l.used; });
}

int PlayerPort::slotOf(const sockaddr_in& from) const {
    for (int i = 0; i < 64; ++i)
        if (links_[i].used && sameEndpoint(links_[i].peer, from)) return i;
    return -1;
}

void PlayerPort::say(const std::string& line) const {
    if (log) log(line);
}

void PlayerPort::join(const sockaddr_in& from, const std::string& body) {
    size_t pos = 0;
    std::string name = field(body, pos);
    std::string guid = field(body, pos);
    int slot = slotOf(from);
    if (slot < 0) {
        int slots = std::min(engine_.slotCount, 64);
        for (int i = 0; i < slots && slot < 0; ++i)
            if (!links_[i].used && engine_.client(i).address.empty()) slot = i;
        if (slot < 0) {
            socket_.sendTo(from, playerDatagram('F'));
            say("qvhost: refused \"" + name + "\" from " + addressText(from) + ": no free slot");
            return;
        }
        // As a game does: the module says whether a kick or ban still keeps
        // this GUID out.
        stQvSv* record = engine_.record();
        int keptOut = record->admissionCallback && !guid.empty() ? record->admissionCallback(guid.c_str()) : 0;
        if (keptOut != 0) {
            std::string why = keptOut < 0 ? "banned" : "kicked for " + std::to_string(keptOut) + " more minutes";
            socket_.sendTo(from, playerDatagram('K', "Refused: " + why));
            say("qvhost: refused \"" + name + "\" from " + addressText(from) + ": " + why);
            return;
        }
        links_[slot].used = true;
        links_[slot].peer = from;
        links_[slot].name = name;
        engine_.connect(slot, Client{name, guid, addressText(from), ""});
        say("qvhost: \"" + name + "\" joined slot #" + std::to_string(slot + 1) + " from " + addressText(from));
    }
    // A repeated join is a lost welcome: answer it again.
    links_[slot].heardMs = monotonicMs();
    socket_.sendTo(from, playerDatagram('W', std::to_string(slot + 1)));
}

void PlayerPort::release(int slot, const std::string& why) {
    say("qvhost: slot #" + std::to_string(slot + 1) + " " + why + " (" + links_[slot].name + ")");
    links_[slot] = Link();
    engine_.disconnect(slot);
}

void PlayerPort::poll(const Deliver& deliver) {
    std::string d;
    sockaddr_in from;
    while (socket_.receive(d, &from)) {
        char kind = playerKind(d);
        int slot = slotOf(from);
        if (kind == 0) {
            // Not a player's: an outside server's datagram, for the module,
            // which as a game does we hand over without its four 0xFF bytes.
            if (d.compare(0, 4, "\xFF\xFF\xFF\xFF") == 0) d.erase(0, 4);
            deliver(-1, d);
            continue;
        }
        if (kind == 'J') {
            join(from, playerBody(d));
            continue;
        }
        if (slot < 0) continue;  // a player we do not know has nothing to say
        links_[slot].heardMs = monotonicMs();
        if (kind == 'D') {
            std::string body = playerBody(d);
            deliver(slot, body);
        } else if (kind == 'L') {
            socket_.sendTo(from, playerDatagram('B'));
            release(slot, "left");
        }
    }
    long long now = monotonicMs();
    for (int i = 0; i < 64; ++i)
        if (links_[i].used && now - links_[i].heardMs > timeoutMs) release(i, "timed out");
}

void PlayerPort::carry(const Datagram& d) {
    if (d.slot >= 0) {
        if (d.slot < 64 && links_[d.slot].used) socket_.sendTo(links_[d.slot].peer, playerDatagram('D', d.bytes));
        return;
    }
    sockaddr_in to;
    if (parseAddress(d.address, d.port, to)) socket_.sendTo(to, d.bytes);
}

void PlayerPort::dropped(int slot, const std::string& reason) {
    if (slot < 0 || slot >= 64 || !links_[slot].used) return;
    socket_.sendTo(links_[slot].peer, playerDatagram('K', reason));
    release(slot, "dropped: " + reason);
}

void PlayerPort::shutdown(const std::string& reason) {
    for (int i = 0; i < 64; ++i)
        if (links_[i].used) {
            socket_.sendTo(links_[i].peer, playerDatagram('K', reason));
            links_[i] = Link();
            engine_.disconnect(i);
        }
}

}  // namespace qvhost
