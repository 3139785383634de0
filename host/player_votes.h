// What a player types that his client module turns into a kick vote or a
// fresh GUID token: "vote N" is the message 'U' against number N, "guid"
// the query 'M' with the player's GUID token, "guid TEXT" with TEXT.
#ifndef QV_HOST_PLAYER_VOTES_H
#define QV_HOST_PLAYER_VOTES_H

#include <string>

namespace qvhost {

// The client message for the typed line, or "" when it is neither.
std::string voteOrGuidMessage(const std::string& line, const std::string& guidToken);

}  // namespace qvhost

#endif
