#include "player_md5_tool.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "md5.h"

namespace qvhost {

namespace {

struct Query {
    std::string path;
    unsigned long at = 0;
    unsigned long length = 0;
};

bool parseQuery(const std::string& text, Query& q) {
    if (text.compare(0, 3, "BN\"") != 0) return false;
    size_t close = text.find('"', 3);
    if (close == std::string::npos) return false;
    q.path = text.substr(3, close - 3);
    std::istringstream in(text.substr(close + 1));
    return (bool)(in >> q.at >> q.length);
}

// Only below the player's folder: the server names the file, not where the
// stand-in may read.
bool readOwnCopy(const std::string& root, const std::string& path, std::string& bytes) {
    if (path.empty() || path[0] == '/' || ("/" + path + "/").find("/../") != std::string::npos) return false;
    std::ifstream f(root + "/" + path, std::ios::binary);
    if (!f) return false;
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

std::string hexUpper(const std::string& raw) {
    std::string out;
    char pair[3];
    for (unsigned char c : raw) {
        snprintf(pair, sizeof pair, "%02X", c);
        out += pair;
    }
    return out;
}

}  // namespace

std::string md5ToolAnswer(const std::string& query, const std::string& root) {
    Query q;
    if (!parseQuery(query, q)) return "";
    const std::string head = "N\"" + q.path + "\" ";
    const std::string range = " AT" + std::to_string(q.at) + " LEN";
    std::string bytes;
    if (!readOwnCopy(root, q.path, bytes)) return head + "NOT_FOUND" + range + std::to_string(q.length);
    const std::string size = "SZ" + std::to_string(bytes.size());
    if (q.at > bytes.size() || q.length > bytes.size() - q.at) return head + size + " AT" + std::to_string(q.at) + " READ_FAIL";
    return head + size + range + std::to_string(q.length) + " " + hexUpper(md5(bytes.substr(q.at, q.length)));
}

}  // namespace qvhost
