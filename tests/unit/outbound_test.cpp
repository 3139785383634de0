/*
 * Exercises the queue of outgoing datagrams. queueOutboundPacket() checks a datagram and puts it
 * in a fixed ring; flushOutbound() takes up to two entries per call, oldest first, and hands them
 * to the fake engine, which keeps them in sent. A datagram goes either to a slot or to an address
 * with a port, and both kinds share one order. The ring has to be built before anything is queued.
 * The ring and its two positions are globals, so each test starts and ends by resetting them.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/digest.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/tables.h"
#include "engine.h"
#include "frame/startup.h"

namespace {

// Freeing the table returns to the state before start-up, with no ring at all. The growth steps
// are set to 4, which differs from what start-up chooses, so the start-up test can see them
// change.
void resetOutbound() {
    tableFree(outboundQueue);
    outboundQueue.growMin = 4;
    outReadIndex = outWriteIndex = 0;
    TrHostname.growMin = 4;
    for (auto& s : sv.slots) memset(&s, 0, sizeof s);
}

// The ring keeps its full count even when idle, so the count says nothing about its load. An entry
// is taken while its payload length is above 0.
int takenEntries() {
    int n = 0;
    for (int i = 0; i < outboundQueue.count; ++i)
        if (tableGet<stSvOutPacket>(outboundQueue, i)->payloadLength > 0) ++n;
    return n;
}

class OutboundTest : public ::testing::Test {
protected:
    void SetUp() override { resetOutbound(); }
    void TearDown() override { resetOutbound(); }

    void useSlot(int slot, const char* address) {
        sv.slots[slot].state = SLOT_INIT;
        snprintf(sv.slots[slot].address, sizeof sv.slots[slot].address, "%s", address);
    }
    // A null address makes the next argument a slot; with an address, as in toAddress(), the same
    // argument is a port. The length is passed separately so that zero bytes inside the data
    // survive.
    void toSlot(int slot, const std::string& bytes) {
        queueOutboundPacket(engine.record(), nullptr, slot, bytes.data(), (int)bytes.size());
    }
    void toAddress(const std::string& address, int port, const std::string& bytes) {
        queueOutboundPacket(engine.record(), address.c_str(), port, bytes.data(), (int)bytes.size());
    }
    std::vector<std::string> sentBytes() const {
        std::vector<std::string> out;
        for (auto& d : engine.sent) out.push_back(d.bytes);
        return out;
    }
    qvhost::Engine engine;
};

TEST_F(OutboundTest, BeforeTheRingExistsDatagramsVanishSilently) {
    useSlot(0, "10.0.0.1");
    toSlot(0, "early");
    toAddress("10.0.0.9", 27960, "early");
    flushOutbound(engine.record());
    EXPECT_TRUE(engine.console.empty());
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_EQ(outboundQueue.count, 0);
}

// Even when start-up reports that it does not apply, the ring has been built and the callbacks
// stored.
TEST_F(OutboundTest, StartUpAttemptBuildsTheRingOnceAndStoresTheCallbacks) {
    engine.setCvar("sv_quorvane", "0");
    EXPECT_EQ(moduleStartUp(engine.record()), STARTUP_NOT_APPLICABLE);
    EXPECT_EQ(outboundQueue.count, QV_OUT_RING);
    EXPECT_EQ(outboundQueue.capacity, QV_OUT_RING);
    EXPECT_EQ(outboundQueue.growMin, QV_OUT_RING);
    EXPECT_EQ(TrHostname.growMin, 64);
    EXPECT_EQ(takenEntries(), 0);
    EXPECT_EQ(engine.record()->hashCallback, &sv_hashCallback);
    ASSERT_NE(engine.record()->admissionCallback, nullptr);
    EXPECT_EQ(engine.record()->admissionCallback("0123456789abcdef0123456789abcdef"), 0);
    // One datagram is left waiting on purpose: if the second start-up rebuilt the ring, the write
    // position and the taken entry would be lost.
    toAddress("10.0.0.9", 27960, "x");
    EXPECT_EQ(outWriteIndex, 1);
    // A later attempt finds the ring in place and leaves its positions alone.
    moduleStartUp(engine.record());
    EXPECT_EQ(outboundQueue.count, QV_OUT_RING);
    EXPECT_EQ(outWriteIndex, 1);
    EXPECT_EQ(takenEntries(), 1);
}

// Length is checked before the target is, and slot numbers are printed one higher, so 64 reads as
// client 65 and -1 as client 0. An empty address counts as none, which makes the last row a slot
// error and not a port error. The quoted data stops at the given length: 5 bytes of "hello there"
// print as [hello].
TEST_F(OutboundTest, EveryRejectionPrintsItsMessageAndChangesNothing) {
    buildOutboundRing();
    std::string a128(128, 'a');
    std::string big(1201, 'x');
    struct {
        const char* address;
        int slotOrPort;
        std::string bytes;
        int length;
        std::string message;
    } cases[] = {
        {nullptr, 0, "", 0, "Bad Outbound Packet: Invalid Packet Length (0)"},
        {nullptr, 0, big, 1201, "Bad Outbound Packet: Invalid Packet Length (1201)"},
        {"10.0.0.1", 80, "x", -5, "Bad Outbound Packet: Invalid Packet Length (-5)"},
        {a128.c_str(), 80, "x", 1, "Bad Outbound Packet: Address Length (128) Exceeds Maximum"},
        {"10.0.0.1", 0, "x", 1, "Bad Outbound Packet: Invalid Port (0) Specified"},
        {"10.0.0.1", 65536, "x", 1, "Bad Outbound Packet: Invalid Port (65536) Specified"},
        {nullptr, 64, "hello there", 5, "Bad Outbound Packet: Invalid Client (65) Specified [hello]"},
        {"", -1, "abc", 3, "Bad Outbound Packet: Invalid Client (0) Specified [abc]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        engine.clearRecords();
        queueOutboundPacket(engine.record(), c.address, c.slotOrPort, c.bytes.data(), c.length);
        EXPECT_EQ(engine.console, std::vector<std::string>{c.message});
        EXPECT_EQ(outWriteIndex, 0);
        EXPECT_EQ(takenEntries(), 0);
    }
    flushOutbound(engine.record());
    EXPECT_TRUE(engine.sent.empty());
}

// Each value is the last one allowed, next to the first refused one in the test above: 1200 bytes,
// ports 1 and 65535, an address of 127 characters and slot 63.
TEST_F(OutboundTest, LimitsThemselvesAreAccepted) {
    buildOutboundRing();
    useSlot(63, "10.0.0.63");
    std::string a127(127, 'a');
    toSlot(0, std::string(1200, 'y'));
    toAddress("10.0.0.1", 1, "p");
    toAddress("10.0.0.1", 65535, "q");
    toAddress(a127, 5, "r");
    toSlot(63, "s");
    EXPECT_TRUE(engine.console.empty());
    EXPECT_EQ(takenEntries(), 5);
    // Five entries at two per call need three calls.
    for (int i = 0; i < 3; ++i) flushOutbound(engine.record());
    // Slot 0 is not in use, so its datagram goes nowhere.
    ASSERT_EQ(engine.sent.size(), 4u);
    EXPECT_EQ(engine.sent[0].port, 1);
    EXPECT_EQ(engine.sent[1].port, 65535);
    EXPECT_EQ(engine.sent[2].address, a127);
    EXPECT_EQ(engine.sent[3].slot, 63);
    EXPECT_EQ(engine.sent[3].bytes, "s");
}

TEST_F(OutboundTest, TwoLeavePerFrameOldestFirstAcrossBothForms) {
    buildOutboundRing();
    useSlot(4, "192.168.1.4");
    toSlot(4, "one");
    toAddress("10.1.1.1", 24389, "two");
    toSlot(4, "three");
    // The explicit length of 5 keeps the zero byte in the middle; without it the string would end
    // after "fo".
    toAddress("10.1.1.2", 7, std::string("fo\0ur", 5));
    toSlot(4, "five");
    std::vector<size_t> perFrame;
    for (int i = 0; i < 4; ++i) {
        flushOutbound(engine.record());
        perFrame.push_back(engine.sent.size());
    }
    // The running totals show two datagrams in each of the first two frames, the odd fifth one in
    // the next, and nothing in the last.
    EXPECT_EQ(perFrame, (std::vector<size_t>{2, 4, 5, 5}));
    EXPECT_EQ(sentBytes(), (std::vector<std::string>{"one", "two", "three", std::string("fo\0ur", 5), "five"}));
    EXPECT_EQ(engine.sent[0].slot, 4);
    EXPECT_EQ(engine.sent[1].address, "10.1.1.1");
    EXPECT_EQ(engine.sent[1].port, 24389);
    EXPECT_EQ(engine.sent[1].slot, -1);
    EXPECT_EQ(takenEntries(), 0);
}

// With all 256 entries taken, the next datagram forces a flush of two before it is stored: 256 - 2
// + 1 leaves 255. It goes into entry 0, which d0 has just left, so the write position becomes 1.
TEST_F(OutboundTest, The257thPushesOutTheTwoOldest) {
    buildOutboundRing();
    for (int i = 0; i < QV_OUT_RING; ++i) toAddress("10.0.0.1", 1000 + i, "d" + std::to_string(i));
    EXPECT_TRUE(engine.sent.empty());
    EXPECT_EQ(takenEntries(), 256);
    toAddress("10.0.0.1", 9999, "d256");
    EXPECT_EQ(sentBytes(), (std::vector<std::string>{"d0", "d1"}));
    EXPECT_EQ(takenEntries(), 255);
    EXPECT_TRUE(engine.console.empty());
    // The ring wrapped: the newest sits where the oldest was.
    EXPECT_EQ(outWriteIndex, 1);
    flushOutbound(engine.record());
    EXPECT_EQ(engine.sent.size(), 4u);
    EXPECT_EQ(engine.sent[2].bytes, "d2");
    while (takenEntries() > 0) flushOutbound(engine.record());
    EXPECT_EQ(engine.sent.back().bytes, "d256");
    // All 257 were sent and none was lost, although the ring holds one fewer.
    EXPECT_EQ(engine.sent.size(), 257u);
}

// Entry 0 is taken and the write position is set back to it, while reading would start at the free
// entry 5. The early flush sends nothing, entry 0 stays taken, and the new datagram is refused
// without overwriting "a" or moving the write position.
TEST_F(OutboundTest, FullAfterTheEarlyFlushIsRefused) {
    buildOutboundRing();
    toAddress("10.0.0.1", 1, "a");
    // A read position left on a free entry: the early flush frees nothing.
    outReadIndex = 5;
    outWriteIndex = 0;
    toAddress("10.0.0.1", 1, "b");
    EXPECT_EQ(engine.console, std::vector<std::string>{"ERROR Outbound Packet Queue Full - Packet Not Sent"});
    EXPECT_EQ(takenEntries(), 1);
    EXPECT_EQ(outWriteIndex, 0);
    EXPECT_TRUE(engine.sent.empty());
}

TEST_F(OutboundTest, SlotThatIsGoneWhenItsTurnComesIsDropped) {
    buildOutboundRing();
    useSlot(1, "10.0.0.1");
    useSlot(2, "10.0.0.2");
    toSlot(1, "gone");
    toSlot(2, "stays");
    // The slot is emptied after its datagram was queued. Whether a slot can be reached is decided
    // when the datagram's turn comes, and an entry that cannot be sent is freed all the same, so
    // it does not block those behind it.
    sv.slots[1].state = 0;
    flushOutbound(engine.record());
    EXPECT_EQ(sentBytes(), std::vector<std::string>{"stays"});
    EXPECT_EQ(takenEntries(), 0);
    EXPECT_TRUE(engine.console.empty());
}

TEST_F(OutboundTest, ReachableSlots) {
    struct {
        int state;
        const char* address;
        bool reachable;
    } cases[] = {
        {1, "10.0.0.1:27960", true}, {3, "9", true},          {1, "0.0.0.0", false},  {1, "bot", false},
        {1, "", false},              {1, "LOCALHOST", true},  {5, "Loopback", true},  {1, "localhost:1", false},
        {0, "10.0.0.1", false},      {-1, "10.0.0.1", false}, {1, " 10.0.0.1", false},
    };
    for (auto& c : cases) {
        resetOutbound();
        sv.slots[7].state = c.state;
        snprintf(sv.slots[7].address, sizeof sv.slots[7].address, "%s", c.address);
        EXPECT_EQ(slotReachable(7), c.reachable) << c.state << " '" << c.address << "'";
    }
    // Indexes just outside 0 to 63 give false, so callers may pass an unchecked slot number.
    EXPECT_FALSE(slotReachable(-1));
    EXPECT_FALSE(slotReachable(64));
}

TEST_F(OutboundTest, LocalhostInCapitalsIsSent) {
    buildOutboundRing();
    useSlot(9, "LOCALHOST");
    useSlot(10, "bot");
    // The bot's datagram is queued first, so the one to the host leaves in the same flush only if
    // the bot's entry is passed over.
    toSlot(10, "to a bot");
    toSlot(9, "to the host");
    flushOutbound(engine.record());
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].slot, 9);
    EXPECT_EQ(engine.sent[0].bytes, "to the host");
}

}  // namespace
