#include "protocol/packet_keys.h"

#include <ctype.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "base/files.h"
#include "base/home_dir.h"
#include "base/state.h"
#include "base/system_calls.h"
#include "base/text.h"

namespace {

// The plug-in's entry: game record, operation, length, data, integer.
typedef intptr_t (*qvClsEntryFn)(stQvSv*, int, int, const char*, int);

// Old files stay the owner's alone: a file that a failed remove leaves
// behind must not become a library that anyone could replace.
constexpr mode_t kReplacedMode = 0700;

// home + name; false (and nothing touched) when the path would be cut.
bool modulePath(stQvSv* game, const char* name, char* out, int size) {
    initHomeDir(game);
    int n = trf(out, size, "%s%s", game->homePath, name);
    return n >= 0 && n < size;
}

bool readable(const char* path) {
    FILE* f = openRegularFile(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

void installNewVersion(const char* newPath, const char* currentPath, const char* oldPath) {
    // Each step is tried whatever the one before did; the load decides.
    chmod(oldPath, kReplacedMode);
    remove(oldPath);
    rename(currentPath, oldPath);
    chmod(currentPath, kReplacedMode);
    remove(currentPath);
    rename(newPath, currentPath);
}

}  // namespace

void* rotateModuleFile(stQvSv* game, const char* newName, const char* currentName, const char* oldName) {
    char newPath[512], currentPath[512], oldPath[512];
    if (!modulePath(game, newName, newPath, sizeof newPath)) return nullptr;
    if (!modulePath(game, currentName, currentPath, sizeof currentPath)) return nullptr;
    if (!modulePath(game, oldName, oldPath, sizeof oldPath)) return nullptr;
    if (readable(newPath)) installNewVersion(newPath, currentPath, oldPath);
    return loadLibrary(currentPath, RTLD_LAZY);
}

int pluginKeyRequest(char* out, int size, const char* guid, const uint32_t words[4]) {
    char upper[sizeof(stSvSlot::guid)];
    size_t n = strnlen(guid, sizeof upper - 1);
    for (size_t i = 0; i < n; ++i) upper[i] = (char)toupper((unsigned char)guid[i]);
    upper[n] = 0;
    int len = trf(out, size, "*%s %lu %lu %lu %lu", upper, (unsigned long)words[0], (unsigned long)words[1],
                  (unsigned long)words[2], (unsigned long)words[3]);
    return len < 0 ? 0 : len >= size ? size - 1 : len;
}

void fetchPacketKey(stQvSv* game, int slot) {
    if ((unsigned)slot >= QV_SLOTS) return;
    if (!game->clientSupportHandle)
        game->clientSupportHandle = rotateModuleFile(game, "qvclsnew.so", "qvcls.so", "qvclsold.so");
    if (!game->clientSupportHandle) return;
    // Looked up afresh each time: the module checks may have reloaded it.
    auto entry = reinterpret_cast<qvClsEntryFn>(librarySymbol(game->clientSupportHandle, "cb"));
    if (!entry) return;
    stSvSlot& s = sv.slots[slot];
    char request[QV_KEY_REQUEST_SIZE];
    int len = pluginKeyRequest(request, sizeof request, s.guid, s.initWords);
    const char* key = reinterpret_cast<const char*>(entry(nullptr, QV_KEY_REQUEST_OP, len + 1, request, 0));
    // A longer answer is cut to the field rather than refused.
    if (key && key[0]) trf(s.packetKey, sizeof s.packetKey, "%s", key);
}
