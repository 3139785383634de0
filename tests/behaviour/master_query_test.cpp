/*
 * Checks when the module queries its security servers and which one is next, by moving a
 * controlled clock and counting the requests sent. Time is moved by hand between batches of
 * frames, which lets the tests stop one millisecond before a turn is due. Each look at the sent
 * datagrams also empties them, so every check covers only the time since the last one.
 */
#include "module_fixture.h"

namespace {

class MasterQueries : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testctl::setResolver([](const std::string& name) {
            for (int i = 1; i <= 4; ++i)
                if (name == "SEC" + std::to_string(i) + ".QUORVANE.NET") return "10.9.0." + std::to_string(i);
            return std::string();
        });
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
    }
    void frames(int n = 8) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The places asked for security information since the last call (1 to 4),
    // each request followed at once by the one for the first pattern file.
    std::vector<int> queried() {
        std::vector<int> out;
        const std::string info = "\" file \"qvsec.sv\" header \"\xFF\xFF\xFF\xFFQV_S\" rate \"1\"";
        const std::string pattern = "\" file \"qvpat.1\" header \"\xFF\xFF\xFF\xFFQV_S\" rate \"1\"";
        for (size_t i = 0; i < engine.sent.size(); ++i) {
            const qvhost::Datagram& d = engine.sent[i];
            if (d.bytes.find(info) == std::string::npos) continue;
            out.push_back(d.address.back() - '0');
            // The pattern request must be the very next datagram and go to the same address; the
            // index test keeps the look ahead inside the list.
            EXPECT_TRUE(i + 1 < engine.sent.size() && engine.sent[i + 1].bytes.find(pattern) != std::string::npos &&
                        engine.sent[i + 1].address == d.address);
        }
        engine.sent.clear();
        return out;
    }
};

TEST_F(MasterQueries, TheFirstTurnComesTwoMinutesAfterStartUpAndTheUpdateCommandTakesOneAtOnce) {
    load();
    engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
    frames();
    EXPECT_TRUE(queried().empty()) << "the start-up's call sends nothing";
    // One millisecond short of the 120000 that make two minutes.
    testctl::advanceMs(119999);
    frames();
    EXPECT_TRUE(queried().empty());
    testctl::advanceMs(1);
    frames();
    std::vector<int> first = queried();
    ASSERT_EQ(first.size(), 1u);
    // The test does not assume which server comes first and derives the rest from the one it saw.
    int place = first[0];
    std::string host = "SEC" + std::to_string(place) + ".QUORVANE.NET";
    EXPECT_TRUE(engine.consoleHas("Master Query Sent to (" + host + ") 10.9.0." + std::to_string(place)));

    command("qv_sv_Update");
    frames();
    // The places go round: after 1 comes 2, after 4 comes 1.
    int next = place % 4 + 1;
    EXPECT_EQ(queried(), std::vector<int>{next});
    std::string db = readFile(qvHome() + "qvsv.db");
    for (int i = 1; i <= 4; ++i) {
        int count = i == place || i == next ? 1 : 0;
        // Server numbers in the file are one above the place, so SEC1 is server 2. The last field
        // counts the queries: 1 for the two servers asked, 0 for the others.
        EXPECT_NE(db.find("<p> S " + std::to_string(i + 1) + " SEC" + std::to_string(i) + ".QUORVANE.NET 24305 " +
                          std::to_string(count) + "\r\n"),
                  std::string::npos)
            << db;
    }
    // The command restarted the wait, so one millisecond below 1200000 nothing may be sent.
    testctl::advanceMs(1199999);
    frames();
    EXPECT_TRUE(queried().empty()) << "twenty minutes from the command's turn";
}

TEST_F(MasterQueries, NoneInLanMode) {
    load();
    command("qv_sv_lan 1");
    engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
    frames();
    // Well past the two minutes after which a first turn would come; the command below must not
    // force one either.
    testctl::advanceMs(1200000);
    frames();
    command("qv_sv_Update");
    frames();
    EXPECT_TRUE(queried().empty());
}

}  // namespace
