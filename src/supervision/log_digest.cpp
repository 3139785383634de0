// Digest notices for the logs a rotation closed, so that anyone can later
// check that a published log is the one this server wrote.
#include "supervision/log_digest.h"

#include <string.h>

#include "admin/client_text.h"
#include "base/clock.h"
#include "base/digest.h"
#include "base/print.h"
#include "base/state.h"
#include "base/text.h"
#include "data/session_log.h"

namespace {

// The game takes a few seconds to start its new log after a rotation.
constexpr int32_t kSettleMs = 4999;

const char kQvLogNotice[] = "%cServer's local QV Log File %s has MD5 of %s (%d bytes)";
const char kGameLogNotice[] = "%cServer's local Game Log File %s has MD5 of %s (%d bytes)";

// Whether the file opens for reading, and its size in bytes (0 when not).
// A name longer than the buffered file keeps would open some other file.
bool readableFile(const char* path, long* size) {
    *size = 0;
    if (strlen(path) >= sizeof(bfc::path)) return false;
    bfc file("rb", "%s", path);
    long n = file.size();
    if (!file.fp) return false;
    *size = n > 0 ? n : 0;
    return true;
}

// A file that cannot be read is announced as empty data of 0 bytes.
void notice(stQvSv* game, const char* format, const char* path) {
    long size = 0;
    readableFile(path, &size);
    char digest[33];
    md5File(path, digest);
    if (!digest[0]) md5Hex("", 0, digest);
    char text[256];
    trf(text, sizeof text, format, 'A', path, digest, (int)size);
    sv_print(game, 1, "%s", text + 1);
    queueClientText(game, -1, text);
}

// The game's new log exists, or cannot be told: the engine does not answer.
bool gameLogStarted(stQvSv* game) {
    char path[512];
    long size;
    return !gameLogPath(game, path, sizeof path) || readableFile(path, &size);
}

}  // namespace

void logDigestNotices(stQvSv* game, int32_t now) {
    if (!sv.qvLogMd5Name[0] || elapsedMs(now, sv.newLogMs) <= kSettleMs) return;
    if (sv.gameLogMd5Name[0] && !gameLogStarted(game)) {
        sv.newLogMs = now;
        return;
    }
    notice(game, kQvLogNotice, sv.qvLogMd5Name);
    char varLog[sizeof sv.qvLogMd5Name];
    trf(varLog, sizeof varLog, "%s", sv.qvLogMd5Name);
    size_t n = strlen(varLog);
    long size;
    if (n >= 3) {
        memcpy(varLog + n - 3, "var", 3);
        if (readableFile(varLog, &size)) notice(game, kQvLogNotice, varLog);
    }
    char home[256];
    if (sv.gameLogMd5Name[0] && engineCvar(game, "fs_homepath", home, sizeof home))
        notice(game, kGameLogNotice, sv.gameLogMd5Name);
    sv.gameLogMd5Name[0] = 0;
    sv.qvLogMd5Name[0] = 0;
}
