// Agent datagrams with any payload, for any challenge, chain position and
// INTG list, judged by an in-process stand-in of the agent plug-in's entry.
// Input: slot byte, chain position byte, INTG count byte, challenge length
// byte, the challenge, then the datagram.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/state.h"
#include "base/table_elements.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/agent_exchange.h"
#include "qv/qvsv.h"
#include "fuzz_home.h"

namespace {

stQvSv game;
char kFinished[] = "finished";
char kViolation[] = "-2147483649 mismatch";

// Any answer leads somewhere: a pass, the end of the exchange or a violation.
intptr_t agentStandIn(stQvSv*, int op, const char* data, const char* second) {
    if (op >= 181 && op <= 183) return op;
    size_t n = (data ? strlen(data) : 0) + (second ? strlen(second) : 0);
    return n % 3 == 0 ? 0 : n % 3 == 1 ? reinterpret_cast<intptr_t>(kFinished) : reinterpret_cast<intptr_t>(kViolation);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzModule(game);
    sv.agentVersion = 1300;
    static int handle;
    game.agentHandle = &handle;
    game.agentEntry = reinterpret_cast<void*>(&agentStandIn);
    for (int slot = 0; slot < QV_SLOTS; ++slot) {
        resetSlot(sv.slots[slot]);
        sv.slots[slot].state = SLOT_OK;
        sv.slots[slot].initWords[slot % 4] = 0x9e3779b9u * (uint32_t)slot;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    int slot = data[0] < 4 ? -1 - data[0] : data[0] % (QV_SLOTS + 2);
    stSvSlot& s = sv.slots[slot >= 0 && slot < QV_SLOTS ? slot : 0];
    s.checkIndex = (int8_t)data[1];
    s.authSeq = data[1] & 1 ? 10000 : data[1] & 2 ? 1 : 0;
    tableClear(integrityList);
    for (int i = 0; i < data[2] % 12; ++i) {
        stSvIntegrity e{};
        e.kind = 'a' + i;
        trf(e.textA, sizeof e.textA, "t%d", i);
        trf(e.checkText, sizeof e.checkText, "x");
        tableAddOrUpdate(integrityList, &e);
    }
    size_t challenge = data[3] % 33;
    if (4 + challenge > size) challenge = size - 4;
    memcpy(s.authChallenge, data + 4, challenge);
    s.authChallenge[challenge] = 0;
    size_t len = size - 4 - challenge;
    // The event queue's copy with its NUL behind.
    char* pkt = static_cast<char*>(malloc(len + 1));
    if (!pkt) return 0;
    memcpy(pkt, data + 4 + challenge, len);
    pkt[len] = 0;
    if (handleAgentPacket(&game, slot, (int)len, pkt) != 1) abort();
    free(pkt);
    if (s.authTries < 0) abort();
    return 0;
}
