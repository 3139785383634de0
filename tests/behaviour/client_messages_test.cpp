// Client messages through the entry points of a loaded module, framed as the
// players' client module frames them: client ready and its notice, the
// session start with the GUID, parked violation reports and player rcon.
#include <stdlib.h>

#include <string>
#include <vector>

#include "client_framing.h"
#include "command_test.h"
#include "name_registration_service.h"

namespace {

using Lines = std::vector<std::string>;

const char kGuidOfToken[] = "edd99a5bad8be120aa2df94a5a981f36";  // token "Token-42"
const char kGuidOfEmpty[] = "2762ee2b6be70b6fff2defbf5389c11c";
const char kGuidOfNone[] = "8eadcf1ef20efea5f8754d63ef8c9aa5";
const std::string kId("\xA1\x00\x5C\x0E", 4);

class ClientMessages : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        testctl::setResolver([](const std::string&) { return std::string(); });
    }
    // A started module with one player in slot 0, in state INIT.
    void startWithPlayer(const std::string& name = "Ann", const std::string& address = "10.0.0.5:27960") {
        start();
        engine.connect(0, qvhost::Client{name, "ENGINEGUID", address, ""});
        frames(2);
        engine.clearRecords();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // One client message, plain with the session id, and the frames that take it.
    void send(const std::string& message, const std::string& id = kId, int slot = 0) {
        ASSERT_EQ(event(QV_EV_PACKET, slot,
                        qvhost::framePlainPacket(reinterpret_cast<const unsigned char*>(id.data()), message)),
                  nullptr);
        frames(2);
    }
    void session(const std::string& text, const std::string& id = kId) { send("J" + id + text, id); }
    // What the slot's client read, each text with the id it was framed with;
    // not the init messages, which go out every 10 s until the client is up.
    struct Text {
        std::string id;
        std::string text;
        bool operator==(const Text& o) const { return id == o.id && text == o.text; }
    };
    std::vector<Text> textsTo(int slot) {
        frames(6);
        std::vector<Text> out;
        for (const auto& d : engine.sent) {
            if (d.slot != slot) continue;
            auto t = qvhost::decodeModuleDatagram(d.bytes, "");
            EXPECT_EQ(t.framing, qvhost::DecodedText::Plain);
            if (t.text.compare(0, 3, "Cl ") == 0) continue;
            out.push_back({std::string(reinterpret_cast<const char*>(t.sessionId), 4), t.text});
        }
        engine.sent.clear();
        return out;
    }
    Lines calls(const std::string& name) const {
        Lines out;
        for (const auto& c : engine.calls)
            if (c.name == name) out.push_back(c.argument);
        return out;
    }
    int linesStarting(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : engine.console) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    static std::string nul(const std::string& s) { return s + std::string(1, '\0'); }
    static std::string notice(const std::string& items) {
        return nul("AWARNING: ^7QV Kicks for " + items + " on this Server");
    }
    const std::string noId = std::string(4, '\0');
    const std::string askClaims = std::string("BI", 3);
};

// A screenshot's page is written by the frame that takes its announce, and
// a transfer that ends in that frame leaves the page of its end.
TEST_F(ClientMessages, AScreenshotPageIsWrittenByTheFrameOfItsAnnounce) {
    startWithPlayer();
    reply("qv_sv_SsNext 7");
    reply("qv_sv_GetSs 1");
    const std::string wrong(32, 'A'), bytes(1500, 'x');
    const auto packet = [](const std::string& m) {
        return qvhost::framePlainPacket(reinterpret_cast<const unsigned char*>(kId.data()), m);
    };
    const auto chunk = [&](int n) { return "H" + std::string(1, '\0') + (char)n + 'q' + bytes.substr(n * 1024u, 1024); };
    send("G1500 " + wrong + " qv000007.png");
    EXPECT_EQ(readFile(qvHome() + "svss/qv000007.htm"), "<p> Screenshot transfer was incomplete.\r\n");

    testctl::advanceMs(30000);
    reply("qv_sv_GetSs 1");
    for (const std::string& m : {"G1500 " + wrong + " qv000008.png", chunk(0), chunk(1)})
        ASSERT_EQ(event(QV_EV_PACKET, 0, packet(m)), nullptr);
    frames(2);
    EXPECT_EQ(readFile(qvHome() + "svss/qv000008.htm"), "<p> Screenshot transfer was corrupted.\r\n");
    EXPECT_EQ(readFile(qvHome() + "svss/qv000007.htm"), "<p> Screenshot transfer was incomplete.\r\n");
}

