// Screenshot requests and the cvar range list through the entry points:
// what the players' clients get and what the module writes.
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "command_test.h"

namespace {

class ToPlayers : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        engine.connect(0, qvhost::Client{"^1Red^7Fox", "AA", "10.1.1.1:27960", ""});
        engine.connect(2, qvhost::Client{"GreenOwl", "CC", "10.1.1.3:27960", ""});
        start();
        // This second shows in the page index: the first requests are stamped 12:00:01, and those
        // made after a further 30 seconds 12:00:31.
        testctl::advanceMs(1000);
    }
    // The plain client texts that left since the last call whose first
    // letter is one of `kinds`, as (slot, text).
    std::vector<std::pair<int, std::string>> texts(const std::string& kinds) {
        for (int i = 0; i < 20; ++i) frame();
        std::vector<std::pair<int, std::string>> out;
        for (const auto& d : engine.sent) {
            // Nine bytes are the eight of framing and at least one of text, which keeps the look
            // at the last character below valid.
            if (d.bytes.size() < 9 || d.bytes.compare(0, 4, "QV_P") != 0) continue;
            std::string text = d.bytes.substr(8);
            EXPECT_EQ(text.back(), '\0');
            text.pop_back();
            if (kinds.find(text[0]) != std::string::npos) out.emplace_back(d.slot, text);
        }
        // Texts of the other kinds are forgotten too, so a test that needs two kinds from the same
        // frames must ask for both in one call.
        engine.sent.clear();
        return out;
    }
    std::string svss(const std::string& name) { return readFile(qvHome() + "svss/" + name); }
};

// The serial of an 'I' text, after checking the fixed fields around it.
long requestSerial(const std::string& text) {
    unsigned long token = 0;
    long serial = -1;
    int used = 0;
    // %n stores how many characters were consumed and does not count as a conversion, so the
    // result is 2. If the fixed fields after the serial differ, it is never reached and used stays
    // 0, which fails the length check.
    EXPECT_EQ(sscanf(text.c_str(), "I0 %lu %ld 320 240 50 50 1%n", &token, &serial, &used), 2) << text;
    EXPECT_EQ((size_t)used, text.size()) << text;
    return serial;
}

// Serials run up to 100 and then start again at 1. Starting from 99, the two players take 99 and
// 100, the settings file holds 101, and the next request is numbered 000001 and leaves 2 in the
// file.
TEST_F(ToPlayers, GetSsAsksEveryPlayerThenOneAndWrapsItsSerial) {
    reply("qv_sv_SsNext 99");
    EXPECT_EQ(reply("qv_sv_GetSs"), (std::vector<std::string>{"Screenshot 000099 Requested from 1  ^1Red^7Fox",
                                                               "Screenshot 000100 Requested from 3  GreenOwl",
                                                               "2 Screenshots Requested"}));
    auto sent = texts("I");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, 0);
    EXPECT_EQ(requestSerial(sent[0].second), 99);
    EXPECT_EQ(sent[1].first, 2);
    EXPECT_EQ(requestSerial(sent[1].second), 100);
    // The 19 characters are the 16 of the setting, CR LF and the first letter of the next line,
    // which shows that more settings follow.
    EXPECT_EQ(readFile(qvHome() + "qvsv.dat").substr(0, 19), "qv_sv_ssnext 101\r\nq");

    // The refused request uses up no serial and sends nothing to the player.
    EXPECT_EQ(reply("qv_sv_GetSs 3"),
              (std::vector<std::string>{
                  "Screenshot Request Ignored ... Less than 30 seconds have passed since last request.",
                  "0 Screenshots Requested"}));
    EXPECT_TRUE(texts("I").empty());

    // Exactly 30 seconds is enough. The name is then matched on any part of it and without regard
    // to letter case, so "owl" finds GreenOwl.
    testctl::advanceMs(30000);
    EXPECT_EQ(reply("qv_sv_GetSs \"owl\""), (std::vector<std::string>{"Screenshot 000001 Requested from 3  GreenOwl",
                                                                      "1 Screenshot Requested"}));
    sent = texts("I");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 2);
    EXPECT_EQ(requestSerial(sent[0].second), 1);
    EXPECT_EQ(readFile(qvHome() + "qvsv.dat").substr(0, 16), "qv_sv_ssnext 2\r\n");

    // The page is written when the request is made, and this text stands in it as long as no
    // picture comes back.
    for (const char* page : {"qv000099.htm", "qv000100.htm", "qv000001.htm"})
        EXPECT_EQ(svss(page), "<p> Screenshot was not returned by Client.\r\n") << page;
    // The GUIDs are the game's, in lower case, until a session start.
    EXPECT_EQ(svss("qvsvss.htm"),
              "<p> <a href=qv000099.htm target=_blank>000099</a> \"^1Red^7Fox\" ( ) "
              "GUID=aa                              (-) [2026.06.01 12:00:01]\r\n"
              "<p> <a href=qv000100.htm target=_blank>000100</a> \"GreenOwl\" ( ) "
              "GUID=cc                              (-) [2026.06.01 12:00:01]\r\n"
              "<p> <a href=qv000001.htm target=_blank>000001</a> \"GreenOwl\" ( ) "
              "GUID=cc                              (-) [2026.06.01 12:00:31]\r\n");
}

