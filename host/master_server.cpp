#include "master_server.h"

#include <stdio.h>

namespace qvhost {

SecurityText& SecurityText::server(int id, const std::string& host, int port, int queries) {
    text_ += "<p> S " + std::to_string(id) + " " + host + " " + std::to_string(port) + " " +
             std::to_string(queries) + "\r\n";
    return *this;
}

SecurityText& SecurityText::mirror(const std::string& host, unsigned port) {
    text_ += "<p> M " + host + " " + std::to_string(port) + "\r\n";
    return *this;
}

SecurityText& SecurityText::fileCheck(char kind, char platform, int version, uint32_t size,
                                      const std::string& digestA, const std::string& digestB) {
    char hexSize[16];
    snprintf(hexSize, sizeof hexSize, "%X", (unsigned)size);
    text_ += std::string("<p> F ") + kind + " " + platform + " " + std::to_string(version) + " " + hexSize + " " +
             digestA + " " + digestB + "\r\n";
    return *this;
}

SecurityText& SecurityText::raw(const std::string& text) {
    text_ += text;
    return *this;
}

std::string masterSecurityDatagram(const unsigned char* masterKey, const std::string& text, char kind,
                                   bool withNul) {
    std::string payload = text;
    if (withNul) payload += '\0';
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = (char)(payload[i] ^ masterKey[i % 16]);
    return std::string("QV_") + kind + payload;
}

}  // namespace qvhost
