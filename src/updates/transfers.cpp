#include "updates/transfers.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "base/clock.h"
#include "base/digest.h"
#include "base/files.h"
#include "base/inflate_buffer.h"
#include "base/print.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "updates/integrity_table.h"
#include "updates/pattern_table.h"
#include "updates/security_merge.h"
#include "updates/update_manager.h"

namespace {

constexpr int32_t kTriesAgeEveryMs = 300000;
constexpr int32_t kStallMs = 120000;
constexpr int32_t kRequestSoonerMs = 5001;
constexpr int32_t kUpdateCheckBackMs = 3600000;

void ageMirrorTries(int32_t now) {
    if (sv.mirrorTriesMs && elapsedMs(now, sv.mirrorTriesMs) <= kTriesAgeEveryMs) return;
    sv.mirrorTriesMs = now;
    for (int i = 0; i < fileServerList.count; ++i) {
        stSvMirror* m = tableGet<stSvMirror>(fileServerList, i);
        if (m->tries > 0) --m->tries;
    }
}

void updateManagerSoon(int32_t now) {
    sv.fileRequestMs = (int32_t)((uint32_t)now - (uint32_t)kRequestSoonerMs);
    sv.updateCheckMs = (int32_t)((uint32_t)now - (uint32_t)kUpdateCheckBackMs);
}

// Too large for the game's stack.
stSvSecuritySet received;

// NULL, or the failure's text; the merge reports its own outcome.
const char* useSecurityInfo(stQvSv* game, char* text, uint32_t length) {
    if (sv.qv_sv_lan == 1) return nullptr;
    memset(&received, 0, sizeof received);
    if (!parseSecuritySet(text, (int32_t)length, received)) return "Cannot Load New Master Security Data";
    mergeSecurityInfo(game, received);
    return nullptr;
}

const char* useFile(stQvSv* game, stSvTransfer& t, unsigned char* data, int32_t now) {
    char* text = reinterpret_cast<char*>(data);
    if (strstr(t.name, "qvsec.sv")) return useSecurityInfo(game, text, t.fullSize);
    if (strstr(t.name, "qvsec.cl")) return nullptr;
    if (strstr(t.name, "qvpat.")) {
        rebuildPatternTable(game, text, now);
        return nullptr;
    }
    if (strstr(t.name, ".ntg")) {
        rebuildIntegrityTable(text);
        return nullptr;
    }
    if (!isUpdateFileName(t.name)) return nullptr;
    const char* failure = nullptr;
    if (!storeDownloadedFile(t.name, data, t.fullSize, &failure)) return failure;
    sv_print(game, 1, "Received Download File: %s", t.name);
    // The update manager must no longer count it as a download under way.
    t.fileId = 0;
    updateManagerSoon(now);
    sv_updateModules(game);
    return nullptr;
}

// The received bytes, or a second buffer with them inflated (which the
// caller then frees); NULL with the failure's text.
unsigned char* unpack(const stSvTransfer& t, unsigned char** inflated, const char** failure) {
    if (t.fullSize == t.size) return t.data;
    *inflated = static_cast<unsigned char*>(calloc((size_t)t.fullSize + 1, 1));
    if (!*inflated) {
        *failure = "Memory Allocation Error trying to Uncompress";
        return nullptr;
    }
    uint32_t produced = 0;
    if (!inflateBuffer(*inflated, t.fullSize, t.data, t.size, &produced) || produced != t.fullSize) {
        *failure = "Failure Uncompressing File";
        return nullptr;
    }
    return *inflated;
}

void complete(stQvSv* game, stSvTransfer& t, int32_t now) {
    const char* failure = nullptr;
    unsigned char* inflated = nullptr;
    unsigned char digest[16];
    md5Raw(t.data, t.size, digest);
    if (memcmp(digest, t.digest, sizeof digest) != 0) {
        failure = "File Corrupted During Transmission";
        updateManagerSoon(now);
    } else if (unsigned char* data = unpack(t, &inflated, &failure)) {
        failure = useFile(game, t, data, now);
    }
    if (failure) sv_print(game, 1, "%s : %s", failure, homeFilePath(t.name));
    free(inflated);
    transferClear(t);
}

// A transfer that was announced, or had blocks, and then heard nothing for
// two minutes will not finish; it would hold its place for good.
bool stalled(const stSvTransfer& t, int32_t now) { return t.lastMs && elapsedMs(now, t.lastMs) > kStallMs; }

}  // namespace

bool isUpdateFileName(const char* name) {
    if (strlen(name) != 16 || strncmp(name, "htm/", 4) != 0 || strcmp(name + 12, ".htm") != 0) return false;
    if (!strchr("wlm", name[4]) || !strchr("sac", name[5])) return false;
    for (int i = 6; i < 12; ++i)
        if (!isdigit((unsigned char)name[i])) return false;
    return true;
}

bool storeDownloadedFile(const char* name, const unsigned char* data, uint32_t size, const char** failure) {
    // Written whole under a temporary name and renamed: a part-written file
    // would count as present and never be asked for again.
    AtomicFile file(homeFilePath(name), 0644);
    if (!file.stream()) {
        *failure = "File Open/Creation Error";
        return false;
    }
    if (fwrite(data, 1, size, file.stream()) != size || !file.commit()) {
        *failure = "File Write Error";
        return false;
    }
    return true;
}

void sv_checkKrnfc(stQvSv* game, int32_t now) {
    ageMirrorTries(now);
    for (int i = 0; i < transferList.count; ++i) {
        stSvTransfer* t = tableGet<stSvTransfer>(transferList, i);
        if (!t->fileId) continue;
        bool whole = t->data && t->highest >= 0 && (int64_t)t->highest + 1 >= (int64_t)t->blocks;
        if (whole) complete(game, *t, now);
        else if (stalled(*t, now)) transferClear(*t);
    }
}