TEST_F(ClientMessages, ReadyIsAnsweredByTheNoticeAndTheClaimsRequestOnce) {
    startWithPlayer();
    for (const char* line : {"qv_sv_changePeriod 30", "qv_sv_dupNameGrace 20", "qv_sv_aliasmaxenforce 1",
                             "qv_sv_aliasmax 3"})
        reply(line);
    // No session yet: any id is taken, and the texts carry none.
    send("Dw", kId);
    EXPECT_EQ(textsTo(0), (std::vector<Text>{{noId, notice("Name Spamming and Name Stealing and Non-standard "
                                                            "Characters and More than 3 Aliases and All QV "
                                                            "Restrictions")},
                                              {noId, askClaims}}));
    send("Dl", kId);
    EXPECT_TRUE(textsTo(0).empty());

    engine.connect(1, qvhost::Client{"Bo", "X", "10.0.0.6:27960", ""});
    frames(2);
    for (const char* line : {"qv_sv_changePeriod 999", "qv_sv_dupNameGrace 0", "qv_sv_extChar 1", "qv_sv_aliasmax 1",
                             "qv_sv_restrictions 0"})
        reply(line);
    send("Dm", kId, 1);
    EXPECT_EQ(textsTo(1), (std::vector<Text>{{noId, notice("More than 1 Alias")}, {noId, askClaims}}));

    engine.connect(2, qvhost::Client{"Cy", "Y", "10.0.0.7:27960", ""});
    frames(2);
    reply("qv_sv_aliasmaxenforce 0");
    send("Dw", kId, 2);
    EXPECT_EQ(textsTo(2), (std::vector<Text>{{noId, askClaims}}));
}

TEST_F(ClientMessages, SessionStartComputesTheGuidTheSameInEveryModule) {
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        startWithPlayer();
        reply("QV_SV_SETCLVER 1072");
        reply("qv_sv_mod 1");
        engine.clearRecords();
        session("Token-42");
        EXPECT_EQ(engine.consoleCount(std::string("Player GUID Computed ") + kGuidOfToken +
                                      "(-) (slot #1) 10.0.0.5:27960 Ann"),
                  1);
        session("TOKEN-42 more");
        EXPECT_EQ(linesStarting("Player GUID Computed "), 1);
        EXPECT_EQ(calls("Cvar_Set"), (Lines{std::string("guid_qv_01 ") + kGuidOfToken,
                                           std::string("guid_qv_01 ") + kGuidOfToken}));
        // Its texts from now on echo the session's id.
        send("Dw");
        auto texts = textsTo(0);
        ASSERT_FALSE(texts.empty());
        for (const Text& t : texts) EXPECT_EQ(t.id, kId);
        unload();
        engine.disconnect(0);
    }
}

