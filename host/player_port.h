// qvhost's side of the players: the UDP port they join on, the link from
// each slot of the engine's client table to its player's address, and the
// carrying of datagrams both ways.
#ifndef QV_HOST_PLAYER_PORT_H
#define QV_HOST_PLAYER_PORT_H

#include <functional>
#include <string>

#include "engine.h"
#include "udp.h"

namespace qvhost {

class PlayerPort {
public:
    explicit PlayerPort(Engine& engine) : engine_(engine) {}
    ~PlayerPort() { shutdown("Server stopped"); }
    PlayerPort(const PlayerPort&) = delete;
    PlayerPort& operator=(const PlayerPort&) = delete;

    // Empty on success, else why not. Port 0 takes any free port.
    std::string open(const std::string& address, int port);
    int port() const { return socket_.localPort(); }

    // A datagram for the module: the player's slot, or -1 from outside.
    using Deliver = std::function<void(int slot, std::string& data)>;
    // Handles every waiting datagram and drops players gone silent.
    void poll(const Deliver& deliver);

    // Carries a datagram the module sent: to the slot's player, or to an
    // outside address.
    void carry(const Datagram& d);
    // The engine has dropped the slot's client; its player is told why.
    void dropped(int slot, const std::string& reason);
    // Tells every player the server is going away and frees their slots.
    void shutdown(const std::string& reason);

    int players() const;
    // Silence after which a player counts as gone.
    int timeoutMs = 20000;
    // qvhost's own lines about players.
    std::function<void(const std::string&)> log;

private:
    struct Link {
        bool used = false;
        sockaddr_in peer{};
        long long heardMs = 0;
        std::string name;
    };

    int slotOf(const sockaddr_in& from) const;
    void join(const sockaddr_in& from, const std::string& body);
    void release(int slot, const std::string& why);
    void say(const std::string& line) const;

    Engine& engine_;
    UdpSocket socket_;
    Link links_[64];
};

}  // namespace qvhost

#endif
