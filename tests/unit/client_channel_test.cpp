// Plain and scrambled client packets, checked against the slot's session
// and key, and the module's own texts in the same two framings.
#include "admin/client_text.h"
#include "base/peer_constants.h"
#include "client_channel_fixture.h"
#include "client_framing.h"

namespace {

const std::string kSession("\x5A\x00\xC3\x11", 4);
const std::string kOther("\x5A\x00\xC3\x12", 4);

std::string plain(const std::string& id, const std::string& message) {
    return qvhost::framePlainPacket(reinterpret_cast<const unsigned char*>(id.data()), message);
}

using ClientPacketTest = ClientChannelTest;

TEST_F(ClientPacketTest, PlainPacketBelongsToTheSlotsSession) {
    struct Case {
        const char* what;
        std::string stored;  // the slot's sessionId; 4 NULs = none yet
        std::string datagram;
        int result;
        int handedLength;  // -1: no query handed on
        std::string after;  // the slot's sessionId after it
    } cases[] = {
        {"no session yet, any id", std::string(4, '\0'), plain(kOther, "Btext"), 1, 5, std::string(4, '\0')},
        {"the session's own id", kSession, plain(kSession, "Btext"), 1, 5, kSession},
        {"another id", kSession, plain(kOther, "Btext"), 0, -1, kSession},
        {"session start, another id", kSession, plain(kOther, "J" + kOther + "token"), 1, -1, kOther},
        {"session start before any", std::string(4, '\0'), plain(kOther, "J" + kOther), 1, -1, kOther},
        {"exactly the header", kSession, plain(kSession, ""), 1, -1, kSession},
        {"id cut short", std::string(4, '\0'), "QV_P\x5A\x00\xC3", 0, -1, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshState();
        sv.enabled = 1;
        setSession(player(9), c.stored);
        EXPECT_EQ(packet(9, c.datagram), c.result);
        EXPECT_EQ(seenCount(), c.handedLength >= 0 ? 1 : 0);
        if (c.handedLength >= 0) {
            EXPECT_EQ(seenLength(), c.handedLength);
            EXPECT_EQ(seenText(), c.datagram.substr(8).c_str());
        }
        EXPECT_EQ(memcmp(&sv.slots[9].sessionId, c.after.data(), 4), 0);  // stored by the session start only
    }
}

TEST_F(ClientPacketTest, ConnectionStateIsNotLookedAt) {
    stSvSlot& s = player(0);
    s.state = SLOT_PRE;
    setSession(s, kSession);
    EXPECT_EQ(packet(0, plain(kSession, "Bfree")), 1);
    EXPECT_EQ(seenText(), "Bfree");
    EXPECT_EQ(packet(0, qvhost::frameScrambledPacket("", "Bfree2")), 1);
    EXPECT_EQ(seenText(), "Bfree2");
}

TEST_F(ClientPacketTest, PlainSessionIsEchoedPerSlot) {
    setSession(player(2), kSession);
    setSession(player(4), kOther);
    queueClientText(game, -1, "Aall");
    auto sent = flushAll();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& d : sent) {
        SCOPED_TRACE(d.slot);
        auto t = qvhost::decodeModuleDatagram(d.bytes, "");
        ASSERT_EQ(t.framing, qvhost::DecodedText::Plain);
        const std::string& own = d.slot == 2 ? kSession : kOther;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.sessionId), 4), own);
        EXPECT_EQ(t.text, std::string("Aall", 5));
        // Taken back from its own slot, refused from the other one.
        EXPECT_EQ(packet(d.slot, d.bytes), 1);
        EXPECT_EQ(packet(d.slot == 2 ? 4 : 2, d.bytes), 0);
    }
}

TEST_F(ClientPacketTest, ScrambledPacketLengthMustMatchItsField) {
    player(7);  // no plug-in: checked as unscrambled
    std::string good = qvhost::frameScrambledPacket("", "Bhello");
    EXPECT_EQ(packet(7, good), 1);
    EXPECT_EQ(seenText(), "Bhello");
    EXPECT_EQ(packet(7, good + "x"), 0);                // one byte after the message
    EXPECT_EQ(packet(7, good.substr(0, good.size() - 1)), 0);
    EXPECT_EQ(packet(7, good.substr(0, 9)), 0);          // no length field
    EXPECT_EQ(seenCount(), 1);

    // An empty message: taken exactly when the word is the seed.
    std::string empty = "QV_E";
    for (int s = 24; s >= 0; s -= 8) empty += (char)(unsigned char)(kTextIntegritySeed >> s);
    empty += std::string(2, '\0');
    EXPECT_EQ(packet(7, empty), 1);
    empty[7] = (char)(empty[7] ^ 1);
    EXPECT_EQ(packet(7, empty), 0);
}

TEST_F(ClientPacketTest, ScrambledPacketIsUnscrambledWithTheSlotsKey) {
    stSvSlot& s = player(7);
    trf(s.packetKey, sizeof s.packetKey, "%s", "xyz");
    // Bytes 0, 3 and 6 take the key's first character, and so on.
    const std::string message = "B\xE9_bytes\x80";
    std::string d = qvhost::frameScrambledPacket("xyz", message);
    ASSERT_EQ(d.size(), 10 + message.size());
    for (size_t i = 0; i < message.size(); ++i) EXPECT_EQ((char)(d[10 + i] ^ "xyz"[i % 3]), message[i]) << i;
    // The word covers the plain bytes: the same with and without a key.
    EXPECT_EQ(d.substr(4, 6), qvhost::frameScrambledPacket("", message).substr(4, 6));
    EXPECT_EQ(packet(7, d), 1);
    EXPECT_EQ(seenLength(), (int)message.size());
    EXPECT_EQ(seenText(), message);

    // The wrong key opens it to other bytes; they stay so in the event's copy.
    EXPECT_EQ(packet(7, qvhost::frameScrambledPacket("xyw", message)), 0);
    for (size_t i = 0; i < message.size(); ++i)
        EXPECT_EQ(handled[10 + i], (char)(message[i] ^ "xyw"[i % 3] ^ "xyz"[i % 3])) << i;
}

}  // namespace
