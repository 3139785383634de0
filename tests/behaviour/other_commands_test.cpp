// The other administration commands through the entry points: what the
// console shows, what the players receive and what the game's record holds.
#include <string>
#include <vector>

#include "command_test.h"

namespace {

using Lines = std::vector<std::string>;

// Slots passed to the engine count from zero, while the console and the commands count from one,
// so the player connected in slot 9 is announced as slot #10.
class OtherCommands : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        start();
    }
    void connect(int slot, const std::string& name, const std::string& address) {
        engine.connect(slot, qvhost::Client{name, "", address, ""});
    }
    void frames(int n = 6) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Each player's administrator texts, from the plain framing: magic,
    // session id, text and its NUL.
    std::vector<std::pair<int, std::string>> adminTexts() const {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& d : engine.sent) {
            // Negative slots are datagrams that go to no player. The first eight bytes are the
            // framing, so byte 8 is the letter that tells the kind of text, and ten bytes is the
            // least that holds framing, letter, one character and NUL.
            if (d.slot < 0 || d.bytes.size() < 10 || d.bytes.compare(0, 4, "QV_P") != 0 || d.bytes[8] != 'A') continue;
            EXPECT_EQ(d.bytes.back(), '\0');
            // The letter stays in the result. Only the eight framing bytes and the closing NUL go,
            // hence the size less nine.
            out.emplace_back(d.slot, d.bytes.substr(8, d.bytes.size() - 9));
        }
        return out;
    }
};

TEST_F(OtherCommands, SayReachesOneOrEveryReachablePlayer) {
    connect(0, "Alpha", "10.1.1.1:27960");
    connect(2, "Gamma", "LoopBack");
    connect(4, "Bot Bob", "bot");
    connect(5, "Nowhere", "0.0.0.9:27960");
    connect(6, "Host", "localhost");
    frames();
    using Texts = std::vector<std::pair<int, std::string>>;
    const std::string longText(2000, 'y');
    // The number is a slot counted from one, and 0 means everyone: 3 reaches slot 2. A word such
    // as "everyone" reads as 0 and is dropped from the text, while -1 reaches slot 0 alone. A
    // leading quote is lost but a later one stays. In the long case the letter and prefix take 10
    // characters, so 1089 of the 2000 remain and the whole text is 1099 long.
    const struct {
        std::string line;
        Texts got;
    } cases[] = {
        {"QV_SV_SAY 0 Map change in five minutes",
         {{0, "A^3ADMIN: Map change in five minutes"},
          {2, "A^3ADMIN: Map change in five minutes"},
          {6, "A^3ADMIN: Map change in five minutes"}}},
        {"QV_SV_SAY 3 just you", {{2, "A^3ADMIN: just you"}}},
        {"QV_SV_SAY -1 \"quoted\" words", {{0, "A^3ADMIN: quoted\" words"}}},
        {"QV_SV_SAY 65 nobody", {}},
        {"QV_SV_SAY 5 a bot", {}},
        {"QV_SV_SAY 6 unreachable", {}},
        {"QV_SV_SAY 2 a free slot", {}},
        {"QV_SV_SAY everyone here", {{0, "A^3ADMIN: here"}, {2, "A^3ADMIN: here"}, {6, "A^3ADMIN: here"}}},
        {"QV_SV_SAY 7 " + longText, {{6, "A^3ADMIN: " + longText.substr(0, 1099 - 10)}}},
    };
    for (const auto& c : cases) {
        engine.clearRecords();
        command(c.line);
        frames();
        // Nothing is printed even when no player could be reached, so the sender gets no hint of a
        // wrong slot.
        EXPECT_TRUE(engine.console.empty()) << c.line;
        EXPECT_EQ(adminTexts(), c.got) << c.line;
    }

    // With a local key set, the text goes out without the "^3ADMIN: " prefix; the leading A stays
    // because it is the kind letter.
    command("qv_sv_localkey k3y");
    frames();
    engine.clearRecords();
    command("QV_SV_SAY 1 no prefix");
    frames();
    EXPECT_EQ(adminTexts(), (Texts{{0, "Ano prefix"}}));
}

TEST_F(OtherCommands, InitMeetsEveryPlayerAsANewConnection) {
    connect(0, "Alpha", "10.1.1.1:27960");
    connect(9, "Juliet", "10.1.1.10:27960");
    frames();
    EXPECT_EQ(engine.consoleCount("New Connection (slot #1) 10.1.1.1:27960 Alpha"), 1);
    EXPECT_EQ(engine.consoleCount("New Connection (slot #10) 10.1.1.10:27960 Juliet"), 1);
    EXPECT_EQ(replyLine("QV_SV_INIT"), "All players re-initialized");
    // Emptied so that a count of one below can only come from the second round of connections.
    engine.console.clear();
    frames();
    // Each is taken in again, once.
    EXPECT_EQ(engine.consoleCount("New Connection (slot #1) 10.1.1.1:27960 Alpha"), 1);
    EXPECT_EQ(engine.consoleCount("New Connection (slot #10) 10.1.1.10:27960 Juliet"), 1);
}

TEST_F(OtherCommands, VersionOverridesShowInTheBanner) {
    EXPECT_EQ(replyLine("qv_sv_Ver"), "Quorvane Server (v1.072 | A0 C0.000) Enabled");
    for (const char* line : {"QV_SV_SETSVVER 1234", "QV_SV_SETCLVER 1050", "QV_SV_SETAGVER 7"})
        EXPECT_TRUE(reply(line).empty()) << line;
    // Server and client versions are shown in thousandths, 1234 as 1.234 and 1050 as 1.050, while
    // the agent's 7 is printed as it stands.
    EXPECT_EQ(replyLine("qv_sv_Ver"), "Quorvane Server (v1.234 | A7 C1.050) Enabled");
    frames();
    EXPECT_EQ(replyLine("qv_sv_Ver"), "Quorvane Server (v1.234 | A7 C1.050) Enabled") << "the frames keep them";
}

TEST_F(OtherCommands, HomePathAndIpGuardsAnswer) {
    EXPECT_EQ(replyLine("QV_SV_HOMEPATH"), "Home Path is " + qvHome());
    // The guard is kept by address alone; the port is cut from the argument.
    EXPECT_EQ(replyLine("QV_SV_IPGUARD 10.20.30.40:27960"), "Added IP Guard: 10.20.30.40");
    EXPECT_EQ(replyLine("QV_SV_ENABLEKICKS"), "qv_sv_enablekicks: Kicking for violations was already enabled");
}

TEST_F(OtherCommands, NewLogRotatesTheSessionLog) {
    const std::string first = qvHome() + "svlogs/00000001.log", second = qvHome() + "svlogs/00000002.log";
    EXPECT_EQ(replyLine("QV_SV_NEWLOG"), "Opening a New QV Server Log");
    std::string left = readFile(first);
    // The line has 27 characters and CR LF makes 29, so the notice must be the very last thing
    // written to the closed log.
    EXPECT_EQ(left.substr(left.size() - 29), "Opening a New QV Server Log\r\n");
    EXPECT_NE(readFile(second).find("QV Log File " + second + " Opened for VRK (l)"), std::string::npos);
    // A statistics line of the game asks for the same.
    engine.clearRecords();
    event(QV_EV_STAT, 0, "newlog");
    EXPECT_EQ(engine.console, Lines{"Opening a New QV Server Log"});
    EXPECT_TRUE(fileExists(qvHome() + "svlogs/00000003.log"));
}

}  // namespace
