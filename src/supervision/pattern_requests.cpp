#include "supervision/pattern_requests.h"

#include <ctype.h>
#include <string.h>

#include "base/clock.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "updates/file_requests.h"

namespace {

constexpr int32_t kPollEveryMs = 60000;
constexpr int32_t kReportRequestEveryMs = 60000;

}  // namespace

bool safePatternName(const char* text) {
    for (const char* p = text; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (!isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return !strstr(text, "..");
}

void setReportContext(const char* text, const char* address, const char* guid) {
    trf(sv.reportContext, sizeof sv.reportContext, "%s", text);
    trf(sv.reportAddress, sizeof sv.reportAddress, "%s", address);
    trf(sv.reportGuid, sizeof sv.reportGuid, "%s", guid);
    sv.patternRequestPending = 1;
}

void pendingPatternRequest(stQvSv* game) {
    if (!sv.patternRequestPending) return;
    sv.patternRequestPending = 0;
    if (sv.qv_sv_lan == 1) return;
    // The text comes from a player: it must not steer what we ask servers for.
    if (!safePatternName(sv.reportContext)) return;
    // A place past the records in use holds nothing to ask, whatever stayed in it.
    if (sv.masterIndex < 0 || sv.masterIndex >= sv.secCount) return;
    // Players send reports as often as they like; a server hears of them
    // once a minute at most, and the latest one waits its turn.
    const int32_t now = localClockMs();
    const int i = sv.masterIndex;
    if (sv.reportRequestSent[i] && elapsedMs(now, sv.reportRequestMs[i]) < kReportRequestEveryMs) {
        sv.patternRequestPending = 1;
        return;
    }
    if (sendNamedPatternRequest(game, sv.secRecords[i], sv.reportContext) != REQUEST_QUEUED) return;
    sv.reportRequestSent[i] = 1;
    sv.reportRequestMs[i] = now;
}

void patternPolls(stQvSv* game, int32_t now) {
    bool due = sv.patternPollMs == 0 || (elapsedMs(now, sv.patternPollMs) > kPollEveryMs && patternList.count == 0);
    if (!due) return;
    if (sv.qv_sv_lan != 1)
        for (int i = 0; i < sv.secCount && i < QV_SECURITY_MAX; ++i)
            if (sv.secRecords[i].id > 1) sendFirstPatternRequest(game, sv.secRecords[i]);
    sv.patternPollMs = now;
}
