#include "player_client.h"

#include <stdlib.h>

#include <sstream>

#include "base/peer_constants.h"
#include "client_framing.h"
#include "player_protocol.h"

namespace qvhost {

namespace {
constexpr long long kJoinRepeatMs = 500;
constexpr long long kKeepAliveMs = 2000;
// Time for the module's client-table poll to see the player first.
constexpr long long kSessionAfterMs = 1000;
}  // namespace

std::string PlayerClient::open(const std::string& host, int port, int localPort, const std::string& localAddress) {
    std::string err = socket_.bind(localAddress, localPort);
    if (err.empty()) err = socket_.connect(host, port);
    return err;
}

void PlayerClient::join(const std::string& name, const std::string& guid) {
    name_ = name;
    guid_ = guid;
    joining_ = true;
    slot_ = 0;
    std::string body = name;
    body += '\0';
    body += guid;
    body += '\0';
    socket_.send(playerDatagram('J', body));
    sentMs_ = monotonicMs();
}

void PlayerClient::tick() {
    long long now = monotonicMs();
    if (joining_ && now - sentMs_ >= kJoinRepeatMs) {
        join(name_, guid_);
    } else if (joined() && now - sentMs_ >= kKeepAliveMs) {
        socket_.send(playerDatagram('A'));
        sentMs_ = now;
    }
}

std::vector<PlayerClient::Event> PlayerClient::poll() {
    std::vector<Event> out;
    std::string d;
    while (socket_.receive(d)) {
        switch (playerKind(d)) {
        case 'W':
            joining_ = false;
            slot_ = atoi(playerBody(d).c_str());
            welcomedMs_ = monotonicMs();
            sessionBegun_ = false;
            out.push_back({Event::Welcome, slot_, ""});
            break;
        case 'F':
            joining_ = false;
            out.push_back({Event::Full, 0, ""});
            break;
        case 'D': {
            if (onModuleDatagram) onModuleDatagram(playerBody(d));
            DecodedText t = decodeModuleDatagram(playerBody(d), key_);
            out.push_back({Event::Text, slot_, describeModuleDatagram(playerBody(d), key_), t.intact ? t.text : ""});
            actAsAgent(playerBody(d));
            if (autoSession_ && t.intact && t.text.compare(0, 3, "Cl ") == 0) beginSession(out);
            break;
        }
        case 'K':
            joining_ = false;
            slot_ = 0;
            out.push_back({Event::Dropped, 0, playerBody(d)});
            break;
        case 'B':
            slot_ = 0;
            out.push_back({Event::Bye, 0, ""});
            break;
        default:
            break;
        }
    }
    if (autoSession_ && joined() && !sessionBegun_ && monotonicMs() - welcomedMs_ >= kSessionAfterMs)
        beginSession(out);
    return out;
}

void PlayerClient::beginSession(std::vector<Event>& out) {
    sessionBegun_ = true;
    startSession();
    sendMessage("Dl");
    out.push_back({Event::SessionStarted, slot_, ""});
}

std::string agentAnswerText(const std::string& request) {
    if (request.size() < 2 || request[0] != 'N') return "";
    std::istringstream in(request.substr(1));
    std::string code, challenge, word, last;
    if (!(in >> code >> challenge)) return "";
    while (in >> word) last = word;
    if (code == "9999") return "9999 " + last;
    return code + " ok";
}

std::string agentDatagram(const std::string& answer, const std::string& challenge, const uint32_t initWords[4]) {
    unsigned char key[4];
    agentKeyBytes(agentChallengeNumber(challenge.c_str()), initWords, key);
    std::string d = "QV_A" + answer + '\0';
    for (size_t i = 4; i < d.size(); ++i) d[i] = (char)(d[i] ^ key[(i - 4) % 4]);
    return d;
}

void PlayerClient::actAsAgent(const std::string& datagram) {
    DecodedText t = decodeModuleDatagram(datagram, key_);
    if (t.framing == DecodedText::NotClientText || !t.intact) return;
    std::string text = t.text.substr(0, t.text.find('\0'));
    if (text.compare(0, 3, "Cl ") == 0) {
        std::istringstream in(text.substr(3));
        std::string version, a, b;
        in >> version >> a >> b;
        for (uint32_t& w : initWords_) in >> w;
        return;
    }
    if (agentSilent_) return;
    std::string answer = agentAnswerText(text);
    if (answer.empty()) return;
    std::istringstream in(text.substr(1));
    std::string code, challenge;
    in >> code >> challenge;
    send(agentDatagram(answer, challenge, initWords_));
    // A challenge answered: the exchange is finished at once.
    if (code != "9999") send(agentDatagram(std::to_string(atol(code.c_str()) + 1) + " fin", challenge, initWords_));
}

void PlayerClient::send(const std::string& data) {
    socket_.send(playerDatagram('D', data));
    sentMs_ = monotonicMs();
}

void PlayerClient::setSessionId(const unsigned char id[4]) {
    for (int i = 0; i < 4; ++i) sessionId_[i] = id[i];
}

void PlayerClient::sendMessage(const std::string& message) {
    switch (framing_) {
    case Framing::Raw:
        send(message);
        break;
    case Framing::Plain:
        send(framePlainPacket(sessionId_, message));
        break;
    case Framing::Scrambled:
        send(frameScrambledPacket(key_, message));
        break;
    }
}

void PlayerClient::startSession() {
    std::string message = "J";
    message.append(reinterpret_cast<const char*>(sessionId_), 4);
    send(framePlainPacket(sessionId_, message + guid_));
}

void PlayerClient::leave() {
    joining_ = false;
    socket_.send(playerDatagram('L'));
}

static std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += (c >= 32 && c < 127) ? (char)c : '.';
    return out;
}

std::string describeModuleDatagram(const std::string& d, const std::string& key) {
    DecodedText t = decodeModuleDatagram(d, key);
    size_t nul = t.text.find('\0');
    std::string text = printable(nul == std::string::npos ? t.text : t.text.substr(0, nul));
    switch (t.framing) {
    case DecodedText::Plain:
        return text;
    case DecodedText::Scrambled:
        if (t.intact && !key.empty()) return "[scrambled] " + text;
        return "(scrambled text, " + std::to_string(d.size() - 10) + " bytes" + (key.empty() ? ", no key)" : ", wrong key)");
    default:
        return "(datagram, " + std::to_string(d.size()) + " bytes)";
    }
}

}  // namespace qvhost
