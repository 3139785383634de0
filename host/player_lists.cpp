#include "player_lists.h"

#include <stdio.h>

#include <sstream>

#include "client_framing.h"

namespace qvhost {

std::string claimsMessage(const std::vector<std::string>& fields) {
    std::string m = "R";
    for (const std::string& f : fields) m += (m.size() > 1 ? " \"" : "\"") + f + "\"";
    return m;
}

std::string ListCollector::ask(const std::string& query) {
    waiting_ = true;
    complete_ = false;
    pending_.clear();
    lines_.clear();
    return "B" + query;
}

bool ListCollector::take(const std::string& text) {
    std::string t = text.substr(0, text.find('\0'));
    // Every list opens "A^5"; other texts ("AWARNING ...") may come between.
    if (!waiting_ || t.empty() || t[0] != 'A' || (lines_.empty() && pending_.empty() && t.compare(0, 3, "A^5") != 0))
        return false;
    pending_ += t.substr(1);
    size_t at;
    while ((at = pending_.find("\r\n")) != std::string::npos) {
        lines_.push_back(pending_.substr(0, at));
        pending_.erase(0, at + 2);
    }
    if (!pending_.empty()) {
        lines_.push_back(pending_);
        pending_.clear();
        waiting_ = false;
        complete_ = true;
    }
    return true;
}

bool sendListCommand(PlayerClient& player, const std::string& line, ListCollector& lists) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "list") {
        std::string query;
        in >> query;
        if (query.empty()) return false;
        player.sendMessage(lists.ask(query));
        return true;
    }
    if (word != "claim") return false;
    std::vector<std::string> fields;
    while (in >> word) fields.push_back(word);
    player.sendMessage(claimsMessage(fields));
    return true;
}

void printListText(const std::string& datagram, const std::string& key, ListCollector& lists) {
    DecodedText t = decodeModuleDatagram(datagram, key);
    if (t.framing == DecodedText::NotClientText || !lists.take(t.text) || !lists.complete()) return;
    for (const std::string& l : lists.lines()) printf("qvplayer: list: %s\n", l.c_str());
    printf("qvplayer: list ends\n");
}

}  // namespace qvhost
