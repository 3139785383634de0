// The player's side of the client channel, as the players' client module
// speaks it: plain client packets that carry a session id, scrambled ones
// that carry an integrity word and the text XORed with the packet key, and
// the decoding of the same two framings when the module sends them.
#ifndef QV_HOST_CLIENT_FRAMING_H
#define QV_HOST_CLIENT_FRAMING_H

#include <stdint.h>

#include <string>

namespace qvhost {

// The module keeps at most this much of a key.
constexpr size_t kPacketKeyMax = 32;

uint32_t clientIntegrityWord(const std::string& text);
// "QV_P", the four session id bytes as given, the message.
std::string framePlainPacket(const unsigned char sessionId[4], const std::string& message);
// "QV_E", integrity word and length big-endian, the message XORed with key.
std::string frameScrambledPacket(const std::string& key, const std::string& message);

struct DecodedText {
    enum Framing { NotClientText, Plain, Scrambled } framing = NotClientText;
    bool intact = false;     // length and integrity word match (plain: always)
    unsigned char sessionId[4] = {0, 0, 0, 0};  // Plain only
    std::string text;        // as framed, its NUL included when sent
};
// key: the player's packet key, empty while it has none.
DecodedText decodeModuleDatagram(const std::string& datagram, const std::string& key);

// 8 hexadecimal digits as four bytes, first byte first; false when not.
bool parseSessionId(const std::string& hex, unsigned char out[4]);

}  // namespace qvhost

#endif