TEST_F(ToPlayers, PlayersLearnTheSizeOfTheCvarRangeList) {
    // The two bounds may come in either order; 125 30 is stored as 30 125.
    EXPECT_EQ(replyLine("qv_sv_Cvar cl_maxfps in 125 30"), "Cvar Check Added: cl_maxfps IN 30 125");
    EXPECT_EQ(texts("K"), (std::vector<std::pair<int, std::string>>{{0, "K1"}, {2, "K1"}}));
    EXPECT_EQ(replyLine("qv_sv_Cvar name include \"bad word\""), "Cvar Check Added: name INCLUDE \"BAD WORD\"");
    EXPECT_EQ(replyLine("qv_sv_CvarDel 1"), "Cvar Slot #1 (cl_maxfps) Deleted from Memory");
    // Both commands send their own K2. Deleting slot 1 does not move the second check down, so the
    // size told to players stays 2, the highest slot in use, while the listing counts only the 1
    // check left.
    EXPECT_EQ(texts("K"), (std::vector<std::pair<int, std::string>>{{0, "K2"}, {2, "K2"}, {0, "K2"}, {2, "K2"}}));
    EXPECT_EQ(reply("qv_sv_CvarList"),
              (std::vector<std::string>{"2: \"name\" INCLUDE \"BAD WORD\"", "End of Cvar Range Check List (1 listed)"}));
    EXPECT_EQ(replyLine("qv_sv_CvarEmpty"), "Cvar List (in Memory) has been Emptied");
    EXPECT_EQ(texts("K"), (std::vector<std::pair<int, std::string>>{{0, "K0"}, {2, "K0"}}));
}

TEST_F(ToPlayers, CvarAndBindQueriesReachThePlayersNamed) {
    // The part of a name picks one player, and leaving it out asks both. The 3 given to
    // CvarChanged is a slot counted from one, so its BH goes to slot 2.
    EXPECT_EQ(replyLine("qv_sv_CvarVal r_gamma fox"), "1 Cvar Query Sent");
    EXPECT_EQ(replyLine("QV_SV_BIND? \"+attack\""), "2 Bind Queries Sent");
    EXPECT_TRUE(reply("qv_sv_CvarChanged 3").empty());
    EXPECT_EQ(texts("B"), (std::vector<std::pair<int, std::string>>{
                              {0, "BAr_gamma"}, {0, "BE+attack"}, {2, "BE+attack"}, {2, "BH"}}));
}

}  // namespace
