// The state steps of a connecting client through the poll and the chores:
// init messages and the two violations of a client that never comes up, and
// module downloads sent block by block.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/outbound.h"
#include "name_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ClientInit : public NameTest {
protected:
    void SetUp() override {
        NameTest::SetUp();
        sv.startMs = localClockMs();
    }
    // The bodies of the datagrams sent to `slot` since the last call; all
    // of them framed plain.
    std::vector<std::string> bodiesTo(int slot) {
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        std::vector<std::string> out;
        for (const auto& d : engine.sent) {
            if (d.slot != slot) continue;
            EXPECT_EQ(d.bytes.compare(0, 4, "QV_P"), 0);
            // Bytes 0 to 3 are the framing mark and 4 to 7 the session id, so the body starts at
            // 8.
            out.push_back(d.bytes.substr(8));
        }
        engine.sent.clear();
        return out;
    }
    // Built from the slot as it is at the time of the call; after a reconnect the same slot gives
    // another text. The closing NUL is part of the message, hence the length plus one.
    static std::string initMessage(const stSvSlot& s) {
        char text[256];
        trf(text, sizeof text, "Cl 1072 0 0 %u %u %u %u %s", s.initWords[0], s.initWords[1], s.initWords[2],
            s.initWords[3], s.guid);
        return std::string(text, strlen(text) + 1);
    }
    std::string fileBytes(int size) const {
        std::string b;
        // 7 * 1024 is a multiple of 256, so without i / 1024 all blocks would hold the same bytes
        // and a wrong offset would pass. With it block k begins with k mod 256: block 0 with 0,
        // block 1 with 1.
        for (int i = 0; i < size; ++i) b += (char)(i * 7 + i / 1024);
        return b;
    }
    // What a download request leaves in the slot.
    void startDownload(int slot, int size) {
        stSvSlot& s = sv.slots[slot];
        std::string bytes = fileBytes(size);
        s.dlBuffer = static_cast<unsigned char*>(malloc(bytes.size() + 1));
        memcpy(s.dlBuffer, bytes.data(), bytes.size());
        s.dlSize = size;
        trf(s.dlFile, sizeof s.dlFile, "%s", "dll/qvcl_1073.so");
        s.dlOffset = 0;
        // A minute back, so the first block is due in the very first pass, and a download with
        // nothing left to send has already outlasted its ten seconds.
        s.dlBlockMs = localClockMs() - 60000;
        s.state = SLOT_UPDT;
        s.stateMs = localClockMs();
        s.authCount = 3;
    }
    struct Block {
        int ms;
        std::string body;
    };
    // Passes every `stepMs` while slot 0 stays in UPDT, at most `ms`; the
    // blocks it was sent.
    std::vector<Block> downloadPasses(int ms, int stepMs = 250, int* endMs = nullptr) {
        // The first pass comes before any advance, so times count from the call. Texts are taken
        // before the state is looked at, so whatever the ending pass sends is in the result too.
        // endMs stays untouched if UPDT outlasts ms.
        std::vector<Block> out;
        for (int t = 0; t <= ms; t += stepMs) {
            if (t) testctl::advanceMs(stepMs);
            pass();
            for (auto& b : bodiesTo(0)) out.push_back({t, b});
            if (sv.slots[0].state != SLOT_UPDT) {
                if (endMs) *endMs = t;
                break;
            }
        }
        return out;
    }
    static std::string nul(const std::string& t) { return t + std::string(1, '\0'); }
    // The letter, the block number in two bytes with the high one first, then the data without a
    // NUL. Number 300 is 0x01 0x2C.
    static std::string block(int n, const std::string& data) {
        return std::string(1, 'H') + (char)(n >> 8) + (char)(n & 0xFF) + data;
    }
};

TEST_F(ClientInit, ASilentClientGetsAnInitMessageEveryTenSecondsThen131AndANewSeries) {
    join(0, "Ann");
    std::vector<int> at;
    for (int t = 0; t <= 175; ++t) {
        if (t) testctl::advanceMs(1000);
        // A message is due at 30, so this very pass has to send it plain although the slot has
        // just got a key.
        if (t == 30) trf(sv.slots[0].packetKey, sizeof sv.slots[0].packetKey, "%s", "k3y");
        pass();
        for (const auto& b : bodiesTo(0)) {
            EXPECT_EQ(b, initMessage(sv.slots[0])) << "at " << t;
            at.push_back(t);
        }
    }
    std::vector<int> expected;
    // Sixteen messages, from 0 to 150. The pass at 160 sends none; the new series starts a second
    // later, at 161, and goes on at 171.
    for (int t = 0; t <= 150; t += 10) expected.push_back(t);
    expected.push_back(161);
    expected.push_back(171);
    EXPECT_EQ(at, expected);
    EXPECT_STREQ(sv.slots[0].packetKey, "") << "the init message always goes plain";
    EXPECT_EQ(violations(), Lines{"VIOLATION (COMFAIL) #131: Ann (slot #1) QV Client Not Responding"});
    EXPECT_TRUE(dropTexts().empty()) << "131 is only logged";
}

