// Arbitrary client messages, as the client channel hands them on once a
// datagram's framing and key have passed, straight to the message letters:
// the first byte picks the slot, the second its state (and, with its top
// bit, the end of the frame), the rest is the message.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/clock.h"
#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/client_messages.h"
#include "protocol/message_letters.h"
#include "qv/qvsv.h"
#include "fuzz_home.h"

namespace {
stQvSv game;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzModule(game);
    char folder[600];
    trf(folder, sizeof folder, "%ssvss", game.homePath);
    mkdir(folder, 0700);
    sv.clientVersion = 1072;
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.power = slot;
        trf(s.address, sizeof s.address, "10.0.%d.1:27960", slot);
        trf(s.name, sizeof s.name, "P%d", slot);
        trf(s.guid, sizeof s.guid, "%032d", slot);
    }
    stSvRconEntry r = {};
    r.minPower = 1;
    trf(r.command, sizeof r.command, "%s", "m");
    namedTableAppend(rconList, &r);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int slot = data[0] % QV_SLOTS;
    stSvSlot& s = sv.slots[slot];
    s.state = data[1] % 6;
    // An open request, so that announces reach the transfer table: the
    // serial of "qv0000NN.png", NN the slot plus 1.
    if (!s.ssSerials[0]) {
        s.ssSerials[0] = slot + 1;
        s.ssRequestMs[0] = localClockMs();
        s.ssImage[0][0] = 0;
    }
    size_t len = size - 2;
    // The channel's copy: the bytes and one NUL after them.
    char* message = static_cast<char*>(malloc(len + 1));
    if (!message) return 0;
    memcpy(message, data + 2, len);
    message[len] = 0;
    if (sv_processMessagePacket(&game, slot, (int)len, message) != 1) abort();
    if (sv.slots[slot].state < 0 || sv.slots[slot].state > 5) abort();
    free(message);
    if (data[1] & 0x80) {
        writeDueScreenshotPages();
        for (const auto& e : ssTransfers)
            if (e.pageDue) abort();
        if (sv.ssPagesDue != 0) abort();
    }
    return 0;
}
