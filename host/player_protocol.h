// The stand-in game's own way for players to join and leave, and to carry
// the module's datagrams: every datagram between a player and qvhost begins
// with "QVPL" and a kind letter.
//
//   player -> qvhost   J name NUL guid NUL    join (repeated until answered)
//                      A                      still here
//                      D bytes                a datagram for the module
//                      L                      leaving
//   qvhost -> player   W slot                 welcome, slot counted from 1
//                      F                      no free slot
//                      D bytes                a datagram from the module
//                      K reason               dropped by the server
//                      B                      goodbye, after L
//
// Datagrams that do not begin with "QVPL" come from outside servers and go
// to the module unchanged, as the game's own would.
#ifndef QV_HOST_PLAYER_PROTOCOL_H
#define QV_HOST_PLAYER_PROTOCOL_H

#include <string>

namespace qvhost {

constexpr char kPlayerMagic[] = "QVPL";
constexpr size_t kPlayerHeader = 5;  // magic and kind letter
constexpr int kMaxDatagram = 2048;

inline std::string playerDatagram(char kind, const std::string& body = std::string()) {
    std::string d(kPlayerMagic, 4);
    d += kind;
    d += body;
    return d;
}

// The kind letter, or 0 for a datagram that is not ours.
inline char playerKind(const std::string& d) {
    if (d.size() < kPlayerHeader || d.compare(0, 4, kPlayerMagic) != 0) return 0;
    return d[4];
}

inline std::string playerBody(const std::string& d) {
    return d.size() > kPlayerHeader ? d.substr(kPlayerHeader) : std::string();
}

// What a player's client makes of a datagram from the module: the text of a
// plain client text, the text of a scrambled one that the key opens after
// "[scrambled] ", or a short description of anything else.
std::string describeModuleDatagram(const std::string& d, const std::string& key = std::string());

}  // namespace qvhost

#endif
