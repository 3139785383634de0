/*
 * Follows a player with a disallowed name from the warning to the kick, with time driven by the
 * test at two frames a second. The sent datagrams show what the player is told, while the console,
 * the violation log and the recorded game calls show the kick.
 */
#include <string>
#include <vector>

#include "command_test.h"

namespace {

class Names : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        testctl::setResolver([](const std::string&) { return std::string(); });
    }
    // Frames for `seconds`, two a second: one housekeeping pass a second.
    void run(int seconds) {
        for (int i = 0; i < 2 * seconds; ++i) {
            testctl::advanceMs(500);
            frame();
        }
    }
    // Without the init messages, which go out every 10 s until the client is up.
    std::vector<std::string> textsTo(int slot) const {
        std::vector<std::string> out;
        // The size test guards the offset of 8, which skips the bytes ahead of the text; the copy
        // ends at the first NUL.
        for (const auto& d : engine.sent)
            if (d.slot == slot && d.bytes.size() > 8 && d.bytes.compare(8, 3, "Cl ") != 0)
                out.push_back(d.bytes.c_str() + 8);
        return out;
    }
    int linesStarting(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : engine.console) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

TEST_F(Names, ABadNameIsWarnedThenKickedAfterItsGrace) {
    start();
    replyLine("qv_sv_BadName 20 cheat");
    // The name matches inside a word and in another case: "cheat" is found in xCheater.
    engine.connect(0, qvhost::Client{"xCheater", "A1B2C3D4E5F60718293A4B5C6D7E8F90", "10.0.0.1:27960", ""});
    // 15 of the 20 seconds pass with a warning only; the next 10 take it to 25, beyond the grace.
    run(15);
    std::vector<std::string> sent = textsTo(0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0],
              "AThis server is disallowing all or part of your NAME. \r\n"
              "You are required to change your NAME within 20 seconds.");
    EXPECT_EQ(linesStarting("VIOLATION"), 0);
    run(10);
    EXPECT_EQ(linesStarting("VIOLATION (BADNAME) #111: xCheater (slot #1) Bad (Disallowed) Name ["), 1);
    std::string log = readFile(qvHome() + "sv_viol.log");
    EXPECT_NE(log.find("VIOLATION (BADNAME) #111: xCheater (slot #1) Bad (Disallowed) Name"), std::string::npos);
    int drops = 0;
    // The game call uses slot 0 where the messages say #1. Exactly one drop is expected, though
    // frames go on after it.
    for (const auto& c : engine.calls)
        drops += c.name == "DropClient" &&
                 c.argument == "0 You have been kicked via Quorvane (for 2 minutes) ... Bad (Disallowed) Name";
    EXPECT_EQ(drops, 1);
}

}  // namespace
