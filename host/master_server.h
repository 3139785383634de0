// The stand-in master security server: security information as its text
// form and as the datagrams that carry it to a game's module.
#ifndef QV_HOST_MASTER_SERVER_H
#define QV_HOST_MASTER_SERVER_H

#include <stdint.h>

#include <string>

#include "qv/qvsv.h"

namespace qvhost {

// Security information, one "<p>" line per call, in the order of the calls.
class SecurityText {
public:
    SecurityText& server(int id, const std::string& host, int port, int queries = 0);
    SecurityText& mirror(const std::string& host, unsigned port);
    // kind 'A', 'C' or 'S'; platform 'W', 'L' or 'M'; digests of 32 digits.
    SecurityText& fileCheck(char kind, char platform, int version, uint32_t size, const std::string& digestA,
                            const std::string& digestB);
    SecurityText& raw(const std::string& text);
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// "QV_" and the kind ('M' or '2'), then the text and, unless left out, its
// NUL, scrambled with the 16-byte master key as a master server sends it.
std::string masterSecurityDatagram(const unsigned char* masterKey, const std::string& text, char kind = 'M',
                                   bool withNul = true);
inline std::string masterSecurityDatagram(const stQvSv& game, const std::string& text, char kind = 'M',
                                          bool withNul = true) {
    return masterSecurityDatagram(game.masterKey, text, kind, withNul);
}

}  // namespace qvhost

#endif
