// A pattern file and the masters' security information, received from the
// stand-in file server the way every transfer comes in, reach two ready
// players through the housekeeping pass: the probe, the list message and the
// pattern entries.
#include <algorithm>

#include "client_framing.h"
#include "master_server.h"
#include "protocol/client_messages.h"
#include "supervision/housekeeping.h"
#include "transfer_fixture.h"

namespace {

using Texts = std::vector<std::pair<int, std::string>>;

class PatternDelivery : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        sv.clientVersion = 1072;
        names["SEC.A.NET"] = "10.0.0.1";
        sv.securityDbLoaded = 1;
    }
    // Client texts queued since the last call, by slot.
    Texts texts() {
        Texts out;
        for (const qvhost::Datagram& d : sent()) {
            if (d.slot < 0) continue;
            qvhost::DecodedText t = qvhost::decodeModuleDatagram(d.bytes, "");
            if (t.framing != qvhost::DecodedText::NotClientText) out.emplace_back(d.slot, t.text.c_str());
        }
        return out;
    }
    // The session starts (the GUID comes from its token), then the client
    // reports ready.
    void ready(int slot) {
        const char id[4] = {0x51, 0x56, 0, (char)slot};
        std::string start = "J" + std::string(id, 4) + "Token-" + std::to_string(slot);
        start.push_back(0);
        sv_processMessagePacket(game, slot, (int)start.size() - 1, &start[0]);
        char message[] = "Dl";
        sv_processMessagePacket(game, slot, 2, message);
        ASSERT_STRNE(sv.slots[slot].guid, "?");
        ASSERT_EQ(sv.slots[slot].state, SLOT_OK);
    }
};

TEST_F(PatternDelivery, AReceivedPatternFileGivesReadyPlayersTheProbeTheListMessageAndTheEntries) {
    server.files["qvsec.sv"] =
        qvhost::SecurityText().server(2, "SEC.A.NET", 24305).mirror("FILES.EXAMPLE.NET", 27000).str();
    // A probe for this client version, a list-message record (its item
    // 0x1ff marks it) and an entry for the 'S' texts.
    server.files["qvpat.1"] = "<p> x 21072 5 3 5a 2 3\r\n<p> x 7 9 2 1ff 2\r\n<p> x 10 ff 3 1 ab 1000\r\n";
    deliverAll(ask("qvsec.sv"));
    deliverAll(ask("qvpat.1"));
    sent();

    engine.connect(1, qvhost::Client{"Ann", "0123456789abcdef0123456789abcd01", "10.0.0.2:27960", ""});
    engine.connect(2, qvhost::Client{"Bob", "0123456789abcdef0123456789abcd02", "10.0.0.3:27960", ""});
    sv_generalHousekeeping(game);
    ASSERT_TRUE(engine.consoleHas("Received Master Security Information"));
    ASSERT_EQ(patternList.count, 3);
    ready(1);
    ready(2);
    Texts got = texts();
    // Two turns of the pulse slot over both players.
    for (int pass = 0; pass < 130; ++pass) {
        testctl::advanceMs(100);
        sv_generalHousekeeping(game);
        for (auto& t : texts()) got.push_back(t);
    }
    for (int slot : {1, 2}) {
        SCOPED_TRACE(slot);
        auto count = [&](const std::string& text) {
            return std::count(got.begin(), got.end(), std::make_pair(slot, text));
        };
        EXPECT_EQ(count("BZ 5 2"), 1) << "one probe a minute";
        EXPECT_EQ(count("BL7 9 ff02"), 1) << "the list message once";
        EXPECT_EQ(count("S<p> q 21072 5 3 5a 2 3 <p> x 10 ff 3 1 ab 1000 "), 1) << "entries but the list record";
    }
}

}  // namespace
