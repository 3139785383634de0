#include <string.h>

#include "base/print.h"
#include "base/state.h"
#include "protocol/packet_kinds.h"
#include "updates/security_info.h"
#include "updates/security_merge.h"

namespace {

constexpr int kTextMax = 1400;

// Static: a set is larger than a game's frame should ask of its stack.
stSvSecuritySet received;

}  // namespace

// Trusted only through the master key: a text scrambled with another key
// decodes to noise that the parser finds nothing in.
int masterSecurityPacket(stQvSv* game, int, int len, char* pkt) {
    if (sv.qv_sv_lan == 1) return 1;
    int n = len - 4;
    char* text = pkt + 4;
    for (int i = 0; i < n; ++i) text[i] = (char)(text[i] ^ game->masterKey[i % 16]);
    // The event's own NUL ends a text that brings none.
    int length = (int)strnlen(text, (size_t)(n < kTextMax ? n : kTextMax + 1));
    if (length > kTextMax) {
        sv_print(game, 1, "%s", QV_CORRUPT_BUFFER);
        return 1;
    }
    parseSecuritySet(text, length, received);
    mergeSecurityInfo(game, received);
    return 1;
}
