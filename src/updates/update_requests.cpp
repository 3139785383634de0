/*
 * Decides, for an update file that is not on disk, whether to ask a download server for it now,
 * and which one. rebuildFileServerList merges the mirrors of the security records into one table
 * and counts how often each is listed; it has to run before updateFilePresent, or requests go by
 * the previous table. updateFilePresent looks on disk first and passes a missing file to request,
 * which applies the transfer, spacing and try limits. The rotation cursor, last request time and
 * pending flag live in sv and carry over from pass to pass.
 */
#include "updates/update_requests.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "base/clock.h"
#include "base/files.h"
#include "base/print.h"
#include "base/security_record.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "updates/file_requests.h"

namespace {

constexpr int32_t kRequestSpacingMs = 9999;
constexpr int32_t kNextPassSoonMs = 360000;
constexpr int32_t kTriesLimit = 3;
// The receiver takes exactly six digits of version in a file name.
constexpr int32_t kNamedVersionMax = 999999;
constexpr int kListedMax = QV_SECURITY_MAX * QV_MIRRORS_MAX;

// Unresolved mirrors all have an empty address: they are one server only
// when their host names agree as well.
bool sameServer(const stSvMirror& a, const stSvMirror& b) {
    if (a.port != b.port) return false;
    // A resolved and an unresolved entry never match, even under one host name, because an empty
    // address differs from a filled one.
    if (a.address[0] || b.address[0]) return strcmp(a.address, b.address) == 0;
    return a.host[0] && strcasecmp(a.host, b.host) == 0;
}

stSvMirror* findServer(const stSvMirror& m) {
    for (int i = 0; i < fileServerList.count; ++i) {
        stSvMirror* e = tableGet<stSvMirror>(fileServerList, i);
        if (sameServer(*e, m)) return e;
    }
    return nullptr;
}

// Before the rebuild: the try counts the decay in sv_checkKrnfc works on.
stSvMirror previous[kListedMax];

// A server that has gained or changed its address since the last rebuild counts as new and starts
// again at 0.
int32_t previousTries(const stSvMirror& m, int count) {
    for (int i = 0; i < count; ++i)
        if (sameServer(previous[i], m)) return previous[i].tries;
    return 0;
}

bool endsInHtm(const char* name) {
    size_t n = strnlen(name, sizeof(stSvTransfer::name));
    return n >= 3 && strncasecmp(name + n - 3, "htm", 3) == 0;
}

// Counts the live update-file transfers; -1 when `name` itself is arriving.
int liveUpdateTransfers(const char* name) {
    int live = 0;
    for (int i = 0; i < transferList.count; ++i) {
        const stSvTransfer* t = tableGet<stSvTransfer>(transferList, i);
        if (t->fileId && endsInHtm(t->name)) ++live;
        // A transfer of the same name overrides the count, so a file already arriving is not
        // requested twice.
        if (t->highest >= 0 && strcmp(t->name, name) == 0) return -1;
    }
    return live;
}

// The next server in rotation; only multi-listed ones while any exists.
stSvMirror* chooseServer() {
    int count = fileServerList.count;
    if (count <= 0) return nullptr;
    bool multiOnly = false;
    for (int i = 0; i < count; ++i)
        if (tableGet<stSvMirror>(fileServerList, i)->listedBy > 1) multiOnly = true;
    // The cursor moves past the server it returns, so the next call starts behind it. With 3
    // servers and the cursor at 3, it wraps to 0, returns entry 0 and leaves 1. The loop ends
    // because multiOnly is set only when some entry qualifies.
    for (;;) {
        if (sv.mirrorCursor < 0 || sv.mirrorCursor >= count) {
            if (sv.mirrorCursor == 0) return nullptr;
            sv.mirrorCursor = 0;
            continue;
        }
        stSvMirror* m = tableGet<stSvMirror>(fileServerList, sv.mirrorCursor++);
        if (!multiOnly || m->listedBy > 1) return m;
    }
}

void request(stQvSv* game, const char* name) {
    int32_t now = localClockMs();
    int live = liveUpdateTransfers(name);
    if (live < 0) return;
    if (live == 0) sv.serverFilePending = 0;
    if (sv.serverFilePending || live >= sv.qv_sv_MaxConDls) return;
    // Backdating makes this mark look six minutes old already. It happens before the spacing test,
    // so a request held back by spacing does it too. Unsigned subtraction wraps where signed
    // arithmetic could overflow.
    sv.updateCheckMs = (int32_t)((uint32_t)now - (uint32_t)kNextPassSoonMs);
    if (elapsedMs(now, sv.fileRequestMs) <= kRequestSpacingMs) return;
    // The slot is used up from here on, even if no server can be asked.
    sv.fileRequestMs = now;
    stSvMirror* to = chooseServer();
    // Tries of 0 to 3 pass, so a server gets four requests before it is passed over. The count
    // rises before sending, so a refused or addressless attempt counts as well.
    if (!to || to->tries > kTriesLimit) return;
    ++to->tries;
    switch (sendFileRequest(game, *to, name, sv.qv_sv_MaxDlRate)) {
    case REQUEST_NO_ADDRESS:
        return;
    case REQUEST_REFUSED:
        sv_print(game, 0, "Error trying to queue packet for sending to QV Master");
        return;
    case REQUEST_QUEUED:
        trf(sv.lastMirrorAddress, sizeof sv.lastMirrorAddress, "%s", to->address);
        sv.lastMirrorPort = to->port;
        sv_print(game, 1, "Download Request for %s Sent to (%s) %s", name, to->host, to->address);
        return;
    }
}

}  // namespace