TEST_F(ClientMessages, SessionTextsAndClientVersions) {
    struct Case {
        const char* what;
        const char* version;
        std::string text;
        std::string cvar;  // "" = no GUID set
        const char* line;  // a line that must be printed
    } cases[] = {
        {"none", "1072", "None of it", "guid_qv_01 NO_GUID", "Player GUID Computed NO_GUID(-) (slot #1)"},
        {"quoted none", "1072", "\"none\"", std::string("guid_qv_01 ") + kGuidOfNone, "Player GUID Computed"},
        {"blanks", "1072", "    ", std::string("guid_qv_01 ") + kGuidOfEmpty, "Player GUID Computed"},
        {"empty text", "1072", "", "", "Empty GUID (slot #1) INIT 10.0.0.5:27960 Ann"},
        {"client 995", "995", "Token-42", "", nullptr},
        {"client 996", "996", "Token-42", std::string("guid_qv_01 ") + kGuidOfToken, "Player GUID Computed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startWithPlayer();
        reply(std::string("QV_SV_SETCLVER ") + c.version);
        reply("qv_sv_mod 1");
        engine.clearRecords();
        session(c.text);
        EXPECT_EQ(calls("Cvar_Set"), c.cvar.empty() ? Lines{} : Lines{c.cvar});
        if (c.line) EXPECT_EQ(linesStarting(c.line), 1) << ::testing::PrintToString(engine.console);
        else EXPECT_TRUE(engine.console.empty()) << ::testing::PrintToString(engine.console);
        unload();
        engine.disconnect(0);
    }
}

TEST_F(ClientMessages, FourthSessionChangeRaises132WithAKickOf0Minutes) {
    startWithPlayer();
    reply("QV_SV_SETCLVER 1072");
    engine.clearRecords();
    for (const char* id : {"AAAA", "BBBB", "CCCC", "DDDD"}) session("Token-42", id);
    EXPECT_TRUE(calls("DropClient").empty());
    session("Token-42", "EEEE");
    EXPECT_EQ(linesStarting(std::string("VIOLATION (COMFAIL) #132: Ann (slot #1) Too Many Session Restarts (4) [") +
                            kGuidOfToken + "(-) 10.0.0.5:27960]"),
              1);
    EXPECT_EQ(calls("DropClient"),
              Lines{"0 You have been kicked via Quorvane (for 0 minutes) ... Too Many Session Restarts (4)"});
    EXPECT_EQ(reply("qv_sv_BanList"), Lines{"End of Ban List (0 of 0 displayed)"});
}

TEST_F(ClientMessages, ReportIsParkedAndRaisedLaterIntoTheCheatLog) {
    startWithPlayer("Cat");
    reply("QV_SV_SETCLVER 1072");
    session("Token-42");
    send("Dw");
    textsTo(0);
    engine.clearRecords();
    // The longest back-dating: due a little more than 10 s after it came.
    testctl::setRandom([] { return 29999; });
    send("T50001");
    send("T10008");  // ignored while one is parked
    testctl::advanceMs(10000);
    frames(2 * 64);
    EXPECT_TRUE(calls("DropClient").empty()) << "not due at its pulse turn";
    EXPECT_FALSE(fileExists(qvHome() + "sv_cheat.log"));
    testctl::advanceMs(200);
    // Raised on the slot's pulse turn, which comes round once in 64 passes.
    frames(2 * 64);
    const std::string reason = "Violation (AIMBOT) #50001";
    std::string log = readFile(qvHome() + "sv_cheat.log");
    EXPECT_NE(log.find(std::string("] VIOLATION (AIMBOT) #50001: Cat (slot #1) ") + reason + " [" + kGuidOfToken +
                       "(-) 10.0.0.5:27960]\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(calls("DropClient"), Lines{"0 You have been kicked via Quorvane (for 2 minutes) ... " + reason});
    EXPECT_EQ(linesStarting("Kick Command Issued (" + reason + ") for (1) Cat"), 1);
    EXPECT_EQ(textsTo(0), (std::vector<Text>{{kId, nul("ARemoving \"Cat\" (2 minutes) " + reason)},
                                              {kId, nul("T" + reason)}}));
    Lines bans = reply("qv_sv_BanList");
    ASSERT_EQ(bans.size(), 2u);
    EXPECT_EQ(bans[0].find(std::string(kGuidOfToken) + " {0/2} \"Cat\""), 4u) << bans[0];
    // 10008 was never parked: nothing more is raised.
    engine.clearRecords();
    testctl::advanceMs(60000);
    frames(4);
    EXPECT_TRUE(calls("DropClient").empty());
}

TEST_F(ClientMessages, ParkedReportDiesWithTheConnection) {
    startWithPlayer("Cat");
    testctl::setRandom([] { return 0; });
    send("T50001");
    engine.disconnect(0);
    frames(2);
    engine.connect(0, qvhost::Client{"Dog", "G", "10.0.0.9:27960", ""});
    frames(2);
    testctl::advanceMs(41000);
    frames(4);
    EXPECT_TRUE(calls("DropClient").empty());
    EXPECT_FALSE(fileExists(qvHome() + "sv_cheat.log"));
}

TEST_F(ClientMessages, PlayerRconRunsWhatTheListPermits) {
    startWithPlayer("Dee");
    reply("QV_SV_SETCLVER 1072");
    reply("QV_SV_RCON 50 map");
    reply("QV_SV_RCON 10 map_restart");
    reply("qv_sv_PowerDef 20");
    session("Token-42");
    engine.clearRecords();
    send("Vmap_restart");  // not ready yet: state INIT
    EXPECT_TRUE(calls("Cmd_Exec").empty());
    send("Dw");
    const std::string say = std::string("say QV_RCON map_restart from ") + (kGuidOfToken + 28) + " Dee";
    send("Vmap_restart");
    EXPECT_EQ(calls("Cmd_Exec"), (Lines{say, "map_restart"}));
    EXPECT_TRUE(engine.consoleHas(say.substr(4)));
    engine.clearRecords();
    send("VMAP vrdm3");  // the map entry fits, and needs 50
    send("Vmap_restart;quit");
    send("Vstatus");
    EXPECT_TRUE(calls("Cmd_Exec").empty());
}

// The service's answer arrives as the game delivers outside datagrams:
// event 13 from slot -1. From then on the protected-name rule judges the
// player at its next pass, with the answer just stored.
TEST_F(ClientMessages, ARegistrationReplyIsJudgedByTheProtectedNameRuleAtTheNextPass) {
    testctl::setResolver([](const std::string& h) { return h == "names.quorvane.net" ? "192.0.2.9" : ""; });
    startWithPlayer("^1[XY]^7Al");
    engine.connect(1, qvhost::Client{"[XY]Bo", "ENGINEGUID2", "10.0.0.6:27960", ""});
    reply("QV_SV_PROTECTTAG 7 [XY]");
    engine.clearRecords();
    send("R[XY] tokA 0");
    send("R[XY] tokB 0", kId, 1);
    Lines requests;
    std::vector<qvhost::NameRegRequest> read;
    for (const auto& d : engine.sent) {
        if (d.slot >= 0 || d.address != "192.0.2.9" || d.port != 24360) continue;
        requests.push_back(d.bytes);
        read.emplace_back();
        EXPECT_TRUE(qvhost::readNameRegRequest(d.bytes, &read.back())) << d.bytes;
    }
    ASSERT_EQ(requests, (Lines{nul("KRNR \"0 0\" \"[XY]Al\" \"[XY]\" \"tokA\""),
                               nul("KRNR \"1 0\" \"[XY]Bo\" \"[XY]\" \"tokB\"")}));
    // The stand-in service answers each request with the number chosen here.
    // Events are taken on every other frame: the frames until the reply's
    // log line shows that it was handled.
    auto answer = [&](const qvhost::NameRegRequest& r, long number, const std::string& status,
                      const std::string& logged) {
        ASSERT_EQ(event(QV_EV_PACKET, -1, qvhost::nameRegReply(r, number, status, r.token)), nullptr);
        for (int i = 0; i < 2 && !engine.consoleHas(logged); ++i) frame();
        EXPECT_TRUE(engine.consoleHas(logged));
    };
    const std::string al = " ^1[XY]^7Al (slot 1) ", bo = " [XY]Bo (slot 2) ";
    // A pass a second, two frames to each.
    auto seconds = [&](int n) {
        for (int i = 0; i < 2 * n; ++i) {
            testctl::advanceMs(500);
            frame();
        }
    };
    const std::string raised = "VIOLATION (PROTECTED NAME) #114: ";
    seconds(2);
    // Al holds the tag under its number; Bo's registration is another one.
    answer(read[0], 7, "Clan XY", al + "*REGISTERED \"[XY]\"(7) Clan XY");
    answer(read[1], 12, "Clan XY", bo + "*REGISTERED \"[XY]\"(12) Clan XY");
    EXPECT_EQ(linesStarting(raised), 0);
    seconds(1);
    EXPECT_EQ(linesStarting(raised + "[XY]Bo (slot #2) Protected Name: [XY]"), 1)
        << "at the next pass, not once the 15 s of a new name are over";
    seconds(100);
    EXPECT_EQ(linesStarting(raised + "^1[XY]^7Al"), 0);
    // Long after his name's checks ended, the service withdraws Al's number.
    answer(read[0], -5, "", al + "Supplied INVALID QV Name Registration Information");
    EXPECT_EQ(linesStarting(raised + "^1[XY]^7Al"), 0);
    seconds(1);
    EXPECT_EQ(linesStarting(raised + "^1[XY]^7Al (slot #1) Protected Name: [XY]"), 1);
}

}  // namespace
