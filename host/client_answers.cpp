#include "client_answers.h"

#include "player_md5_tool.h"

namespace qvhost {

std::string ClientAnswers::answer(const std::string& text) const {
    if (text.size() < 2 || text[0] != 'B') return "";
    const std::string rest = text.substr(2);
    switch (text[1]) {
    case 'B':
    case 'A': {
        auto it = cvars.find(rest);
        if (it == cvars.end()) return "";
        return std::string(1, text[1] == 'B' ? 'L' : 'M') + rest + " = " + it->second;
    }
    case 'G': return userNames.empty() ? "" : "Q" + userNames;
    case 'H': return changedNames.empty() ? "" : "Q" + changedNames;
    case 'N':
        if (!md5Root.empty()) return md5ToolAnswer(text, md5Root);
        return md5Query.empty() ? "" : "N" + md5Query;
    default: return "";
    }
}

}  // namespace qvhost
