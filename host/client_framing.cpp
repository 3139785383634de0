#include "client_framing.h"

#include <stdlib.h>
#include <string.h>

#include "base/peer_constants.h"

namespace qvhost {

namespace {

void xorWithKey(std::string& bytes, size_t from, const std::string& key) {
    size_t k = key.size() < kPacketKeyMax ? key.size() : kPacketKeyMax;
    if (!k) return;
    for (size_t i = from; i < bytes.size(); ++i) bytes[i] = (char)(bytes[i] ^ key[(i - from) % k]);
}

void putBigEndian32(std::string& out, uint32_t w) {
    for (int s = 24; s >= 0; s -= 8) out += (char)(unsigned char)(w >> s);
}

uint32_t bigEndian32(const std::string& d, size_t at) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(d.data() + at);
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

}  // namespace

uint32_t clientIntegrityWord(const std::string& text) {
    uint32_t running = kTextIntegritySeed;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = (uint32_t)(int32_t)(signed char)text[i];
        running += (c + kTextIntegrityAddend) * kTextIntegrityMultiplier + (uint32_t)i;
    }
    return running;
}

std::string framePlainPacket(const unsigned char sessionId[4], const std::string& message) {
    std::string d = "QV_P";
    d.append(reinterpret_cast<const char*>(sessionId), 4);
    return d + message;
}

std::string frameScrambledPacket(const std::string& key, const std::string& message) {
    std::string d = "QV_E";
    putBigEndian32(d, clientIntegrityWord(message));
    d += (char)(unsigned char)(message.size() >> 8 & 0xFF);
    d += (char)(unsigned char)(message.size() & 0xFF);
    d += message;
    xorWithKey(d, 10, key);
    return d;
}

DecodedText decodeModuleDatagram(const std::string& d, const std::string& key) {
    DecodedText out;
    if (d.size() >= 8 && d.compare(0, 4, "QV_P") == 0) {
        out.framing = DecodedText::Plain;
        out.intact = true;
        memcpy(out.sessionId, d.data() + 4, 4);
        out.text = d.substr(8);
    } else if (d.size() >= 10 && d.compare(0, 4, "QV_E") == 0) {
        out.framing = DecodedText::Scrambled;
        size_t n = (size_t)(unsigned char)d[8] << 8 | (unsigned char)d[9];
        std::string plain = d;
        xorWithKey(plain, 10, key);
        out.text = plain.substr(10);
        out.intact = n + 10 == d.size() && clientIntegrityWord(out.text) == bigEndian32(d, 4);
    }
    return out;
}

bool parseSessionId(const std::string& hex, unsigned char out[4]) {
    if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    for (int i = 0; i < 4; ++i) out[i] = (unsigned char)strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16);
    return true;
}

}  // namespace qvhost
