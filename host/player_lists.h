// What a player's client module asks the module for and claims: the lists
// of the 'B' queries, whose answer comes as one or more 'A' texts gathered
// here into lines, and the name claims of the message 'R'.
#ifndef QV_HOST_PLAYER_LISTS_H
#define QV_HOST_PLAYER_LISTS_H

#include <string>
#include <vector>

#include "player_client.h"

namespace qvhost {

// The message 'R': the fields in triples of claimed name or tag, claim
// token and flag ("1" a whole name), each in double quotes.
std::string claimsMessage(const std::vector<std::string>& fields);

// One list query at a time: its texts begin with 'A' and split only between
// lines; the last line, the list's end, has no CR LF after it.
class ListCollector {
public:
    // The message that asks for it: 'B' and the query ("D", "J", "T3" ...).
    std::string ask(const std::string& query);
    // Takes a text that the module sent, as decoded, with or without its
    // NUL; true when it was the list's.
    bool take(const std::string& text);
    bool complete() const { return complete_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    bool waiting_ = false;
    bool complete_ = false;
    std::string pending_;
    std::vector<std::string> lines_;
};

// qvplayer's typed lines "claim FIELD..." and "list QUERY": sent as the
// client would send them; false for any other line.
bool sendListCommand(PlayerClient& player, const std::string& line, ListCollector& lists);
// Takes a datagram of the module's for the list; once it is complete,
// prints its lines after "qvplayer: list: " and then "qvplayer: list ends".
void printListText(const std::string& datagram, const std::string& key, ListCollector& lists);

}  // namespace qvhost

#endif
