// Module download requests and restarts through the message dispatch, with
// the chores sending the blocks: the announce, the refusals, the IP guard
// and the steering of a running download.
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>

#include "admin/other_commands.h"
#include "base/digest.h"
#include "base/outbound.h"
#include "name_fixture.h"
#include "protocol/client_messages.h"

namespace {

using Lines = std::vector<std::string>;

class ModuleDownloads : public NameTest {
protected:
    // The limit of 12 is what the table of refusals counts against: 11 other downloads leave room
    // for one more, 12 do not.
    void SetUp() override {
        NameTest::SetUp();
        sv.startMs = localClockMs();
        sv.qv_sv_maxConUpdates = 12;
        sv.qv_sv_updategrace = 100000;
        mkdir((dir + "/htm").c_str(), 0755);
    }
    // The guard list and the download buffers outlive a single test. A guard left behind for
    // 10.0.0. would remove the players of the next test, so both go before the base class clears
    // up.
    void TearDown() override {
        tableFree(ipGuardList);
        for (auto& s : sv.slots) releaseDownload(s);
        NameTest::TearDown();
    }
    std::string updateFile(const std::string& name, int size) {
        std::string b;
        // 13 * 1024 is a multiple of 256, so i * 13 alone would repeat every 1024 bytes. Adding i
        // / 1024 makes the blocks differ: byte 0 is 0, byte 1024 is 1. A block sent twice or out
        // of order thus changes the text.
        for (int i = 0; i < size; ++i) b += (char)(i * 13 + i / 1024);
        writeFile(dir + "/htm/" + name, b);
        return b;
    }
    static std::string md5Of(const std::string& b) {
        char hex[33];
        md5Hex(b.data(), b.size(), hex);
        return hex;
    }
    // The dispatch gets a writable buffer, and the length passed leaves out the end zero that
    // follows the text.
    void message(int slot, const std::string& m) {
        buffer.assign(m);
        buffer.push_back('\0');
        sv_processMessagePacket(game, slot, (int)m.size(), &buffer[0]);
    }
    // The plain bodies sent to `slot` since the last call.
    Lines bodiesTo(int slot) {
        // One flush for each place of the ring, so that messages still queued are sent before they
        // are collected.
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        Lines out;
        for (const auto& d : engine.sent) {
            if (d.slot != slot) continue;
            EXPECT_EQ(d.bytes.compare(0, 4, "QV_P"), 0);
            // Eight bytes precede the body, the first four being QV_P. Init messages, which start
            // with "Cl ", are left out, since they come at their own times and would upset the
            // counts.
            std::string body = d.bytes.substr(8);
            if (body.compare(0, 3, "Cl ") != 0) out.push_back(body);
        }
        // This forgets what went to the other slots too, so a test can ask for one slot only per
        // step.
        engine.sent.clear();
        return out;
    }
    // A player in INIT, its init message taken.
    void joined(int slot, const std::string& name = "Ann") {
        // The pass lets the server notice the client and bring the slot to INIT; the last call
        // throws away what was sent on the way.
        join(slot, name);
        pass();
        bodiesTo(slot);
    }
    struct Block {
        int ms;
        int number;
    };
    // Passes every 100 ms for `ms`; the blocks sent to slot 0.
    std::vector<Block> blocksFor(int ms, std::string* bytes = nullptr) {
        std::vector<Block> out;
        // The first pass runs at once and the clock moves only before the later ones, so 3000 ms
        // makes 31 passes. The times count from the start of this call, not of the download.
        for (int t = 0; t <= ms; t += 100) {
            if (t) testctl::advanceMs(100);
            pass();
            for (const auto& b : bodiesTo(0)) {
                EXPECT_EQ(b[0], 'H');
                // The number follows the H as two bytes, high byte first: 1 and 2 give 258. The
                // file's bytes start at offset 3.
                int n = ((unsigned char)b[1] << 8) | (unsigned char)b[2];
                out.push_back({t, n});
                if (bytes) *bytes += b.substr(3);
            }
        }
        return out;
    }
    static std::string nul(const std::string& t) { return t + std::string(1, '\0'); }
    std::string buffer;
};

TEST_F(ModuleDownloads, ARequestAnnouncesTheFileAndTheChoresSendItHalfASecondApart) {
    const std::string bytes = updateFile("la001085.htm", 5000);
    joined(0);
    // A key is planted so that the check for an empty one below proves that the request clears it.
    trf(sv.slots[0].packetKey, sizeof sv.slots[0].packetKey, "%s", "k3y");
    message(0, "El 1085 1080");
    EXPECT_TRUE(engine.consoleHas(
        "Download request for qvag (l 1080 -> 1085) from (slot# 1 [0,1]) 10.0.0.1:27960 Ann"));
    EXPECT_EQ(bodiesTo(0), Lines{nul("G5000 " + md5Of(bytes) + " la001085.htm")});
    const stSvSlot& s = sv.slots[0];
    EXPECT_EQ(s.state, SLOT_UPDT);
    EXPECT_STREQ(s.dlFile, "htm/la001085.htm");
    EXPECT_STREQ(s.packetKey, "");

    engine.console.clear();
    message(0, "Fl 1090 1080");
    EXPECT_FALSE(engine.consoleHas("Download request for qvcl (l 1080 -> 1090) from (slot# 1 [0,2]) 10.0.0.1:27960 Ann"));
    EXPECT_STREQ(s.dlFile, "htm/la001085.htm") << "a second request is refused while one runs";

    std::string got;
    std::vector<Block> sent = blocksFor(3000, &got);
    // 5000 bytes are four blocks of 1024 and one of 904.
    ASSERT_EQ(sent.size(), 5u);
    for (size_t k = 0; k < sent.size(); ++k) {
        EXPECT_EQ(sent[k].number, (int)k);
        if (k) {
            EXPECT_GE(sent[k].ms - sent[k - 1].ms, 500);
        }
    }
    EXPECT_EQ(got, bytes);
}

TEST_F(ModuleDownloads, RestartsSteerTheBlocksAndTheTwentiethIsIgnored) {
    const std::string bytes = updateFile("wc001234.htm", 5000);
    joined(0);
    message(0, "FW 1234 1200");
    const std::string announce = nul("G5000 " + md5Of(bytes) + " wc001234.htm");
    EXPECT_EQ(bodiesTo(0), Lines{announce});
    // At 500 ms apart the blocks leave at 0, 500 and 1000 ms, and the last 200 ms bring none.
    ASSERT_EQ(blocksFor(1200).size(), 3u) << "blocks 0, 1 and 2";

    message(0, "OUPDa1");
    std::vector<Block> after = blocksFor(3000);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].number, 1);
    // The new times start 1200 ms after the first count, and block 2 left at 1000. Block 1 may
    // therefore come no earlier than 3500 on the first count, which is 2300 on the new one.
    EXPECT_GE(after[0].ms + 1200, 1000 + 2500) << "2500 ms after the last block";

    // A restart without a number announces the file again and begins at block 0, without the long
    // wait of a numbered one.
    message(0, "OUPDa-");
    EXPECT_EQ(bodiesTo(0), Lines{announce});
    after = blocksFor(600);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0].number, 0);

    engine.console.clear();
    const int counted = sv.slots[0].dlRestarts;
    message(0, "OXYZ");
    EXPECT_TRUE(engine.consoleHas("Invalid Restart Packet: XYZ"));
    EXPECT_EQ(sv.slots[0].dlRestarts, counted);

    while (sv.slots[0].dlRestarts < 19) message(0, "OUPDa1-2");
    // The hyphen is passed over, so "1-2" reads as block 12. No pass runs here, so this number
    // past the end does not yet end the download.
    EXPECT_EQ(sv.slots[0].dlOffset, 12);
    message(0, "OUPDa3");
    EXPECT_EQ(sv.slots[0].dlOffset, 12) << "the 20th restart is ignored";
}

