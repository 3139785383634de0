// Player queries and check replies: the client message 'B' after its letter.
#ifndef QV_PROTOCOL_CLIENT_QUERIES_H
#define QV_PROTOCOL_CLIENT_QUERIES_H

#include <stdint.h>

#include "qv/qvsv.h"

// slot 0..63 (else 0, nothing done); query begins with the query letter
// and is read up to its NUL, whatever length says. 1 in every other case.
int sv_processClientQuery(stQvSv* game, int slot, int length, char* query);

// A list answered to one player: texts of at most 1024 characters, each
// beginning with 'A', no line split between two. begin() takes the header,
// line() each further line, end() the end line, after which the last text
// goes out.
class stSvListReply {
public:
    static const int kTextMax = 1024;
    static const int kLineMax = 255;

    stSvListReply(stQvSv* game, int slot) : game_(game), slot_(slot) { text_[0] = 0; }
    stSvListReply(const stSvListReply&) = delete;
    stSvListReply& operator=(const stSvListReply&) = delete;

    void begin(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void line(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void end(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Texts queued so far.
    int sent() const { return sent_; }

private:
    void append(const char* line);
    void send();

    stQvSv* game_;
    int slot_;
    int sent_ = 0;
    int used_ = 0;
    char text_[kTextMax + 1];
};

// A number in a query: decimal digits with each '-' skipped, up to the
// first other character; it wraps at 32 bits like the client's own.
uint32_t queryDigits(const char* text);

#endif
