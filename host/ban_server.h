// The stand-in ban server: it reads the module's hello for the session
// number to echo, hands out a token, unscrambles the module's queries and
// reports with that token's key, and words the 'C', 'B' and 'K' replies.
#ifndef QV_HOST_BAN_SERVER_H
#define QV_HOST_BAN_SERVER_H

#include <stdint.h>

#include <string>
#include <vector>

namespace qvhost {

class BanServer {
public:
    // token: what the 'C' reply hands out, 32 hexadecimal digits or more.
    explicit BanServer(const std::string& token);

    // Takes a hello ('G' or 'P') and learns its session number; false for
    // anything else.
    bool takeHello(const std::string& bytes);
    uint32_t session() const { return session_; }

    // A query ('K') or report ('V') as the module scrambled it, read back
    // with the key of the token handed out: its text, NUL removed; "" when
    // the datagram did not end in a scrambled NUL.
    std::string unscramble(const std::string& bytes) const;
    // The fields of a query "KBanServ<session> 357afe12 <guid> <address> "<name>"".
    struct Query {
        std::string session, magic, guid, address, name;
    };
    bool readQuery(const std::string& bytes, Query* q) const;

    // Replies, echoing `echo` (the learnt session number unless given).
    std::string config() const { return config(session_); }
    std::string config(uint32_t echo) const;
    std::string banned(const std::string& guid) const { return banned(session_, guid); }
    std::string banned(uint32_t echo, const std::string& guid) const;
    std::string kickBanned(int code, const std::string& guid) const;

private:
    std::string token_;
    unsigned char key_[16];
    uint32_t session_ = 0;
};

}  // namespace qvhost

#endif
