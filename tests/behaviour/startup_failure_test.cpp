/*
 * Covers two cases in which the module does not start up: a record with the wrong magic fails
 * event and frame calls until it is mended, and a game with sv_quorvane at 0 gets null results, a
 * silent console and an empty homePath.
 */
#include "module_fixture.h"

namespace {

using StartUpGate = ModuleTest;

TEST_F(StartUpGate, WrongMagicFailsEveryCallAndIsRetried) {
    load();
    engine.record()->magic = 0x1234beef;
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(event(QV_EV_COMMAND, -1, "x"), "QV ERROR: Server Failed to Initialize");
        EXPECT_STREQ(frame(), "QV ERROR: Server Failed to Initialize");
    }
    // Two rounds of one event and one frame make four lines; BEEF is the low 16 bits of
    // 0x1234beef.
    EXPECT_EQ(engine.consoleCount("Corrupt or Mismatched QV Server Files (BEEF)"), 4);
    EXPECT_EQ(engine.console.size(), 4u);
    EXPECT_EQ((intptr_t)module.sb(engine.record(), QV_CTL_VERSION, -1, 0, nullptr, 0), 1072);
    // Mended record: the next call starts up.
    engine.record()->magic = QV_MAGIC;
    EXPECT_EQ(frame(), nullptr);
    EXPECT_TRUE(engine.consoleHas("Quorvane Server (v1.072 | A0 C0.000) Enabled"));
}

TEST_F(StartUpGate, NotEnabledByTheGameQueuesAndDispatchesWithoutStartUp) {
    engine.setCvar("sv_quorvane", "0");
    load();
    EXPECT_EQ(event(QV_EV_NOOP, 0, "x"), nullptr);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_TRUE(engine.console.empty());
    EXPECT_STREQ(engine.record()->homePath, "");
    // A control code never starts it either.
    char part[64] = "qv_sv_";
    module.sb(engine.record(), QV_CTL_COMPLETE, -1, sizeof part, part, 0);
    EXPECT_STREQ(engine.record()->homePath, "");
}

}  // namespace
