// The ban server's replies through the entry points of a loaded module,
// with the stand-in ban server on the other side: its datagrams arrive as
// the game delivers outside datagrams, from no player's slot.
#include <string>
#include <vector>

#include "ban_server.h"
#include "client_framing.h"
#include "command_test.h"

namespace {

using Lines = std::vector<std::string>;

const char kBanHost[] = "VRK-b.quorvane.net";
const char kBanAddr[] = "192.0.2.9";
const char kToken[] = "5a3c0f7e91d24b68a0e1c3f597b2d4e6";
const char kGuidOfToken[] = "edd99a5bad8be120aa2df94a5a981f36";  // token "Token-42"
const char kGuidOfOther[] = "1b0f7f1e3c5a4b2d9e8f7a6b5c4d3e2f";
const std::string kId("\xA1\x00\x5C\x0E", 4);

class BanServerReplies : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        testctl::setResolver([](const std::string& host) { return host == kBanHost ? kBanAddr : ""; });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void connect(int slot, const std::string& name, const std::string& address) {
        engine.connect(slot, qvhost::Client{name, "ENGINEGUID", address, ""});
        frames(2);
    }
    void sessionStart(int slot, const std::string& token) {
        ASSERT_EQ(event(QV_EV_PACKET, slot,
                        qvhost::framePlainPacket(reinterpret_cast<const unsigned char*>(kId.data()),
                                                 "J" + kId + token)),
                  nullptr);
        frames(2);
    }
    // A datagram of the ban server, as the game hands outside datagrams on.
    void fromBanServer(const std::string& datagram) {
        ASSERT_EQ(event(QV_EV_PACKET, -1, datagram), nullptr);
        frames(2);
    }
    // Every datagram the module sent the ban server since the last call.
    Lines toBanServer() {
        frames(4);
        Lines out;
        for (const auto& d : engine.sent)
            if (d.slot < 0 && d.port == 24340) {
                EXPECT_EQ(d.address, kBanAddr);
                out.push_back(d.bytes);
            }
        engine.sent.clear();
        return out;
    }
    // Frames until the hello, from which the stand-in learns the session.
    void awaitHello() {
        for (int i = 0; i < 600; ++i) {
            frame();
            for (const std::string& d : toBanServer())
                if (server.takeHello(d)) return;
        }
        FAIL() << "no hello";
    }
    Lines queriedGuids() {
        Lines out;
        for (const std::string& d : toBanServer()) {
            qvhost::BanServer::Query q;
            EXPECT_TRUE(server.readQuery(d, &q)) << "not a query the server can read";
            EXPECT_EQ(q.session, std::to_string(server.session()));
            EXPECT_EQ(q.magic, "357afe12");
            out.push_back(q.guid);
        }
        return out;
    }
    Lines drops() const {
        Lines out;
        for (const auto& c : engine.calls)
            if (c.name == "DropClient") out.push_back(c.argument);
        return out;
    }
    static std::string upper(std::string s) {
        for (char& c : s) c = (char)toupper((unsigned char)c);
        return s;
    }

    qvhost::BanServer server{kToken};
};

TEST_F(BanServerReplies, RegistrationQueriesPlayersWhoCanThenBeBannedOrKickBanned) {
    start();
    reply("QV_SV_SETCLVER 1072");
    reply("qv_sv_mod 1");
    connect(0, "Ann", "10.0.0.5:27960");
    connect(1, "Bo", "10.0.0.6:27960");
    connect(2, "Cy", "10.0.0.7:27960");
    sessionStart(0, "Token-42");
    sessionStart(1, "Token-7");
    awaitHello();

    // Not registered yet, then an echo of another session: nothing acts.
    fromBanServer(server.banned(kGuidOfToken));
    fromBanServer(server.config(server.session() + 1));
    EXPECT_EQ(queriedGuids(), Lines{});
    EXPECT_EQ(drops(), Lines{});

    // Every identified player is asked about, scrambled with the new key;
    // Cy has no GUID yet.
    fromBanServer(server.config());
    std::vector<qvhost::BanServer::Query> queries;
    for (const std::string& d : toBanServer()) {
        qvhost::BanServer::Query q;
        ASSERT_TRUE(server.readQuery(d, &q)) << "not a query the server can read";
        queries.push_back(q);
    }
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].guid, kGuidOfToken);
    EXPECT_EQ(queries[0].address, "10.0.0.5:27960");
    EXPECT_EQ(queries[0].name, "Ann");
    EXPECT_EQ(queries[1].address, "10.0.0.6:27960");
    EXPECT_EQ(queries[1].name, "Bo");
    const std::string boGuid = queries[1].guid;
    ASSERT_EQ(boGuid.size(), 32u);

    // A "?" is no GUID the module asked about: Cy stays.
    fromBanServer(server.banned("?"));
    EXPECT_EQ(drops(), Lines{});
    fromBanServer(server.banned(upper(kGuidOfToken)));
    EXPECT_EQ(drops(), Lines{std::string("0 You have been permanently banned from this Game Server via Quorvane ... "
                                         "GLOBAL Quorvane GUID BAN ") +
                             (kGuidOfToken + 24)});
    EXPECT_EQ(readFile(qvHome() + "qvbans.dat"), "") << "the ban server keeps its own list";
    engine.clearRecords();

    // Parked, then raised 10 to 53 s later (up to 40 s back-dated, then the
    // slot's pulse turn) and reported to the ban server.
    fromBanServer(server.kickBanned(50001, upper(boGuid)));
    EXPECT_EQ(drops(), Lines{});
    int waitedMs = 0;
    while (drops().empty() && waitedMs < 60000) {
        testctl::advanceMs(250);
        waitedMs += 250;
        frames(2);
    }
    EXPECT_GE(waitedMs, 10000);
    EXPECT_LE(waitedMs, 53000);
    ASSERT_EQ(drops().size(), 1u);
    EXPECT_EQ(drops()[0].compare(0, 2, "1 "), 0);
    Lines reports;
    for (const std::string& d : toBanServer()) reports.push_back(server.unscramble(d));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].compare(0, 16, "VBanServ357afe12"), 0) << reports[0];
    EXPECT_NE(reports[0].find(" 50001 " + boGuid + " 10.0.0.6:27960 \"Bo\""), std::string::npos)
        << reports[0];
}

TEST_F(BanServerReplies, ASessionStartWhileRegisteredQueriesTheComputedGuid) {
    start();
    reply("QV_SV_SETCLVER 1072");
    reply("qv_sv_mod 1");
    connect(0, "Ann", "10.0.0.5:27960");
    awaitHello();
    fromBanServer(server.config());
    EXPECT_EQ(queriedGuids(), Lines{}) << "no GUID computed yet";
    sessionStart(0, "Token-42");
    EXPECT_EQ(queriedGuids(), Lines{kGuidOfToken});
    fromBanServer(server.banned(kGuidOfOther));
    EXPECT_EQ(drops(), Lines{});
    fromBanServer(server.banned(kGuidOfToken));
    EXPECT_EQ(drops().size(), 1u);
}

}  // namespace
