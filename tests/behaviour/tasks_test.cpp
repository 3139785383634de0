// Scheduled tasks as a game sees them: added at the console, run by the
// housekeeping pass of the frames through the engine's Cmd_Exec.
#include <string.h>

#include <string>
#include <vector>

#include "command_test.h"

namespace {

using Lines = std::vector<std::string>;

class ScheduledTasks : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        start();
    }
    void connect(int slot, const std::string& name) {
        engine.connect(slot, qvhost::Client{name, "", "10.0.0." + std::to_string(slot + 1) + ":27960", ""});
    }
    // Every frame alternates between the housekeeping pass and the
    // dispatch of console lines; four frames make two of each.
    void frames(int n = 4) {
        for (int i = 0; i < n; ++i) frame();
    }
    // What the engine was asked to run after `ms` more of the clock.
    Lines execsAfter(long ms) {
        testctl::advanceMs(ms);
        engine.clearRecords();
        frames();
        return execs();
    }
    Lines execs() const {
        Lines out;
        for (const auto& c : engine.calls)
            if (c.name == "Cmd_Exec") out.push_back(c.argument);
        return out;
    }
};

TEST_F(ScheduledTasks, RunOnceOrEveryNSecondsWhileAPlayerIsOn) {
    connect(0, "Alpha");
    command("QV_SV_TASK 10 0 \"say once\"");
    command("QV_SV_TASK 0 5 \"say often\"");
    engine.clearRecords();
    frames();
    EXPECT_TRUE(engine.consoleHas("QV Scheduled Task Added: 10 0 say once"));
    EXPECT_TRUE(engine.consoleHas("Running QV Scheduled Task (slot #2) say often"));
    EXPECT_EQ(execs(), Lines{"say often"});

    EXPECT_EQ(execsAfter(4900), Lines{});
    EXPECT_EQ(execsAfter(100), Lines{"say often"});
    EXPECT_EQ(execsAfter(5000), (Lines{"say once", "say often"}));
    EXPECT_TRUE(engine.consoleHas("Running QV Scheduled Task (slot #1) say once"));
    // A long wait gives one run, not the ones missed; within the update
    // grace, so the player whose client never comes up stays on.
    EXPECT_EQ(execsAfter(500000), Lines{"say often"});
    EXPECT_EQ(execsAfter(4999), Lines{});
    EXPECT_EQ(execsAfter(1), Lines{"say often"});

    engine.console.clear();
    command("QV_SV_TLIST");
    frames();
    EXPECT_TRUE(engine.consoleHas("1 [10] [0] say once")) << "a one-shot that ran stays listed";
}

TEST_F(ScheduledTasks, ATaskThatCameDueWithNobodyOnRunsAtTheFirstPassWithAPlayer) {
    command("QV_SV_TASK 5 10 \"say welcome\"");
    command("QV_SV_TASK 30 0 \"say late\"");
    frames();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(execsAfter(10000), Lines{}) << "nobody is on";

    connect(3, "Late Larry");
    engine.clearRecords();
    frames(2);  // one housekeeping pass
    EXPECT_EQ(execs(), (Lines{"say welcome", "say late"}));
    EXPECT_EQ(execsAfter(9999), Lines{}) << "the interval starts again at the run";
    EXPECT_EQ(execsAfter(1), Lines{"say welcome"});

    engine.disconnect(3);
    EXPECT_EQ(execsAfter(60000), Lines{});
}

TEST_F(ScheduledTasks, ATaskDueInThirtyDaysDoesNotRunAtOnce) {
    connect(0, "Alpha");
    command("QV_SV_TASK 2592000 0 \"say next month\"");
    command("QV_SV_TASK 0 2592000 \"say monthly\"");
    engine.clearRecords();
    frames();
    EXPECT_EQ(execs(), Lines{"say monthly"});
    EXPECT_EQ(execsAfter(1000), Lines{});
    EXPECT_EQ(execsAfter(86400000), Lines{});
}

TEST_F(ScheduledTasks, ARestartGivenByATaskIsIgnored) {
    // As a game does: the line runs at the console, and so reaches the module.
    Lines pending;
    engine.onCall = [&](const qvhost::EngineCall& c) {
        if (c.name == "Cmd_Exec") pending.push_back(c.argument);
    };
    connect(0, "Alpha");
    command("QV_SV_TASK 0 0 qv_sv_Restart");
    frames();
    ASSERT_EQ(pending, Lines{"qv_sv_Restart"});
    engine.console.clear();
    for (const auto& line : pending) command(line);
    frames();
    EXPECT_EQ(engine.console, Lines{"qv_sv_restart ignored"});

    // Typed at the console later, it asks the game for the restart.
    testctl::advanceMs(600);
    engine.console.clear();
    command("qv_sv_Restart");
    frames(2);
    // The game reads the flag at its own offset in the record.
    const size_t at = sizeof(void*) == 4 ? 0x148 : offsetof(stQvSv, restartPending);
    int32_t flag = 0;
    memcpy(&flag, reinterpret_cast<const char*>(engine.record()) + at, sizeof flag);
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(engine.consoleHas("Attempting to Restart QV Server... (" + qvHome() + ")"));
}

}  // namespace
