/*
 * Runs server console commands and checks both what they print and what they change in the shared
 * state sv. Some tests type a whole line through run() or runLine(); others call the handler
 * directly with a time of their own, which lets them hit a time limit to the millisecond. Because
 * sv and the tables keep their values from one step to the next, the loops set up the fields they
 * depend on for each case, and a few later checks build on what the last case left.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "admin/other_commands.h"
#include "admin_command_fixture.h"
#include "base/clock.h"
#include "base/tables.h"

namespace {

using Lines = std::vector<std::string>;
using OtherCommands = AdminCommandTest;

// The half second is exclusive: at 500 ms the restart is still ignored with a message, at 501 ms
// it is accepted silently.
TEST_F(OtherCommands, RestartWaitsHalfASecondAfterATaskRun) {
    const struct {
        int32_t sinceTask;
        bool restarts;
    } cases[] = {{0, false}, {500, false}, {501, true}, {60000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sinceTask);
        game->restartPending = 0;
        // The clock is read once, and the same value sets the task time and goes to the handler,
        // so the distance between them is exactly sinceTask.
        int32_t now = localClockMs();
        sv.taskRunMs = now - c.sinceTask;
        engine.console.clear();
        qv_sv_Restart(game, now);
        EXPECT_EQ(game->restartPending, c.restarts ? 1 : 0);
        EXPECT_EQ(engine.console, c.restarts ? Lines{} : Lines{"qv_sv_restart ignored"});
    }
    game->restartPending = 0;
    sv.taskRunMs = 0;
    EXPECT_TRUE(run("qv_sv_restart").empty());
    EXPECT_EQ(game->restartPending, 1) << "typed long after any task";
}

// Two conditions must hold together: a security record with an id of 2, not 0 or 1, and a task run
// at least 500 ms ago. Here 500 is already enough, unlike for the restart command. A refused
// update prints nothing and leaves both times alone.
TEST_F(OtherCommands, UpdateBringsTheQueryAndTheCheckForwardOnlyWithASecurityServer) {
    const int32_t before = 12345;
    const struct {
        const char* what;
        int32_t identifier;
        int32_t sinceTask;
        bool moves;
    } cases[] = {
        {"no security record", 0, 60000, false},
        {"a record that may not be queried", 1, 60000, false},
        {"a usable record", 2, 60000, true},
        {"just after a task run", 2, 499, false},
        {"half a second after a task run", 2, 500, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is set to the maximum so that record 3, the one changed here, lies inside the
        // part that is searched.
        sv.secCount = QV_SECURITY_MAX;
        sv.secRecords[3].id = c.identifier;
        sv.updateCheckMs = sv.masterQueryMs = before;
        int32_t now = localClockMs();
        sv.taskRunMs = now - c.sinceTask;
        engine.clearRecords();
        qv_sv_Update(game, now);
        EXPECT_EQ(sv.updateCheckMs, c.moves ? now - 3600000 : before);
        // An hour back makes the query due at once, and the query stamps now.
        EXPECT_EQ(sv.masterQueryMs, c.moves ? now : before);
        EXPECT_TRUE(engine.console.empty());
    }
    // Record 3 still has the id 2 from the last case, so the typed command finds a usable record
    // and the query goes out.
    sv.taskRunMs = 0;
    run("qv_sv_update");
    EXPECT_EQ(sv.masterQueryMs, localClockMs());
}

TEST_F(OtherCommands, EnableKicksEndsASuspension) {
    sv.kicksSuspended = 1;
    EXPECT_EQ(runLine("QV_SV_ENABLEKICKS"), "qv_sv_enablekicks: Kicking for violations is now enabled");
    EXPECT_EQ(sv.kicksSuspended, 0);
    EXPECT_EQ(runLine("qv_sv_enablekicks"), "qv_sv_enablekicks: Kicking for violations was already enabled");
    EXPECT_EQ(sv.kicksSuspended, 0);
}

// The states run from 0 to 5 through i % 6, so unused slots are filled with old data too and must
// come out just as blank as the others.
TEST_F(OtherCommands, InitResetsEverySlotInUseOrNot) {
    for (int i = 0; i < QV_SLOTS; ++i) {
        stSvSlot& s = sv.slots[i];
        trf(s.name, sizeof s.name, "Player%d", i);
        trf(s.address, sizeof s.address, "10.0.0.%d:27960", i);
        trf(s.guid, sizeof s.guid, "%032d", i);
        s.state = i % 6;
        s.power = 50;
        s.connectMs = 1;
    }
    testctl::advanceMs(5000);
    EXPECT_EQ(runLine("QV_SV_INIT"), "All players re-initialized");
    for (int i = 0; i < QV_SLOTS; ++i) {
        const stSvSlot& s = sv.slots[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(s.name, "");
        EXPECT_STREQ(s.address, "");
        // A blank slot is not all zeros: its GUID is "?", its connect time is the present, and its
        // bad name index is -1, since 0 would point at the first entry of the list.
        EXPECT_STREQ(s.guid, "?");
        EXPECT_EQ(s.state, 0);
        EXPECT_EQ(s.power, 0);
        EXPECT_EQ(s.connectMs, localClockMs());
        EXPECT_EQ(s.badNameIndex, -1);
    }
}

// The number is read from the leading digits and its sign is dropped: "-1050" gives 1050 and "12x"
// gives 12. A missing or non-numeric argument gives 0. The rows run in order, so the agent and
// client versions end at 0.
TEST_F(OtherCommands, VersionOverridesPrintNothingAndHold) {
    const struct {
        const char* line;
        int32_t* field;
        int32_t value;
    } cases[] = {
        {"QV_SV_SETSVVER 1099", &sv.ownVersion, 1099},
        {"QV_SV_SETCLVER -1050", &sv.clientVersion, 1050},
        {"QV_SV_SETAGVER 12x", &sv.agentVersion, 12},
        {"QV_SV_SETAGVER", &sv.agentVersion, 0},
        {"QV_SV_SETCLVER none", &sv.clientVersion, 0},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(run(c.line).empty()) << c.line;
        EXPECT_EQ(*c.field, c.value) << c.line;
    }
    // The server and client versions are shown as thousandths, 1099 as 1.099, while the agent
    // version stays a plain whole number.
    EXPECT_EQ(runLine("qv_sv_Ver"), "Quorvane Server (v1.099 | A0 C0.000) Enabled");
}

TEST_F(OtherCommands, IpGuardsKeepTheAddressUpToItsPort) {
    const struct {
        const char* line;
        const char* prefix;
    } cases[] = {
        {"QV_SV_IPGUARD 10.1.2.3:27960", "10.1.2.3"},
        {"QV_SV_IPGUARD 10.1.2.3:27960", "10.1.2.3"},
        {"QV_SV_IPGUARD 192.168.100.200:1", "192.168.100.200"},
        {"QV_SV_IPGUARD 1234567890abcdefghij", "1234567890abcde"},
        {"QV_SV_IPGUARD \"10.9 x:5", "10.9 x"},
        {"QV_SV_IPGUARD 10.", "10."},
        {"QV_SV_IPGUARD", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(runLine(c.line), std::string("Added IP Guard: ") + c.prefix) << c.line;
    ASSERT_EQ(ipGuardList.count, 7);
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(tableGet<stSvIpGuard>(ipGuardList, i)->prefix, cases[i].prefix);

    engine.console.clear();
    addIpGuard(game, "77.1.1.1:5000");
    EXPECT_EQ(engine.console, Lines{"Added IP Guard: 77.1.1.1"});
    // A null address is accepted as well and adds an entry, which brings the seven above to nine.
    addIpGuard(game, nullptr);
    EXPECT_EQ(ipGuardList.count, 9);

    // With allocation failing the list can still be filled up to its present capacity but cannot
    // grow, so the next guard is refused without a message.
    tableAllocator = failingAllocation;
    for (int i = ipGuardList.count; i < ipGuardList.capacity; ++i) addIpGuard(game, "1.1.1.1");
    int full = ipGuardList.count;
    engine.console.clear();
    addIpGuard(game, "2.2.2.2");
    EXPECT_EQ(ipGuardList.count, full);
    EXPECT_TRUE(engine.console.empty()) << "nothing was added";
}

TEST_F(OtherCommands, HomePathShowsTheHomeDirectory) {
    EXPECT_EQ(runLine("QV_SV_HOMEPATH"), "Home Path is " + dir + "/");
}

}  // namespace
