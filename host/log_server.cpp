#include "log_server.h"

#include <stdlib.h>
#include <string.h>

namespace qvhost {

LogServer::LogServer(const std::string& token) : token_(token) {
    memset(key_, 0, sizeof key_);
    for (int k = 0; k < 16 && (size_t)(2 * k + 1) < token.size(); ++k)
        key_[k] = (unsigned char)strtoul(token.substr(2 * k, 2).c_str(), nullptr, 16);
}

std::string LogServer::config(uint32_t echo) const { return "QV_LC" + std::to_string(echo) + " " + token_; }

bool LogServer::readAnswer(const std::string& bytes, uint32_t* session) {
    if (bytes.size() < 2 || bytes.size() > 11 || bytes[0] != 'R') return false;
    for (size_t i = 1; i < bytes.size(); ++i)
        if (bytes[i] < '0' || bytes[i] > '9') return false;
    unsigned long long v = strtoull(bytes.c_str() + 1, nullptr, 10);
    if (v > 0xFFFFFFFFull) return false;
    *session = (uint32_t)v;
    return true;
}

namespace {
const std::string kHead = "LKRRep \"";
}

bool LogServer::readReport(const std::string& bytes, Report* r) const {
    std::string text = bytes;
    // Reports on their way while the token was handed out are still plain.
    r->scrambled = text.compare(0, kHead.size(), kHead) != 0;
    if (r->scrambled && !scrambled_) return false;
    if (r->scrambled)
        for (size_t p = 1; p < text.size(); ++p) text[p] = (char)(text[p] ^ key_[(p - 1) % 16]);
    const std::string& head = kHead;
    if (text.compare(0, head.size(), head) != 0) return false;
    size_t userEnd = text.find('"', head.size());
    if (userEnd == std::string::npos || userEnd + 1 >= text.size() || text[userEnd + 1] != ' ') return false;
    size_t digestEnd = text.find(' ', userEnd + 2);
    if (digestEnd == std::string::npos || digestEnd + 1 >= text.size() || text[digestEnd + 1] != '|') return false;
    size_t seqEnd = text.find("| ", digestEnd + 2);
    if (seqEnd == std::string::npos) return false;
    r->user = text.substr(head.size(), userEnd - head.size());
    r->digest = text.substr(userEnd + 2, digestEnd - userEnd - 2);
    r->seq = strtoul(text.c_str() + digestEnd + 2, nullptr, 10);
    r->text = text.substr(seqEnd + 2);
    return true;
}

}  // namespace qvhost
