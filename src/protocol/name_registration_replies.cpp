// The name-registration service's answer to a claim: the record it names is
// confirmed with the service's number and status, or freed.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/clock.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/packet_kinds.h"

namespace {

constexpr int kTextAt = 4;  // after "QV_R"

// Shown in every player's lists and on the console, where a CR LF would
// forge lines of its own.
void storeStatus(char* dst, int size, const char* text) {
    trf(dst, size, "%s", text[0] ? text : ".");
    for (char* p = dst; *p; ++p)
        if ((unsigned char)*p < 0x20 || *p == 0x7F) *p = '.';
}

// A number past 32 bits must not turn into a negative one and free a record.
int32_t number32(const char* text) {
    long long v = strtoll(text, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

}  // namespace

int nameRegReply(stQvSv* game, int, int len, char* pkt) {
    if (!pkt || len < kTextAt) return 1;
    stSvTokens t;
    tokenizeArgs(&t, pkt + kTextAt, 1);
    char pair[256];
    tokenCopy(&t, 0, pair, sizeof pair);
    stSvTokens p;
    tokenizeArgs(&p, pair, 1);
    long slot = strtol(tokenAt(&p, 0), nullptr, 10);
    long index = strtol(tokenAt(&p, 1), nullptr, 10);
    if (slot >= 0 && slot < QV_SLOTS && index >= 0 && index < 3) {
        stSvSlot& s = sv.slots[slot];
        stSvNameReg& r = s.nameReg[index];
        if (r.token[0] && strcmp(tokenAt(&t, 3), r.token) == 0) {
            r.number = number32(tokenAt(&t, 1));
            if (r.number < 0) {
                r.status[0] = 0;
                r.number = 0;
                sv_print(game, 1, "%s %s (slot %d) Supplied INVALID QV Name Registration Information",
                         guidTail(s.guid), s.name, (int)slot + 1);
            } else {
                storeStatus(r.status, sizeof r.status, tokenAt(&t, 2));
                sv_print(game, 1, "%s %s (slot %d) *REGISTERED \"%s\"(%d) %s", guidTail(s.guid), s.name,
                         (int)slot + 1, r.name, (int)r.number, r.status);
            }
            // Judged again at the protected-name rule's next pass.
            s.protNameMs = (int32_t)((uint32_t)localClockMs() - 70000u);
        }
    }
    restoreTokens(&p);
    restoreTokens(&t);
    return 1;
}
