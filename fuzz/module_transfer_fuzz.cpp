// Module downloads and screenshot receipt from the client's side: the
// download requests E and F, the restart O, the screenshot announce G and
// its chunks H, with granted screenshot requests and the chores' block
// sending in between. Input: records of an op byte, a two-byte length (high
// byte first) and that many bytes; the op's low two bits pick one of four slots, the rest what
// to do. Every input starts from empty slots and an empty transfer table.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "admin/screenshots.h"
#include "base/clock.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "qv/qvsv.h"
#include "supervision/client_init.h"
#include "fuzz_home.h"

namespace {

stQvSv game;
constexpr int kSlots = 4;
constexpr uint64_t kMostHeld = 64ull * 1024 * 1024;

void writeUpdate(const char* name, size_t size) {
    FILE* f = fopen(homeFilePath(name), "wb");
    if (!f) return;
    for (size_t i = 0; i < size; ++i) fputc((int)(i * 7 % 256), f);
    fclose(f);
}

void resetAll() {
    for (int slot = 0; slot < kSlots; ++slot) {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.state = SLOT_INIT;
        trf(s.address, sizeof s.address, "10.0.0.%d:27960", slot == 3 ? 52 : slot + 4);
        trf(s.name, sizeof s.name, "P%d", slot);
    }
    for (auto& e : ssTransfers) {
        free(e.image);
        memset(&e, 0, sizeof e);
    }
    tableFree(ipGuardList);
    sv.strayAnswerMs = 0;
}

// What must hold after every step, whatever the player sent.
void check() {
    const char* dir = screenshotDir();
    const size_t dirLen = strlen(dir);
    uint64_t held = 0;
    for (const auto& e : ssTransfers) {
        if (e.image) held += e.size;
        if (e.image && (e.size == 0 || e.size > 33554432u)) abort();
        if (!e.path[0]) continue;
        if (strncmp(e.path, dir, dirLen) != 0 || strchr(e.path + dirLen, '/') || e.path[dirLen] == '.') abort();
    }
    if (held > kMostHeld) abort();
    for (int slot = 0; slot < kSlots; ++slot) {
        const stSvSlot& s = sv.slots[slot];
        if (s.dlBuffer && (s.dlSize < 1 || s.dlSize > 1000000)) abort();
        if (s.dlRestarts < 0 || s.dlRestarts > 20) abort();
    }
}

void message(int slot, char letter, const uint8_t* body, size_t n) {
    char* m = static_cast<char*>(malloc(n + 2));
    if (!m) return;
    m[0] = letter;
    memcpy(m + 1, body, n);
    m[n + 1] = 0;  // the channel's NUL after the datagram
    sv_processMessagePacket(&game, slot, (int)(n + 1), m);
    free(m);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzModule(game);
    mkdir(homeFilePath("htm"), 0700);
    mkdir(homeFilePath("svss"), 0700);
    writeUpdate("htm/la000001.htm", 5000);
    writeUpdate("htm/wa000002.htm", 1);
    writeUpdate("htm/lc000003.htm", 1024);
    writeUpdate("htm/mc000004.htm", 0);
    writeUpdate("htm/la000005.htm", 1000001);
    sv.clientVersion = 1072;
    sv.qv_sv_maxConUpdates = 2;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetAll();
    int32_t chores = localClockMs();
    size_t at = 0;
    while (at + 3 <= size) {
        const int op = data[at];
        const size_t want = (size_t)data[at + 1] << 8 | data[at + 2];
        const size_t n = want < size - at - 3 ? want : size - at - 3;
        const uint8_t* body = data + at + 3;
        at += 3 + n;
        const int slot = op & 3;
        stSvSlot& s = sv.slots[slot];
        switch ((op >> 2) % 8) {
        case 0: message(slot, 'E', body, n); break;
        case 1: message(slot, 'F', body, n); break;
        case 2: message(slot, 'O', body, n); break;
        case 3: message(slot, 'G', body, n); break;
        case 4: message(slot, 'H', body, n); break;
        case 5: {
            // A request granted just now, its serial from the first byte.
            const int place = n ? body[0] % 3 : 0;
            s.ssSerials[place] = n ? body[0] : 7;
            s.ssRequestMs[place] = localClockMs();
            break;
        }
        case 6:
            // The chores a while later: blocks, restarts and the end of a download.
            chores += (int32_t)(n ? body[0] : 1) * 100;
            if (s.state == SLOT_UPDT) updateStep(&game, slot, chores);
            break;
        default: s.confirmed = !s.confirmed; break;
        }
        check();
    }
    return 0;
}
