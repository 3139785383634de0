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
    case 'N': {
        // A query, so carried in a 'B' message.
        const std::string query = !md5Root.empty() ? md5ToolAnswer(text, md5Root)
                                  : md5Query.empty() ? ""
                                                     : "N" + md5Query;
        return query.empty() ? "" : "B" + query;
    }
    default: return "";
    }
}

}  // namespace qvhost
