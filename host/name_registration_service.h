// The stand-in name-registration service: it reads the module's requests to
// confirm a player's claim and words the service's answer, with the number,
// status text and claim token its caller chooses.
#ifndef QV_HOST_NAME_REGISTRATION_SERVICE_H
#define QV_HOST_NAME_REGISTRATION_SERVICE_H

#include <string>

namespace qvhost {

// KRNR "<slot> <record>" "<player's name>" "<claim>" "<token>", NUL-ended.
struct NameRegRequest {
    int slot = -1;
    int record = -1;
    std::string name, claim, token;
};

// False for anything that is not such a request.
bool readNameRegRequest(const std::string& datagram, NameRegRequest* out);

// The answer as the game hands outside datagrams to the module: "QV_R", the
// request's slot and record in quotes, the number, the quoted status and
// token, and a NUL. A negative number says the claim is invalid.
std::string nameRegReply(const NameRegRequest& request, long number, const std::string& status,
                         const std::string& token);

}  // namespace qvhost

#endif
