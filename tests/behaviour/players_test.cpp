/*
 * Checks that running frames notice players who come and go by reading the engine's client table.
 * A human player is announced once per stay, and a bot is never named on the console.
 */
#include "module_fixture.h"

namespace {

using Players = ModuleTest;

TEST_F(Players, TheFramesPollTheClientTable) {
    engine.setCvar("version", "stand-in 2.0");
    engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
    engine.connect(5, qvhost::Client{"Bot Bob", "", "bot", ""});
    load();
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_EQ(engine.consoleCount("New Connection (slot #1) 10.1.1.1:27960 Alpha"), 1);
    EXPECT_EQ(engine.consoleCount("Game Version [stand-in 2.0]"), 1);

    engine.disconnect(0);
    // The empty slot has to be seen by some frames; reconnecting at once would look like the same
    // stay.
    for (int i = 0; i < 4; ++i) frame();
    engine.connect(0, qvhost::Client{"Alpha", "AA", "10.1.1.1:27960", ""});
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(engine.consoleCount("New Connection (slot #1) 10.1.1.1:27960 Alpha"), 2)
        << "the departure was seen, so the same address is new again";
    for (const auto& line : engine.console) EXPECT_EQ(line.find("Bot Bob"), std::string::npos) << line;
}

}  // namespace