TEST_F(ClientInit, TheInitMessageCarriesTheSlotsWordsAndGuidFreshForEachConnection) {
    sv.qv_sv_mod = 1;
    join(3, "Bea");
    pass();
    const stSvSlot& s = sv.slots[3];
    EXPECT_STREQ(s.guid, guidOf(3).c_str());
    // Kept as text now: s is a reference and shows the new words after the return, while the last
    // check needs the old message.
    std::string first = initMessage(s);
    EXPECT_EQ(bodiesTo(3), Lines{first});
    testctl::advanceMs(10000);
    pass();
    EXPECT_EQ(bodiesTo(3), Lines{first});

    engine.disconnect(3);
    pass();
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls.back().name, "Cvar_Set");
    EXPECT_EQ(engine.calls.back().argument, "guid_qv_04 EmptySlot");
    join(3, "Bea");
    pass();
    Lines again = bodiesTo(3);
    ASSERT_EQ(again.size(), 1u) << "the first message of a return goes out at once";
    EXPECT_EQ(again[0], initMessage(s));
    EXPECT_NE(again[0], first) << "a new connection draws new words";
}

TEST_F(ClientInit, InitRechecksNamesUnlessExtendedCharactersAreAllowed) {
    join(0, "Ann");
    for (int ext : {0, 1}) {
        sv.qv_sv_extChar = ext;
        sv.nameRecheck = 0;
        pass();
        EXPECT_EQ(sv.nameRecheck, ext ? 0 : 1) << ext;
    }
}

TEST_F(ClientInit, TheUpdateTimeOutNeedsTheGraceAndFiveSecondsInInitAndSparesTheConfirmed) {
    const std::string drop = "0 You have been kicked via Quorvane (for 2 minutes) ... Time Out trying to Update QV Client";
    const std::string violation = "VIOLATION (UPDATE TIMEOUT) #118: Ann (slot #1) Time Out trying to Update QV Client";
    join(0, "Ann");
    pass();
    testctl::advanceMs(600000);
    pass();
    EXPECT_EQ(violations(), Lines{}) << "not at the grace itself";
    // Just back from a download.
    sv.slots[0].stateMs = localClockMs();
    // The grace is now over by 5000 ms, so the time in INIT alone holds the violation back, and
    // exactly 5000 ms is not enough.
    testctl::advanceMs(5000);
    pass();
    EXPECT_EQ(violations(), Lines{});
    sv.slots[0].confirmed = 1;
    testctl::advanceMs(600000);
    pass();
    EXPECT_EQ(violations(), Lines{}) << "a confirmed client has all the time it needs";
    sv.slots[0].confirmed = 0;
    // Takes out the init messages of the passes so far, which would otherwise stand before the two
    // texts expected below.
    bodiesTo(0);
    pass();
    EXPECT_EQ(violations(), Lines{violation});
    EXPECT_EQ(dropTexts(), Lines{drop});
    EXPECT_EQ(bodiesTo(0), (Lines{nul("ARemoving \"Ann\" (2 minutes) Time Out trying to Update QV Client"),
                                  nul("TTime Out trying to Update QV Client")}))
        << "the time-out ends the step: no init message";
}

