// The stand-in remote log server: it polls a module with 'R', learns the
// session number from the "R<n>" answer, hands out its token with 'C' and
// reads the module's reports, scrambled with that token once it is taken.
#ifndef QV_HOST_LOG_SERVER_H
#define QV_HOST_LOG_SERVER_H

#include <stdint.h>

#include <string>

namespace qvhost {

class LogServer {
public:
    // token: what 'C' hands out, 32 hexadecimal digits.
    explicit LogServer(const std::string& token);

    static std::string poll() { return "QV_LR"; }
    // 'C' with the session number to echo, as the module expects it.
    std::string config(uint32_t echo) const;
    // From now on reports are read as scrambled with the token.
    void tokenTaken() { scrambled_ = true; }

    // "R" and the decimal session number, nothing after (no NUL): true and
    // the number, else false.
    static bool readAnswer(const std::string& bytes, uint32_t* session);

    // A report "LKRRep "<user>" <password digest> |<seq>| <text>", plain or,
    // once the token is taken, scrambled with it (the first byte stays).
    struct Report {
        std::string user, digest, text;
        unsigned long seq = 0;
        bool scrambled = false;
    };
    bool readReport(const std::string& bytes, Report* r) const;

private:
    std::string token_;
    unsigned char key_[16];
    bool scrambled_ = false;
};

}  // namespace qvhost

#endif
