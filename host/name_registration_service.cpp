#include "name_registration_service.h"

#include <stdio.h>
#include <stdlib.h>

namespace qvhost {

namespace {

// The quoted field at `at`, which moves past it and the blank after it.
bool quoted(const std::string& text, size_t& at, std::string* out) {
    if (at >= text.size() || text[at] != '"') return false;
    size_t end = text.find('"', at + 1);
    if (end == std::string::npos) return false;
    *out = text.substr(at + 1, end - at - 1);
    at = end + 1;
    if (at < text.size() && text[at] == ' ') ++at;
    return true;
}

}  // namespace

bool readNameRegRequest(const std::string& datagram, NameRegRequest* out) {
    if (datagram.empty() || datagram.back() != '\0') return false;
    std::string text = datagram.substr(0, datagram.size() - 1);
    const std::string head = "KRNR ";
    if (text.compare(0, head.size(), head) != 0 || text.find('\0') != std::string::npos) return false;
    size_t at = head.size();
    std::string pair;
    NameRegRequest r;
    if (!quoted(text, at, &pair) || !quoted(text, at, &r.name) || !quoted(text, at, &r.claim) ||
        !quoted(text, at, &r.token) || at != text.size())
        return false;
    char tail = 0;
    if (sscanf(pair.c_str(), "%d %d%c", &r.slot, &r.record, &tail) != 2) return false;
    *out = r;
    return true;
}

std::string nameRegReply(const NameRegRequest& request, long number, const std::string& status,
                         const std::string& token) {
    std::string text = "QV_R\"" + std::to_string(request.slot) + " " + std::to_string(request.record) + "\" " +
                       std::to_string(number) + " \"" + status + "\" \"" + token + "\"";
    text += '\0';
    return text;
}

}  // namespace qvhost
