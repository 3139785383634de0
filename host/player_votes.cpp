#include "player_votes.h"

namespace qvhost {

std::string voteOrGuidMessage(const std::string& line, const std::string& guidToken) {
    // What follows the word goes as typed: the module reads the number.
    if (line.compare(0, 5, "vote ") == 0) return "U" + line.substr(5);
    if (line == "guid") return "BM" + guidToken;
    if (line.compare(0, 5, "guid ") == 0) return "BM" + line.substr(5);
    return "";
}

}  // namespace qvhost