TEST_F(ModuleDownloads, ABlockNumberPastTheEndSendsNoBlockAndEndsTheDownload) {
    // Block 4194305 times 1024 is 2^32 + 1024, which in 32 bits would wrap to the valid offset
    // 1024. Block 5 would start at 5120, just past the 5000 bytes, and the last number does not
    // fit 32 bits at all.
    for (const char* restart : {"OUPDa4194305", "OUPDa5", "OUPDa99999999999"}) {
        SCOPED_TRACE(restart);
        engine.disconnect(0);
        pass();
        updateFile("la001085.htm", 5000);
        joined(0);
        message(0, "El 1085 1080");
        bodiesTo(0);
        message(0, restart);
        EXPECT_TRUE(blocksFor(12000).empty());
        EXPECT_EQ(sv.slots[0].state, SLOT_INIT);
        EXPECT_EQ(sv.slots[0].dlBuffer, nullptr);
    }
}

TEST_F(ModuleDownloads, RefusedRequestsServeNothing) {
    // The bounds are tried from both sides: 1000000 bytes are served and 1000001 are not, and 11
    // other downloads are accepted where 12 are not.
    struct Case {
        const char* what;
        const char* request;
        int fileSize;  // -1: no file
        int othersDownloading;
        const char* line;
    } cases[] = {
        {"served", "El 1085 1080", 1000000, 11, nullptr},
        {"limit reached by the others", "El 1085 1080", 5000, 12, nullptr},
        {"missing file", "El 1085 1080", -1, 0, "Critical Error - Local File %s/htm/la001085.htm Not Found"},
        {"empty file", "El 1085 1080", 0, 0, nullptr},
        {"too large", "El 1085 1080", 1000001, 0, nullptr},
        {"no tokens", "E", 5000, 0, nullptr},
        {"unknown platform", "Ex 1085 1080", 5000, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The marks that the previous case left in the other slots would count towards the limit,
        // so they go first.
        for (int i = 0; i < QV_SLOTS; ++i) releaseDownload(sv.slots[i]);
        engine.disconnect(0);
        pass();
        unlink((dir + "/htm/la001085.htm").c_str());
        if (c.fileSize >= 0) updateFile("la001085.htm", c.fileSize);
        joined(0);
        // A file name in dlFile is enough to make a slot count as downloading; no buffer is
        // needed.
        for (int i = 1; i <= c.othersDownloading; ++i) trf(sv.slots[i].dlFile, 256, "%s", "htm/lc001000.htm");
        engine.console.clear();
        message(0, c.request);
        const bool served = strcmp(c.what, "served") == 0;
        EXPECT_EQ(sv.slots[0].state, served ? SLOT_UPDT : SLOT_INIT);
        EXPECT_EQ(bodiesTo(0).size(), served ? 1u : 0u);
        if (!served) {
            EXPECT_EQ(sv.slots[0].dlBuffer, nullptr);
            EXPECT_STREQ(sv.slots[0].dlFile, "");
        }
        if (c.line) {
            char expected[700];
            trf(expected, sizeof expected, c.line, dir.c_str());
            EXPECT_TRUE(engine.consoleHas(expected));
        }
        int others = 0;
        // 17 is the length of "Download request ". What remains must be the one error line of the
        // missing file, or nothing.
        for (const auto& l : engine.console) others += l.compare(0, 17, "Download request ") != 0;
        EXPECT_EQ(others, c.line ? 1 : 0) << "refusals are silent";
    }
}

TEST_F(ModuleDownloads, TheEighthUnconfirmedRequestAddsAnIpGuardThatRemovesThePlayer) {
    joined(4, "Eve");  // 10.0.0.5
    for (int i = 1; i <= 7; ++i) {
        // With the time of the last request cleared, the seven requests can follow each other
        // without moving the clock.
        sv.slots[4].dlRequestMs = 0;
        message(4, "Ex 1085 1080");
    }
    EXPECT_EQ(ipGuardList.count, 0);
    EXPECT_EQ(drops(4), 0);
    message(4, "Ex 1085 1080");
    EXPECT_TRUE(engine.consoleHas("Added IP Guard: 10.0.0.5"));
    EXPECT_EQ(drops(4, "Visit quorvane.net to manually update your QV Files"), 1);

    engine.clearRecords();
    joined(4, "Eve");
    // He is marked confirmed this time, so the removal can come only from the guard and not from
    // the count of unconfirmed requests.
    sv.slots[4].confirmed = 1;
    message(4, "Ex 1085 1080");
    EXPECT_EQ(drops(4), 1) << "again at his return, confirmed or not";

    // 10.0.0.52 is another host than 10.0.0.5.
    engine.clearRecords();
    joined(51, "Zed");
    ASSERT_STREQ(sv.slots[51].address, "10.0.0.52:27960");
    message(51, "Ex 1085 1080");
    EXPECT_EQ(drops(51), 0);
    EXPECT_TRUE(engine.consoleHas("Download request for qvag (x 1080 -> 1085) from (slot# 52 [0,1]) 10.0.0.52:27960 Zed"));
}

TEST_F(ModuleDownloads, AGuardEndingInADotIsANetworkPrefix) {
    addIpGuard(game, "10.0.0.");
    addIpGuard(game, "host.example");
    joined(51, "Zed");
    message(51, "Ex 1 1");
    EXPECT_EQ(drops(51), 1);
}

}  // namespace
