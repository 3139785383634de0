/*
 * Checks what the module reads from and writes to its data files across a start-up, an unload and
 * a second load in a fresh copy. Tests place files in the module's directory before load() or
 * change data by command, then compare console lines, list replies and file contents. Clearing the
 * records between two steps keeps the counts of one from leaking into the other. The flush
 * messages for aliases and stats appear at start-up, at an init event and before a restart, even
 * when nothing is written.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include "command_test.h"

namespace {

using Journals = CommandTest;

const char kGuid[] = "0123456789abcdef0123456789abcdef";

TEST_F(Journals, PowerAndRconChangesComeBackInAFreshModule) {
    // The directory must be there before the files are written, and the files before the first
    // frame loads them.
    mkdir(qvHome().c_str(), 0755);
    writeFile(qvHome() + "qvpower.dat", std::string("[05.04.2026 09:00:00] 20 ") + kGuid + " \"Big Al\"\r\n");
    writeFile(qvHome() + "qvsvmaps.cfg", "; maps\nvrdm1\n\nvrdm2\n");
    load();
    frame();
    EXPECT_EQ(engine.consoleCount("1 Power Player loaded from " + qvHome() + "qvpower.dat"), 1);
    EXPECT_EQ(engine.consoleCount("0 QV Rcon Filters loaded from " + qvHome() + "qvrcon.dat"), 1);
    // The comment line counts as a map line but the empty one does not: four lines give 3.
    EXPECT_EQ(engine.consoleCount("3 Map lines loaded from " + qvHome() + "qvsvmaps.cfg"), 1);

    // The reply names the player by the last four characters of the GUID.
    EXPECT_EQ(replyLine("qv_sv_PowerPoints 1 70"), "Player cdef updated to 70 Power Points");
    EXPECT_EQ(replyLine("QV_SV_RCON 40 map vrdm1"), "Rcon Record Added for map vrdm1");
    EXPECT_EQ(replyLine("QV_SV_RCON 60 kick"), "Rcon Record Added for kick");
    // The same command text again changes the existing record instead of adding one, so the fresh
    // module finds 2 filters and slot 1 holds 50, not 40.
    EXPECT_EQ(replyLine("QV_SV_RCON 50 map vrdm1"), "Rcon Record Updated for map vrdm1");
    // The first module must be gone before the second loads, so that the new values can only come
    // from the files.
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
    // The colour codes ^1 and ^7 are removed from the stored name, which is why the search for
    // "big" finds it as BigAl.
    EXPECT_EQ(replyLine("QV_SV_NAMELOCK abcd ^1Big^7Al"), "NameLock Guid abcd for \"BigAl\"");
    EXPECT_EQ(reply("QV_SV_NAMELOCKLIST big"),
              (std::vector<std::string>{"Slot: GUID Name", "1: abcd" + std::string(28, ' ') + " BigAl",
                                        "End of NameLock List (1 NameLock)"}));
}


// The console lines that begin with a prefix, in order.
std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.find(prefix) != std::string::npos) out.push_back(l);
    return out;
}

TEST_F(Journals, TheAliasJournalComesBackInAFreshModuleUnchanged) {
    mkdir(qvHome().c_str(), 0755);
    writeFile(qvHome() + "qvsv.cfg", "qv_sv_aliasmax 1\r\n");
    // Three usable records, separated by blanks or tabs and with LF or CRLF ends. The empty line
    // and the bare GUID are not counted, while the repeated "Big Al" is, so the message says 3 for
    // two different names.
    const std::string journal = std::string(kGuid) + " 3 10 20 \"Big Al\"\r\n" + kGuid + "\t2\t30\t40\tBig\n" + kGuid +
                                " 1 50 60 \"Big Al\"\r\n" + "\r\n" + kGuid + "\r\n";
    writeFile(qvHome() + "qvalias.dat", journal);
    const std::string path = qvHome() + "qvalias.dat";
    load();
    frame();
    EXPECT_EQ(linesWith(engine.console, "Alias"),
              (std::vector<std::string>{"0 Aliases Written to " + path, "3 Aliases Loaded from " + path}))
        << "the start-up's flush writes nothing, then the records fold by GUID and name";

    engine.clearRecords();
    unload();
    EXPECT_TRUE(engine.console.empty()) << "the unload prints nothing";
    // Byte for byte equality shows that the folded records were not written back.
    EXPECT_EQ(readFile(path), journal) << "neither truncated nor appended to";
    EXPECT_FALSE(fileExists(qvHome() + "qvstat.dat"));

    load();
    frame();
    EXPECT_EQ(engine.consoleCount("3 Aliases Loaded from " + path), 1) << "a second module loads the same records";
}

TEST_F(Journals, WithTheDefaultSettingsNoJournalIsTouched) {
    start();
    EXPECT_EQ(event(QV_EV_STAT, 0, "init"), nullptr);
    EXPECT_EQ(engine.console, (std::vector<std::string>{"0 Aliases Written to " + qvHome() + "qvalias.dat",
                                                        "0 Stat Records Written to " + qvHome() + "qvstat.dat"}));
    engine.clearRecords();
    EXPECT_EQ(event(QV_EV_STAT, 0, "kill 1 2 3"), nullptr);
    EXPECT_TRUE(engine.console.empty());
    unload();
    EXPECT_TRUE(engine.console.empty());
    EXPECT_FALSE(fileExists(qvHome() + "qvalias.dat"));
    EXPECT_FALSE(fileExists(qvHome() + "qvstat.dat"));
}

TEST_F(Journals, InitReloadsTheAliasesWithAutoload) {
    start();
    // Written only after the start-up, so the one alias reported below can come only from the
    // reload at init.
    writeFile(qvHome() + "qvalias.dat", std::string(kGuid) + " 2 0 0 Al\r\n");
    reply("qv_sv_aliasautoload 1");
    engine.clearRecords();
    // The event word is matched without regard to case, quotes, a following argument or the line
    // end.
    event(QV_EV_STAT, 0, "\"INIT\" 5\r\n");
    const std::string path = qvHome() + "qvalias.dat";
    // The order matters: aliases are flushed before the file is read again, and the stats follow.
    EXPECT_EQ(engine.console, (std::vector<std::string>{"0 Aliases Written to " + path, "1 Alias Loaded from " + path,
                                                        "0 Stat Records Written to " + qvHome() + "qvstat.dat"}));
}

TEST_F(Journals, EveryFrameOfAPendingRestartFlushesFirst) {
    start();
    // Set directly in the record shared with the game; it stays set, so the second frame must
    // flush and announce again.
    engine.record()->restartPending = 1;
    for (int i = 0; i < 2; ++i) {
        engine.console.clear();
        frame();
        // Fatal on failure, because the next line steps back three entries from the end.
        ASSERT_GE(engine.console.size(), 3u);
        std::vector<std::string> last(engine.console.end() - 3, engine.console.end());
        EXPECT_EQ(last[0], "0 Aliases Written to " + qvHome() + "qvalias.dat");
        EXPECT_EQ(last[1], "0 Stat Records Written to " + qvHome() + "qvstat.dat");
        // A search limited to position 0 tests for a prefix; the text after the bracket is left
        // open.
        EXPECT_EQ(last[2].rfind("Attempting to Restart QV Server... (", 0), 0u) << last[2];
    }
}

}  // namespace