TEST_F(ClientInit, ADownloadGoesOutInBlocksHalfASecondApartAndEndsTenSecondsAfterTheLast) {
    // 1024 bytes fill one block and no empty one follows; 1025 leave a single byte for the second.
    // The last size reaches block number 300, more than one byte can hold.
    struct Case {
        int size;
        int blocks;
    } cases[] = {{1, 1}, {1024, 1}, {1025, 2}, {3 * 1024, 3}, {300 * 1024 + 5, 301}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        engine.disconnect(0);
        pass();
        join(0, "Ann");
        pass();
        sv.slots[0].dlRequests = 2;
        startDownload(0, c.size);
        trf(sv.slots[0].packetKey, sizeof sv.slots[0].packetKey, "%s", "k3y");
        bodiesTo(0);
        engine.clearRecords();
        int endMs = -1;
        std::vector<Block> sent = downloadPasses(200000, 250, &endMs);
        const std::string bytes = fileBytes(c.size);
        ASSERT_EQ((int)sent.size(), c.blocks);
        for (int k = 0; k < c.blocks; ++k) {
            EXPECT_EQ(sent[k].ms, 500 * k);
            EXPECT_EQ(sent[k].body, block(k, bytes.substr(1024 * k, 1024))) << "block " << k;
        }
        // For 1025 bytes the blocks go at 0 and 500 and the end comes at 10500. The longest case
        // ends at 160000, inside the 200000 allowed.
        EXPECT_EQ(endMs, 500 * (c.blocks - 1) + 10000);
        const stSvSlot& s = sv.slots[0];
        EXPECT_TRUE(engine.consoleHas("File dll/qvcl_1073.so sent to (slot# 1 [0,2]) 10.0.0.1:27960 Ann"));
        EXPECT_EQ(s.state, SLOT_INIT);
        EXPECT_EQ(s.authCount, 0);
        EXPECT_EQ(s.stateMs, localClockMs());
        EXPECT_EQ(s.dlBuffer, nullptr);
        EXPECT_STREQ(s.dlFile, "");
        EXPECT_EQ(s.dlSize + s.dlOffset + s.dlBlockMs + s.dlRequestMs + s.dlRestarts, 0);
        // The request count outlives the download, unlike the fields summed above.
        EXPECT_EQ(s.dlRequests, 2);
        testctl::advanceMs(250);
        pass();
        EXPECT_EQ(bodiesTo(0), Lines{initMessage(s)}) << "back in INIT, the init message is long due";
    }
}

TEST_F(ClientInit, ARestartRequestResendsFromItsBlockAfterItsHold) {
    join(0, "Ann");
    pass();
    startDownload(0, 3 * 1024);
    bodiesTo(0);
    std::vector<Block> sent = downloadPasses(1000);
    ASSERT_EQ(sent.size(), 3u);
    // The client lacks block 1: it asks for it 100 ms after the last block.
    testctl::advanceMs(100);
    sv.slots[0].dlOffset = 1;
    // The last block went at 1000 and the clock is at 1100. The moved block time is 3000, still
    // ahead of the clock, so the next block is due at 3500, which is 2400 ms from here.
    sv.slots[0].dlBlockMs += 2000;
    int endMs = -1;
    sent = downloadPasses(20000, 100, &endMs);
    const std::string bytes = fileBytes(3 * 1024);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].ms, 2400) << "held until 500 ms after the moved block time";
    EXPECT_EQ(sent[0].body, block(1, bytes.substr(1024, 1024)));
    EXPECT_EQ(sent[1].ms, 2900);
    EXPECT_EQ(endMs, 2900 + 10000);
}

// A restart request sets the block number; one outside the file sends
// nothing and counts as the end.
TEST_F(ClientInit, ABlockNumberOutsideTheFileCountsAsAllSent) {
    // 3 is the first number past blocks 0 to 2, and 70000 does not fit the two bytes of a block's
    // number. The two extremes times 1024 would overflow 32 bits.
    for (int32_t bad : {-1, 3, 70000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(bad);
        engine.disconnect(0);
        pass();
        join(0, "Ann");
        pass();
        startDownload(0, 3 * 1024);
        sv.slots[0].dlOffset = bad;
        bodiesTo(0);
        int endMs = -1;
        EXPECT_TRUE(downloadPasses(20000, 500, &endMs).empty());
        EXPECT_EQ(endMs, 0) << "its block time is a minute old";
        EXPECT_EQ(sv.slots[0].dlBuffer, nullptr);
    }
}

TEST_F(ClientInit, ADownloadWithoutAFileOrABufferIsDroppedSilently) {
    for (int missing = 0; missing < 2; ++missing) {
        SCOPED_TRACE(missing);
        join(0, "Ann");
        pass();
        startDownload(0, 2048);
        if (missing == 0) {
            sv.slots[0].dlFile[0] = 0;
        } else {
            free(sv.slots[0].dlBuffer);
            sv.slots[0].dlBuffer = nullptr;
        }
        bodiesTo(0);
        engine.console.clear();
        // After ten seconds another init message would be due, so the empty result below means
        // that the dropping pass held it back. The advance also sets the new stateMs apart from
        // the one startDownload() stored.
        testctl::advanceMs(10000);
        pass();
        EXPECT_EQ(sv.slots[0].state, SLOT_INIT);
        EXPECT_EQ(sv.slots[0].stateMs, localClockMs());
        EXPECT_EQ(sv.slots[0].dlBuffer, nullptr);
        EXPECT_STREQ(sv.slots[0].dlFile, "");
        EXPECT_TRUE(bodiesTo(0).empty()) << "nothing in the pass that drops it";
        for (const auto& l : engine.console) EXPECT_EQ(l.find("File "), std::string::npos) << l;
    }
}

}  // namespace
