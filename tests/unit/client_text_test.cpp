#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "admin/client_text.h"
#include "base/outbound.h"
#include "base/peer_constants.h"
#include "base/state.h"
#include "base/tables.h"
#include "engine.h"

namespace {

// Takes ints so that values above 127 and XOR results can be listed without narrowing errors.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back((char)c);
    return s;
}

class ClientTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        // Must follow the reset, which frees the ring. Without a ring the queue drops each text
        // silently.
        buildOutboundRing();
    }
    void TearDown() override { reset(); }
    static void reset() {
        tableFree(outboundQueue);
        outboundQueue.growMin = 4;
        // Both indexes go back to 0 together with the freed ring; a stale one would point into a
        // ring that no longer exists.
        outReadIndex = outWriteIndex = 0;
        for (auto& s : sv.slots) memset(&s, 0, sizeof s);
    }
    void player(int slot, const char* address, const char* key = "") {
        stSvSlot& s = sv.slots[slot];
        s.state = SLOT_OK;
        snprintf(s.address, sizeof s.address, "%s", address);
        snprintf(s.packetKey, sizeof s.packetKey, "%s", key);
        // The last byte depends on the slot: slot 2 ends in 0x42, slot 11 in 0x4B. A datagram with
        // another player's id is thus noticed. Copying bytes keeps the order the same on any
        // machine.
        const unsigned char id[4] = {0x11, 0x22, 0x33, (unsigned char)(0x40 + slot)};
        memcpy(&s.sessionId, id, 4);
    }
    std::vector<qvhost::Datagram> flushAll() {
        // As many flushes as the ring has places. The result is all that the engine has recorded
        // since its last clearing, not just this round.
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(engine.record());
        return engine.sent;
    }
    // The high byte comes first, the order in which the scrambled frame carries the word.
    static std::string word(uint32_t w) { return bytes({(int)(w >> 24), (int)(w >> 16 & 255), (int)(w >> 8 & 255), (int)(w & 255)}); }
    qvhost::Engine engine;
};

TEST_F(ClientTextTest, IntegrityWordFollowsItsConstants) {
    const uint32_t S = kTextIntegritySeed, A = kTextIntegrityAddend, M = kTextIntegrityMultiplier;
    EXPECT_EQ(textIntegrityWord("", 0), S);
    EXPECT_EQ(textIntegrityWord("A", 1), S + (65u + A) * M);
    // Bytes are signed and the position is added.
    const unsigned char hi[2] = {0xFF, 0x01};
    // Each byte adds (byte + addend) * multiplier plus its position. 0xFF counts as -1 at position
    // 0, and the second byte brings the final 1. Everything wraps at 32 bits.
    EXPECT_EQ(textIntegrityWord(hi, 2), S + (A - 1u) * M + (1u + A) * M + 1u);
}

TEST_F(ClientTextTest, PlainFramingCarriesTheSessionId) {
    player(2, "10.0.0.2");
    queueClientText(engine.record(), 2, "Ahi");
    auto sent = flushAll();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].slot, 2);
    EXPECT_EQ(sent[0].bytes, std::string("QV_P") + bytes({0x11, 0x22, 0x33, 0x42}) + std::string("Ahi\0", 4));
    EXPECT_EQ(sv.slots[2].packetsOut, 1);
}

TEST_F(ClientTextTest, ScrambledFramingWithATwoCharacterKey) {
    player(3, "10.0.0.3", "ab");
    queueClientText(engine.record(), 3, "Ahi");
    auto sent = flushAll();
    ASSERT_EQ(sent.size(), 1u);
    // The word is taken over the readable text with its NUL, before scrambling, so the receiver
    // can check it only after undoing the XOR.
    uint32_t w = textIntegrityWord(std::string("Ahi\0", 4).data(), 4);
    // Ten bytes precede the text: the mark, the word and a two-byte length. No session id appears
    // in this form.
    std::string expect = std::string("QV_E") + word(w) + bytes({0, 4}) +
                         bytes({'A' ^ 'a', 'h' ^ 'b', 'i' ^ 'a', 0 ^ 'b'});
    EXPECT_EQ(sent[0].bytes, expect);
    // The receiving side undoes it with the same key and word.
    std::string text = sent[0].bytes.substr(10);
    for (size_t j = 0; j < text.size(); ++j) text[j] = (char)(text[j] ^ "ab"[j % 2]);
    EXPECT_EQ(text, std::string("Ahi\0", 4));
    EXPECT_EQ(textIntegrityWord(text.data(), (int)text.size()), w);
}

