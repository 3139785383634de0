#include <sys/stat.h>

#include <string>
#include <vector>

#include "command_test.h"

namespace {

using Journals = CommandTest;

const char kGuid[] = "0123456789abcdef0123456789abcdef";

TEST_F(Journals, PowerAndRconChangesComeBackInAFreshModule) {
    mkdir(qvHome().c_str(), 0755);
    writeFile(qvHome() + "qvpower.dat", std::string("[05.04.2026 09:00:00] 20 ") + kGuid + " \"Big Al\"\r\n");
    writeFile(qvHome() + "qvsvmaps.cfg", "; maps\nvrdm1\n\nvrdm2\n");
    load();
    frame();
    EXPECT_EQ(engine.consoleCount("1 Power Player loaded from " + qvHome() + "qvpower.dat"), 1);
    EXPECT_EQ(engine.consoleCount("0 QV Rcon Filters loaded from " + qvHome() + "qvrcon.dat"), 1);
    EXPECT_EQ(engine.consoleCount("3 Map lines loaded from " + qvHome() + "qvsvmaps.cfg"), 1);

    EXPECT_EQ(replyLine("qv_sv_PowerPoints 1 70"), "Player cdef updated to 70 Power Points");
    EXPECT_EQ(replyLine("QV_SV_RCON 40 map vrdm1"), "Rcon Record Added for map vrdm1");
    EXPECT_EQ(replyLine("QV_SV_RCON 60 kick"), "Rcon Record Added for kick");
    EXPECT_EQ(replyLine("QV_SV_RCON 50 map vrdm1"), "Rcon Record Updated for map vrdm1");
    unload();

    engine.clearRecords();
    load();
    frame();
    EXPECT_EQ(engine.consoleCount("1 Power Player loaded from " + qvHome() + "qvpower.dat"), 1);
    EXPECT_EQ(engine.consoleCount("2 QV Rcon Filters loaded from " + qvHome() + "qvrcon.dat"), 1);
    EXPECT_EQ(reply("qv_sv_PowerList"),
              (std::vector<std::string>{"Player Power List: [Slot #] [GUID] [Points] [Name]",
                                        std::string("1  ") + kGuid + " 70 Big Al",
                                        "End of Player Power List (1 Player Displayed)"}));
    EXPECT_EQ(reply("QV_SV_RLIST"),
              (std::vector<std::string>{"QV Rcon Commands: [slot #] [Min. Power] [command]", "1 [ 50] map vrdm1",
                                        "2 [ 60] kick", "End of QV Rcon List (2 Commands)"}));
}

TEST_F(Journals, TheStartUpRegistersTheNameLocks) {
    start();
    EXPECT_EQ(replyLine("QV_SV_NAMELOCK abcd ^1Big^7Al"), "NameLock Guid abcd for \"BigAl\"");
    EXPECT_EQ(reply("QV_SV_NAMELOCKLIST big"),
              (std::vector<std::string>{"Slot: GUID Name", "1: abcd" + std::string(28, ' ') + " BigAl",
                                        "End of NameLock List (1 NameLock)"}));
}

}  // namespace
