// The dispatcher's table and bookkeeping, and the event queue's retries of
// a refused client packet.
#include <stdlib.h>

#include "client_channel_fixture.h"
#include "client_framing.h"

namespace {

const unsigned char kId[4] = {0xA1, 0x00, 0x5C, 0x0E};
// The length must be given: the second byte is zero, and without the 4 the text would end after
// 0xA1.
const std::string kIdText(reinterpret_cast<const char*>(kId), 4);

using PacketDispatchTest = ClientChannelTest;

// The fourth byte chooses the handler, and its case matters; the three before it are not checked.
// An unknown kind, or a datagram too short to have one, is taken with result 1 and dropped.
// Booking depends on the slot and not on the content, so even an empty datagram from slot 3
// counts, while slots 64 and -1 book nothing.
TEST_F(PacketDispatchTest, KindsReachTheirHandlersOrAreTakenAndDropped) {
    struct Case {
        const char* what;
        int slot;
        std::string datagram;
        int result;
        bool booked;  // lastPacketMs and packetsIn
        bool handed;  // reached the client messages
    } cases[] = {
        {"plain client packet", 3, "QV_P" + kIdText + "Bhello", 1, true, true},
        {"scrambled client packet", 3, qvhost::frameScrambledPacket("", "Bhello"), 1, true, true},
        {"magic not read", 3, "XYZP" + kIdText + "Bhello", 1, true, true},
        {"kind outside the table", 3, "QV_C" + kIdText + "Bhello", 1, true, false},
        {"kind in lower case", 3, "QV_p" + kIdText + "Bhello", 1, true, false},
        {"high kind byte", 3, std::string("QV_\xD0", 4) + kIdText + "Bhello", 1, true, false},
        {"three bytes", 3, "QV_", 1, true, false},
        {"empty", 3, "", 1, true, false},
        {"slot 64", 64, "QV_P" + kIdText + "BJhello", 1, false, false},
        {"slot -1", -1, "QV_P" + kIdText + "BJhello", 1, false, false},
        {"slot -1 scrambled", -1, qvhost::frameScrambledPacket("", "Bhello"), 1, false, false},
        {"outside server kind from a player", 3, "QV_M" + std::string(40, 'x'), 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets everything, so the module has to be enabled and the player added again for each
        // case.
        freshState();
        sv.enabled = 1;
        player(3);
        // Moves the clock on, so that a booked time can be told from the 0 of a slot that has
        // booked nothing.
        testctl::advanceMs(1000);
        int before = sv.slots[3].packetsIn;
        EXPECT_EQ(packet(c.slot, c.datagram), c.result);
        EXPECT_EQ(sv.slots[3].packetsIn, before + (c.booked ? 1 : 0));
        EXPECT_EQ(sv.slots[3].lastPacketMs, c.booked ? localClockMs() : 0);
        EXPECT_EQ(seenCount(), c.handed ? 1 : 0);
        if (c.handed) {
            EXPECT_EQ(lastQuerySeen.slot, 3);
            EXPECT_EQ(seenText(), "Bhello");
        }
    }
}

TEST_F(PacketDispatchTest, DisabledModuleTakesEverythingUnread) {
    player(3);
    sv.enabled = 0;
    EXPECT_EQ(packet(3, "QV_P" + kIdText + "Bhello"), 1);
    // This session differs from the packet's id, so only a module that does not look at the packet
    // can return 1 below.
    setSession(sv.slots[3], "\x01\x02\x03\x04");
    EXPECT_EQ(packet(3, "QV_P" + kIdText + "Bhello"), 1);  // would be refused if read
    EXPECT_EQ(sv.slots[3].packetsIn, 0);
    EXPECT_EQ(sv.slots[3].lastPacketMs, 0);
    EXPECT_EQ(seenCount(), 0);
}

// Through the entry points: a refused packet is offered again while its
// retries last, and taken once the slot's session matches it.
class PacketRetryTest : public PacketDispatchTest {
protected:
    void SetUp() override {
        PacketDispatchTest::SetUp();
        initialised = 1;
        sv.game = game;
    }
    // Packets still queued at the end of a test own their data buffers, which are freed here. The
    // count is then zeroed so that no later code reaches the freed pointers.
    void TearDown() override {
        for (int i = 0; i < sv.eventCount; ++i) free(sv.events[i].data);
        sv.eventCount = 0;
        initialised = 0;
        PacketDispatchTest::TearDown();
    }
    void queuePacket(int slot, const std::string& d, int retries) {
        // The call needs writable bytes, so it gets a copy and the caller's text stays as it was.
        std::string copy = d;
        ASSERT_EQ(sb(game, QV_EV_PACKET, slot, (int)copy.size(), &copy[0], retries), nullptr);
    }
    // A frame that dispatches and keeps no house.
    void dispatchFrame() {
        // Set before every call, so that each frame starts from the same values whatever the last
        // one left.
        sv.frameMs = 1;
        sv.frameParity = 0;
        sa(game, 0);
    }
};

// Two retries make three offers. The retries left read 1 after the first frame and 0 after the
// second, and the third frame removes the packet. Each offer is booked, so packetsIn counts offers
// and not distinct packets.
TEST_F(PacketRetryTest, RefusedPacketIsOfferedWhileRetriesLast) {
    setSession(player(5), "\x01\x02\x03\x04");
    queuePacket(5, "QV_P" + kIdText + "Bhello", 2);
    for (int offers = 1; offers <= 3; ++offers) {
        dispatchFrame();
        EXPECT_EQ(sv.slots[5].packetsIn, offers);
        EXPECT_EQ(sv.eventCount, offers < 3 ? 1 : 0);
        if (sv.eventCount) {
            EXPECT_EQ(sv.events[0].retries, 2 - offers);
        }
    }
    // A fourth frame finds nothing left to offer, so the count stays at 3.
    dispatchFrame();
    EXPECT_EQ(sv.slots[5].packetsIn, 3);
    EXPECT_EQ(seenCount(), 0);

    queuePacket(5, "QV_P" + kIdText + "Bhello", 0);
    dispatchFrame();
    EXPECT_EQ(sv.eventCount, 0);  // no retries: dropped at once
}

// The id is compared afresh at each offer. The packet is refused in the first frame, the session
// then changes to the packet's id, and the second frame takes the same queued bytes.
TEST_F(PacketRetryTest, RefusedPacketIsTakenOnceItsIdBecomesTheSessions) {
    setSession(player(5), "\x01\x02\x03\x04");
    queuePacket(5, "QV_P" + kIdText + "Blate", 3);
    dispatchFrame();
    // The rest means nothing unless the refused packet is still queued.
    ASSERT_EQ(sv.eventCount, 1);
    EXPECT_EQ(seenCount(), 0);
    setSession(sv.slots[5], kIdText);  // the session start overtook it
    dispatchFrame();
    EXPECT_EQ(sv.eventCount, 0);
    EXPECT_EQ(seenCount(), 1);
    EXPECT_EQ(seenText(), "Blate");
}

// The first offer asks the plug-in, gets no key and is refused. The second asks again, gets K3y
// and can read the text.
TEST_F(PacketRetryTest, ScrambledPacketRefusedWithoutKeyIsTakenWhenTheRetryFindsOne) {
    installPlugin("qvcls.so");
    pluginKeyless();
    player(6, "0123456789abcdef0123456789abcdef");
    queuePacket(6, qvhost::frameScrambledPacket("K3y", "Bready"), 1);
    dispatchFrame();
    ASSERT_EQ(sv.eventCount, 1);
    // Its bytes went back into the queue as they came.
    EXPECT_EQ(std::string(sv.events[0].data, (size_t)sv.events[0].length), qvhost::frameScrambledPacket("K3y", "Bready"));
    pluginKey("K3y");
    dispatchFrame();
    EXPECT_EQ(sv.eventCount, 0);
    EXPECT_EQ(seenText(), "Bready");
    // One request for each offer: a failed request is not remembered as an answer.
    EXPECT_EQ(pluginRequests().size(), 2u);
}

}  // namespace
