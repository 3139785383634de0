// Queries 'K' and 'R': a violation the player's client module detected,
// and the report context that names a pattern file and goes with every
// later report to the collector.
#include <string.h>

#include "base/clock.h"
#include "base/state.h"
#include "base/text.h"
#include "protocol/client_queries.h"
#include "protocol/collector.h"
#include "protocol/query_letters.h"
#include "supervision/pattern_requests.h"
#include "supervision/violations.h"

namespace {

constexpr int32_t kFirstClass = 5;
constexpr int32_t kLastClass = 20;
constexpr int32_t kClientDetected = 33;

}  // namespace

void clientQueryK(stQvSv* game, int slot, char* query) {
    int32_t cls = (int32_t)queryDigits(query + 1);
    stSvSlot& s = sv.slots[slot];
    const int32_t now = localClockMs();
    s.clientViolMs = now;
    if (cls < kFirstClass || cls > kLastClass) return;
    sendCollectorDatagram(game, "* [%s] [%s] [%s] {%s} {%s} {%s}", s.guid, s.address, s.name, sv.reportContext,
                          sv.reportAddress, sv.reportGuid);
    const int32_t code = cls * 10000 + kClientDetected;
    sv_handleViolation(game, slot, code, nullptr);
    // Raised again by the pulse turn, whatever came of the first.
    s.deferredCode = code;
    s.deferredText[0] = 0;
    s.deferredMs = now;
}

void clientQueryR(stQvSv*, int slot, char* query) {
    const char* text = query + 1;
    while (*text == ' ') ++text;
    const stSvSlot& s = sv.slots[slot];
    setReportContext(text, s.address, s.guid);
}
