// qvhost's player port and a player's side of it, in one process over real
// loopback sockets: what a player sends reaches the module's event intake
// with the player's slot, and what the module sends reaches the player.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "engine.h"
#include "player_client.h"
#include "player_port.h"
#include "udp.h"

namespace {

// What the port handed over: `slot` counts from 0, and is -1 for a sender that is not a player.
struct Delivered {
    int slot;
    std::string data;
};

class PlayerPortTest : public ::testing::Test {
protected:
    // Ties engine and port together as the host program would need them: what the engine sends
    // goes out through the port, and a DropClient call frees the slot there. Port 0 lets the
    // system choose, so tests ask port.port() for the number.
    void SetUp() override {
        ASSERT_EQ(port.open("127.0.0.1", 0), "");
        engine.onSend = [this](const qvhost::Datagram& d) { port.carry(d); };
        engine.onCall = [this](const qvhost::EngineCall& c) {
            // "0 You have been kicked" splits into slot 0 and the text after the first space. With
            // no space, npos + 1 wraps to 0 and the whole argument becomes the reason.
            if (c.name == "DropClient") port.dropped(atoi(c.argument.c_str()), c.argument.substr(c.argument.find(' ') + 1));
        };
        port.log = [this](const std::string& l) { log.push_back(l); };
    }

    // Runs both sides until `done` holds or a second has passed.
    template <class Done>
    bool pump(qvhost::PlayerClient& player, std::vector<qvhost::PlayerClient::Event>& events, Done done) {
        // Both sides share this one thread, so nothing is received unless this loop runs. A round
        // waits up to 10 ms for the player's socket, then polls the port and the player in turn;
        // `done` is tested once more after the last round.
        for (int i = 0; i < 100 && !done(); ++i) {
            struct pollfd p = {player.fd(), POLLIN, 0};
            poll(&p, 1, 10);
            port.poll([this](int slot, std::string& d) { delivered.push_back({slot, d}); });
            for (auto& e : player.poll()) events.push_back(e);
        }
        return done();
    }

    // Events that arrive while joining stay in the shared `events`, so tests clear it before
    // waiting for a later one.
    bool joinAs(qvhost::PlayerClient& player, const std::string& name, const std::string& guid) {
        if (!player.open("127.0.0.1", port.port()).empty()) return false;
        player.join(name, guid);
        return pump(player, events, [&] { return player.joined(); });
    }

    qvhost::Engine engine;
    // Must stay below `engine`, which it is built from: members are initialised in the order they
    // are declared.
    qvhost::PlayerPort port{engine};
    std::vector<Delivered> delivered;
    std::vector<qvhost::PlayerClient::Event> events;
    std::vector<std::string> log;
};

TEST_F(PlayerPortTest, AJoinFillsTheClientTable) {
    qvhost::PlayerClient player;
    ASSERT_TRUE(joinAs(player, "A name that is longer than thirty-two characters", "AbCd"));
    // The player is told its slot counting from 1, while the engine's table counts from 0.
    EXPECT_EQ(player.slot(), 1);
    // The name is cut to its first 32 characters.
    EXPECT_EQ(engine.client(0).name, "A name that is longer than thirt");
    EXPECT_EQ(engine.client(0).guid, "AbCd");
    EXPECT_EQ(engine.client(0).address, player.localAddress());
    EXPECT_EQ(port.players(), 1);
}

TEST_F(PlayerPortTest, DatagramsGoBothWays) {
    qvhost::PlayerClient player;
    ASSERT_TRUE(joinAs(player, "P", "G"));
    // The explicit length of 6 keeps the NUL, which would otherwise end the string after "QV_".
    std::string bytes("QV_\0x\xff", 6);
    player.send(bytes);
    ASSERT_TRUE(pump(player, events, [&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered[0].slot, 0);
    EXPECT_EQ(delivered[0].data, bytes);

    // Eight bytes of header, then 13 of text with its closing NUL; the event is expected to carry
    // the text alone, with neither header nor NUL.
    std::string text = std::string("QV_P\x01\x02\x03\x04", 8) + std::string("AHello there\0", 13);
    engine.record()->sendToSlot((int)text.size(), text.data(), 0);
    // Clearing after the send loses nothing, because only pump adds events.
    events.clear();
    ASSERT_TRUE(pump(player, events, [&] { return !events.empty(); }));
    EXPECT_EQ(events[0].kind, qvhost::PlayerClient::Event::Text);
    EXPECT_EQ(events[0].text, "AHello there");
}

TEST_F(PlayerPortTest, OutsideServersAreNotPlayers) {
    qvhost::UdpSocket outside;
    ASSERT_EQ(outside.bind("127.0.0.1", 0), "");
    ASSERT_EQ(outside.connect("127.0.0.1", port.port()), "");
    ASSERT_TRUE(outside.send("\xff\xff\xff\xffQV_S raw"));
    // pump needs a player to poll; this one never joins, so the player count stays 0.
    qvhost::PlayerClient idle;
    ASSERT_EQ(idle.open("127.0.0.1", port.port()), "");
    ASSERT_TRUE(pump(idle, events, [&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered[0].slot, -1);
    EXPECT_EQ(delivered[0].data, "QV_S raw") << "handed over without the four 0xFF bytes, as a game does";
    EXPECT_EQ(port.players(), 0);

    std::string reply = "to the server";
    engine.record()->sendToAddress("127.0.0.1", outside.localPort(), (int)reply.size(), reply.data());
    std::string got;
    // poll with no descriptors is just a 10 ms sleep. The port is not polled here, so the reply
    // has to leave during sendToAddress itself.
    for (int i = 0; i < 100 && !outside.receive(got); ++i) poll(nullptr, 0, 10);
    EXPECT_EQ(got, reply);
}

TEST_F(PlayerPortTest, DropClientTellsThePlayerWhy) {
    qvhost::PlayerClient player;
    ASSERT_TRUE(joinAs(player, "Cheater", "G"));
    engine.record()->callEngine("DropClient", "0 You have been kicked");
    events.clear();
    ASSERT_TRUE(pump(player, events, [&] { return !events.empty(); }));
    EXPECT_EQ(events[0].kind, qvhost::PlayerClient::Event::Dropped);
    EXPECT_EQ(events[0].text, "You have been kicked");
    EXPECT_EQ(engine.client(0).address, "");
    EXPECT_EQ(port.players(), 0);
    // Slot 0 in the call is slot #1 in the log.
    EXPECT_EQ(log.back(), "qvhost: slot #1 dropped: You have been kicked (Cheater)");
}

TEST_F(PlayerPortTest, LeavingFreesTheSlot) {
    qvhost::PlayerClient player;
    ASSERT_TRUE(joinAs(player, "Brief", "G"));
    player.leave();
    events.clear();
    ASSERT_TRUE(pump(player, events, [&] { return !events.empty(); }));
    EXPECT_EQ(events[0].kind, qvhost::PlayerClient::Event::Bye);
    EXPECT_EQ(engine.client(0).address, "");
    EXPECT_EQ(log.back(), "qvhost: slot #1 left (Brief)");
}

}  // namespace
