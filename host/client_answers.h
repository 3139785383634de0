// How the stand-in client module answers the module's cvar and MD5-tool
// queries: from the values it was given, or not at all for what it was
// not given.
#ifndef QV_HOST_CLIENT_ANSWERS_H
#define QV_HOST_CLIENT_ANSWERS_H

#include <map>
#include <string>

namespace qvhost {

struct ClientAnswers {
    std::map<std::string, std::string> cvars;  // name -> value
    std::string userNames;                     // the 'Q' reply to a user pulse
    std::string changedNames;                  // ... and to a changed pulse
    std::string md5Query;                      // the 'N' query (in a 'B' message) to a 'B''N'; "" stays silent
    std::string md5Root;                       // set: 'B''N' digests the player's own files under it

    // The client message that answers the module's text, or "" for none.
    std::string answer(const std::string& text) const;
};

}  // namespace qvhost

#endif
