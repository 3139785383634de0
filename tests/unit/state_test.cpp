/*
 * Checks what the module's globals hold before anything has started it, and what resetSlot writes
 * into a slot for a new connection. The first test reads the shared objects as they stand, so it
 * depends on no earlier test in the process having left them changed. The resetSlot tests work on
 * slots of their own.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "base/clock.h"
#include "base/state.h"
#include "base/tables.h"
#include "interpose.h"

namespace {

TEST(StaticConstruction, SlotsFreeAndDefaultsInPlace) {
    for (int i = 0; i < QV_SLOTS; ++i) {
        EXPECT_STREQ(sv.slots[i].guid, "") << i;
        EXPECT_EQ(sv.slots[i].state, 0) << i;
        EXPECT_EQ(sv.slots[i].dlBuffer, nullptr);
    }
    EXPECT_EQ(sv.enabled, 0);
    EXPECT_EQ(sv.game, nullptr);
    EXPECT_EQ(sv.eventCount, 0);
    EXPECT_EQ(sv.ownVersion, 1072);
    EXPECT_EQ(sv.sessionLogLevel, 3);
    EXPECT_EQ(sv.frameParity, -1);
    EXPECT_EQ(sv.ktAlias, -1);
    EXPECT_EQ(sv.ktNameLocks, -1);
    EXPECT_EQ(sv.ktPersStat, -1);
    EXPECT_EQ(sv.ktNewStat, -1);
    EXPECT_EQ(sv.qv_sv_KickLen, 2);
    EXPECT_EQ(sv.qv_sv_LogPort, 24389);
    EXPECT_STREQ(sv.qv_sv_httpColBack2, "808080");
    EXPECT_EQ(httpListenSock, -1);
    EXPECT_EQ(initialised, 0);
    EXPECT_EQ(shuttingDown, 0);
    EXPECT_EQ(maplist, defmaplist);
    EXPECT_EQ(strncmp(defmaplist, "vrdm0 vrdm1 ", 12), 0);
    EXPECT_EQ(ssTransfers[0].lastChunk, -1);
    EXPECT_EQ(ssTransfers[99].lastChunk, -1);
    EXPECT_STREQ(outboundQueue.tag, "UDPP");
    EXPECT_EQ(outboundQueue.elemSize, (int)sizeof(stSvOutPacket));
    EXPECT_STREQ(TrHostname.tag, "FLHN");
    EXPECT_EQ(TrHostname.growMin, 4);
    EXPECT_EQ(banList.count, 0);
}

TEST(ResetSlot, PreparesANewConnection) {
    // With the clock held still, connectMs can be compared with a later reading.
    testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 250000);
    int draws = 0;
    testctl::setRandom([&] { return (++draws * 7919) & 0x7fff; });
    stSvSlot slot;
    // The filler shows up in any checked field that resetSlot misses. It also makes dlBuffer a
    // wild pointer, so a real allocation has to replace it before the call.
    memset(&slot, 0x5A, sizeof slot);
    slot.dlBuffer = static_cast<unsigned char*>(malloc(64));  // released, or ASan reports a leak
    resetSlot(slot);
    EXPECT_EQ(slot.dlBuffer, nullptr);
    EXPECT_STREQ(slot.guid, "?");
    EXPECT_STREQ(slot.guidStatus, "-");
    EXPECT_STREQ(slot.name, "");
    EXPECT_EQ(slot.state, 0);
    EXPECT_EQ(slot.badNameIndex, -1);
    EXPECT_EQ(slot.voteTarget, -1);
    EXPECT_EQ(slot.sPatternDelayMs, 1);
    EXPECT_EQ(slot.connectMs, localClockMs());
    EXPECT_EQ(slot.statMs, slot.connectMs);
    // The stamps lie one millisecond more than ten minutes before the connection.
    for (int t : slot.ssRequestMs) EXPECT_EQ(elapsedMs(slot.connectMs, t), 600001);
    EXPECT_GE(slot.autoSsSec, 720);
    EXPECT_LE(slot.autoSsSec, 839);
    // The auto-screenshot word comes from rand(): two draws.
    EXPECT_EQ(draws, 2);
    // The first draw is the high half: 7919 * 65536 + 15838 = 518995422, whose remainder by 120 is
    // 102, giving 822 seconds.
    uint32_t r = ((uint32_t)((1 * 7919) & 0x7fff) << 16) | (uint32_t)((2 * 7919) & 0x7fff);
    EXPECT_EQ(slot.autoSsSec, 720 + (int)(r % 120));
    testctl::resetAll();
}

TEST(ResetSlot, InitWordsDifferBetweenConnections) {
    // Both slots start as zeros, so a difference can only come from resetSlot.
    stSvSlot a, b;
    memset(&a, 0, sizeof a);
    memset(&b, 0, sizeof b);
    resetSlot(a);
    resetSlot(b);
    EXPECT_NE(memcmp(a.initWords, b.initWords, sizeof a.initWords), 0);
}

}  // namespace
