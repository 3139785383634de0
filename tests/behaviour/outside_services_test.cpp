// The reservation service and the remote log server through the entry
// points of a loaded module: their datagrams arrive as the game delivers
// outside datagrams, as event 13 from no player's slot.
#include <string>
#include <vector>

#include "command_test.h"
#include "log_server.h"

namespace {

class OutsideServices : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        start();
    }
    // The event has to return null. A failed ASSERT leaves only this helper, so the calling test
    // would still run on.
    void fromOutside(const std::string& datagram, int slot = -1) {
        ASSERT_EQ(event(QV_EV_PACKET, slot, datagram), nullptr);
        for (int i = 0; i < 4; ++i) frame();
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& c : engine.calls)
            if (c.name == "Cmd_Exec") out.push_back(c.argument);
        return out;
    }
    // Runs the frames first so that pending reports leave, then empties the whole record: each
    // call returns only what was sent since the previous one, and datagrams to other addresses are
    // dropped with it.
    std::vector<std::string> toLogServer() {
        for (int i = 0; i < 4; ++i) frame();
        std::vector<std::string> out;
        for (const auto& d : engine.sent)
            if (d.slot < 0 && d.address == "127.0.0.1" && d.port == 24390) out.push_back(d.bytes);
        engine.sent.clear();
        return out;
    }
};

TEST_F(OutsideServices, ReservationCommandRunsWithTheLocalKeyOnly) {
    fromOutside("QV_Ys3cr3t CMD qv_sv_KickLen 9");
    EXPECT_TRUE(commands().empty());
    EXPECT_TRUE(engine.consoleHas("WTQ Server Packet Discarded due to incorrect Local Key [*****]"));
    replyLine("qv_sv_localkey s3cr3t");
    // Only the refused attempt is forgotten. From here the records pile up, so the single command
    // expected twice below also proves that the later datagrams ran nothing.
    engine.clearRecords();
    fromOutside("QV_Ys3cr3t cmd qv_sv_KickLen 9");
    EXPECT_EQ(commands(), std::vector<std::string>{"qv_sv_KickLen 9"});
    // The key never shows, not even a near miss of it.
    fromOutside("QV_Ys3cr3T CMD qv_sv_KickLen 8");
    // The key is right here, but the datagram comes from a player's slot, and that alone keeps the
    // command from running.
    fromOutside("QV_Ys3cr3t CMD qv_sv_KickLen 7", 0);
    EXPECT_EQ(commands(), std::vector<std::string>{"qv_sv_KickLen 9"});
    // The search leaves out the last letter because the right key and the near miss differ only
    // there.
    for (const auto& line : engine.console) EXPECT_EQ(line.find("s3cr3"), std::string::npos) << line;
}

TEST_F(OutsideServices, LogServerLearnsTheSessionFromThePollAndScramblesTheReports) {
    replyLine("qv_sv_LogPort 24390");
    replyLine("qv_sv_LogAddr 127.0.0.1");
    // Throws away whatever the two settings already caused to be sent, so the answers gathered
    // below belong to the poll.
    toLogServer();
    qvhost::LogServer server("a0b1c2d3e4f5a6b7c8d9eaebecedeeef");
    fromOutside(qvhost::LogServer::poll());
    std::vector<std::string> answers;
    for (const auto& d : toLogServer())
        if (d[0] == 'R') answers.push_back(d);
    ASSERT_EQ(answers.size(), 1u);
    uint32_t session = 0;
    ASSERT_TRUE(qvhost::LogServer::readAnswer(answers[0], &session));
    // The order matters: the poll brings an 'R' answer, the answer carries the session number, and
    // the configuration is built from that number. Only after that are reports expected to be
    // scrambled.
    fromOutside(server.config(session));
    server.tokenTaken();
    command("qv_sv_Ver");
    // Other reports may arrive beside the banner, so one match is enough, though each of them must
    // be readable and scrambled.
    bool seen = false;
    for (const auto& d : toLogServer()) {
        qvhost::LogServer::Report r;
        ASSERT_TRUE(server.readReport(d, &r));
        EXPECT_TRUE(r.scrambled);
        seen = seen || r.text.find("Quorvane Server (v1.072") == 0;
    }
    EXPECT_TRUE(seen);
}

}  // namespace
