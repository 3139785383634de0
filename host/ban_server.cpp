#include "ban_server.h"

#include <stdlib.h>
#include <string.h>

namespace qvhost {

BanServer::BanServer(const std::string& token) : token_(token) {
    memset(key_, 0, sizeof key_);
    for (int k = 0; k < 16 && (size_t)(2 * k + 1) < token.size(); ++k)
        key_[k] = (unsigned char)strtoul(token.substr(2 * k, 2).c_str(), nullptr, 16);
}

bool BanServer::takeHello(const std::string& bytes) {
    if (bytes.empty() || (bytes[0] != 'G' && bytes[0] != 'P')) return false;
    session_ = (uint32_t)strtoul(bytes.c_str() + 1, nullptr, 10);
    return true;
}

std::string BanServer::unscramble(const std::string& bytes) const {
    std::string text = bytes;
    for (size_t p = 1; p < text.size(); ++p) text[p] = (char)(text[p] ^ key_[(p - 1) % 16]);
    if (text.empty() || text.back() != '\0') return std::string();
    text.pop_back();
    return text;
}

bool BanServer::readQuery(const std::string& bytes, Query* q) const {
    std::string text = unscramble(bytes);
    const std::string head = "KBanServ";
    if (text.compare(0, head.size(), head) != 0) return false;
    std::vector<std::string> f;
    size_t at = head.size();
    for (int i = 0; i < 4; ++i) {
        size_t blank = text.find(' ', at);
        if (blank == std::string::npos) return false;
        f.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    // The name runs between the first quote and the last, as the server reads it.
    if (text.size() < at + 2 || text[at] != '"' || text.back() != '"') return false;
    std::string name = text.substr(at + 1, text.size() - at - 2);
    if (name.find('"') != std::string::npos) return false;
    *q = Query{f[0], f[1], f[2], f[3], name};
    return true;
}

std::string BanServer::config(uint32_t echo) const { return "QV_BC" + std::to_string(echo) + " " + token_; }

std::string BanServer::banned(uint32_t echo, const std::string& guid) const {
    return "QV_BB" + std::to_string(echo) + " BANNED " + guid;
}

std::string BanServer::kickBanned(int code, const std::string& guid) const {
    return "QV_BK" + std::to_string(session_) + " KBANNED " + std::to_string(code) + " " + guid;
}

}  // namespace qvhost