// At most 1100 bytes of text go out, the NUL included. 1099 characters still leave room for it;
// from 1100 on it is lost and the text is cut. A length of 1100 is sent as the bytes 4 and 76.
TEST_F(ClientTextTest, TextLengthsAtTheLimit) {
    player(1, "10.0.0.1");
    player(6, "10.0.0.6", "k");
    struct {
        size_t chars;
        int n;
        bool nul;
    } cases[] = {{0, 1, true}, {1099, 1100, true}, {1100, 1100, false}, {5000, 1100, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.chars);
        engine.clearRecords();
        std::string text(c.chars, 'T');
        queueClientText(engine.record(), 1, text.c_str());
        queueClientText(engine.record(), 6, text.c_str());
        auto sent = flushAll();
        ASSERT_EQ(sent.size(), 2u);
        ASSERT_EQ(sent[0].bytes.size(), (size_t)c.n + 8);
        EXPECT_EQ(sent[0].bytes.back() == 0, c.nul);
        ASSERT_EQ(sent[1].bytes.size(), (size_t)c.n + 10);
        EXPECT_EQ((unsigned char)sent[1].bytes[8], c.n >> 8);
        EXPECT_EQ((unsigned char)sent[1].bytes[9], c.n & 255);
        // A NUL scrambled with the one-letter key k gives k itself, while T gives another byte, so
        // this tells whether the NUL was sent.
        EXPECT_EQ(sent[1].bytes.back() == 'k', c.nul);
    }
}

// Slot -1 addresses all slots in use. They are filled out of order to show that sending goes by
// slot number, each with the framing its own key asks for.
TEST_F(ClientTextTest, EverySlotFormTakesTheSlotsInUseInOrder) {
    player(5, "10.0.0.5", "key");
    player(2, "10.0.0.2");
    player(9, "bot");
    queueClientText(engine.record(), -1, "Amessage");
    auto sent = flushAll();
    // The bot's datagram is queued and counted, and dropped by the flush.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].slot, 2);
    EXPECT_EQ(sent[0].bytes.substr(0, 4), "QV_P");
    EXPECT_EQ(sent[1].slot, 5);
    EXPECT_EQ(sent[1].bytes.substr(0, 4), "QV_E");
    EXPECT_EQ(sv.slots[2].packetsOut, 1);
    EXPECT_EQ(sv.slots[5].packetsOut, 1);
    EXPECT_EQ(sv.slots[9].packetsOut, 1);
    EXPECT_EQ(sv.slots[0].packetsOut, 0);
}

// A bot addressed by its own slot is refused before counting, unlike in the form for all slots,
// where its counter does go up.
TEST_F(ClientTextTest, NothingForSlotsThatCannotReceive) {
    queueClientText(engine.record(), -1, "Anobody");
    player(4, "bot");
    queueClientText(engine.record(), 4, "Abot");
    queueClientText(engine.record(), 64, "Aoutside");
    queueClientText(engine.record(), 7, "Afree");
    EXPECT_TRUE(flushAll().empty());
    EXPECT_EQ(sv.slots[4].packetsOut, 0);
    EXPECT_EQ(sv.slots[7].packetsOut, 0);
    EXPECT_TRUE(engine.console.empty());
}

TEST_F(ClientTextTest, EveryAttemptCountsEvenWhenTheQueueDropsIt) {
    reset();  // no ring: the queue drops silently
    player(8, "10.0.0.8");
    queueClientText(engine.record(), 8, "Alost");
    queueClientText(engine.record(), -1, "Alost too");
    // One count from the direct call and one from the call for all slots, though neither text was
    // kept.
    EXPECT_EQ(sv.slots[8].packetsOut, 2);
    EXPECT_TRUE(engine.sent.empty());
}

// With an explicit length, zero bytes inside the block do not end it and no NUL is added: the six
// bytes go out as six.
TEST_F(ClientTextTest, ByteBufferIsFramedExactly) {
    player(11, "10.0.0.11");
    player(12, "10.0.0.12", "xy");
    const unsigned char block[] = {'H', 0x00, 0x01, 0x00, 0xFF, 0x00};
    queueClientText(engine.record(), 11, block, (int)sizeof block);
    queueClientText(engine.record(), 12, block, (int)sizeof block);
    auto sent = flushAll();
    ASSERT_EQ(sent.size(), 2u);
    std::string raw(reinterpret_cast<const char*>(block), sizeof block);
    EXPECT_EQ(sent[0].bytes, std::string("QV_P") + bytes({0x11, 0x22, 0x33, 0x4B}) + raw);
    std::string expect = std::string("QV_E") + word(textIntegrityWord(block, 6)) + bytes({0, 6}) +
                         bytes({'H' ^ 'x', 0 ^ 'y', 1 ^ 'x', 0 ^ 'y', 0xFF ^ 'x', 0 ^ 'y'});
    EXPECT_EQ(sent[1].bytes, expect);
}

}  // namespace