void rebuildFileServerList() {
    int before = fileServerList.count < kListedMax ? fileServerList.count : kListedMax;
    for (int i = 0; i < before; ++i) previous[i] = *tableGet<stSvMirror>(fileServerList, i);
    tableClear(fileServerList);
    for (const stSvSecurity& r : sv.secRecords) {
        int mirrors = r.mirrorCount < 0 ? 0 : r.mirrorCount > QV_MIRRORS_MAX ? QV_MIRRORS_MAX : r.mirrorCount;
        for (int j = 0; j < mirrors; ++j) {
            if (stSvMirror* known = findServer(r.mirrors[j])) {
                // If one record lists X and Y and another lists X, X ends with 2 and Y with 1, and
                // chooseServer then picks only X. A repeat within one record counts too.
                ++known->listedBy;
                continue;
            }
            stSvMirror m = r.mirrors[j];
            m.listedBy = 1;
            m.tries = previousTries(m, before);
            namedTableAppend(fileServerList, &m);
        }
    }
}

// Platform comes before kind: 'w', 'c' and 1009 give htm/wc001009.htm.
bool updateFileName(char* out, int size, char platform, char kind, int32_t version) {
    int n = trf(out, size, "htm/%c%c%06d.htm", platform, kind, (int)version);
    return n >= 0 && n < size;
}

bool updateFilePresent(stQvSv* game, char kind, char platform, int32_t version) {
    if (kind == 's' && platform != 'l') return true;
    // Only the 'l' call gets here for the server kind, so a pass over three platforms counts once.
    if (kind == 's') ++sv.serverUpdatePasses;
    char name[256];
    if (updateFileName(name, sizeof name, platform, kind, version)) {
        if (FILE* f = openRegularFile(homeFilePath(name), "rb")) {
            fclose(f);
            return true;
        }
        // Above 999999 the name would grow to seven digits, so such a file is looked for on disk
        // but not requested.
        if (sv.qv_sv_lan != 1 && version <= kNamedVersionMax) request(game, name);
    }
    // Set even when nothing was sent; request clears it once no update transfer is live, and until
    // then it holds back further requests.
    if (kind == 's') sv.serverFilePending = 1;
    return false;
}
