// A player's side of the stand-in game: joins qvhost over UDP with a name
// and a GUID, carries datagrams to the module and reports what comes back.
// qvplayer runs one; qvhost runs its own simulated players with it.
#ifndef QV_HOST_PLAYER_CLIENT_H
#define QV_HOST_PLAYER_CLIENT_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "udp.h"

namespace qvhost {

// What the client agent answers to an 'N' text ("" for none): a challenge
// "N<code> <challenge>" gets "<code> ok"; a chain request "N9999 <challenge>
// ..." gets "9999 <its last word>".
std::string agentAnswerText(const std::string& request);
// "QV_A" and the answer with its NUL, scrambled with the agent key.
std::string agentDatagram(const std::string& answer, const std::string& challenge, const uint32_t initWords[4]);

class PlayerClient {
public:
    struct Event {
        enum Kind { Welcome, Full, Text, Dropped, Bye, SessionStarted } kind;
        int slot = 0;      // Welcome: counted from 1
        std::string text;  // Text: what the module sent; Dropped: the reason
        std::string bytes = std::string();  // Text: the decoded text, every byte of it ("" when not intact)
    };

    // Empty on success. localPort 0 takes any free port; the local address
    // is the one the player's datagrams come from.
    std::string open(const std::string& host, int port, int localPort = 0,
                     const std::string& localAddress = "0.0.0.0");
    std::string localAddress() const { return socket_.localAddress(); }

    // Sends the join and, until welcomed, repeats it from tick().
    void join(const std::string& name, const std::string& guid);
    // Repeats an unanswered join and keeps the link alive; call often.
    void tick();
    std::vector<Event> poll();
    void send(const std::string& data);
    void leave();

    // How sendMessage frames a client message: as it is, plain with the
    // session id, or scrambled with the packet key.
    enum class Framing { Raw, Plain, Scrambled };
    void setFraming(Framing f) { framing_ = f; }
    Framing framing() const { return framing_; }
    void setSessionId(const unsigned char id[4]);
    // The key the player's side holds; it decodes scrambled texts as well.
    void setKey(const std::string& key) { key_ = key; }
    void sendMessage(const std::string& message);
    // The session start 'J' with the session id and the GUID token, always
    // in the plain framing, as a client starts its session.
    void startSession();

    // As a real client: a moment after the welcome, and again whenever the
    // module sends its init text (it does so only to a client it has no
    // session with, after a reload of the module say), start the session
    // and report ready ("Dl"). Off: both wait for the caller.
    void setAutoSession(bool on) { autoSession_ = on; }

    // The client agent: while not silent, each 'N' text that the module
    // sends is answered with an 'A' datagram under the agent key, built
    // from the challenge and the init words of the last 'C' init text.
    void setAgentSilent(bool silent) { agentSilent_ = silent; }

    // Sees each of the module's datagrams as it came, before poll() reports it.
    std::function<void(const std::string&)> onModuleDatagram;

    bool joined() const { return slot_ > 0; }
    int slot() const { return slot_; }
    const std::string& name() const { return name_; }
    int fd() const { return socket_.fd(); }

private:
    void actAsAgent(const std::string& text);
    void beginSession(std::vector<Event>& out);

    UdpSocket socket_;
    std::string name_;
    std::string guid_;
    int slot_ = 0;
    Framing framing_ = Framing::Raw;
    unsigned char sessionId_[4] = {0, 0, 0, 0};
    std::string key_;
    bool joining_ = false;
    bool agentSilent_ = false;
    uint32_t initWords_[4] = {0, 0, 0, 0};
    long long sentMs_ = 0;
    bool autoSession_ = false;
    bool sessionBegun_ = false;
    long long welcomedMs_ = 0;
};

}  // namespace qvhost

#endif
