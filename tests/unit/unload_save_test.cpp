#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>

#include "alias_fixture.h"
#include "data/unload_save.h"

namespace {

using UnloadSaveTest = AliasTest;

// Static destruction, as an unload runs it, in a child process of this one:
// the unload save must flush while the records still exist and print nothing.
TEST_F(UnloadSaveTest, TheUnloadSaveRunsSilentlyBeforeTheStateGoes) {
    loadFrom("g1 3 1 2 Al\r\n");
    auto* al = static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, 0));
    al->changed = 1;
    al->unsavedUses = 2;
    const std::string printed = dir + "/printed.txt";
    engine.onPrint = [printed](const std::string& line) {
        std::string all = fileExists(printed) ? readFile(printed) : std::string();
        writeFile(printed, all + line + "\n");
    };
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // exit() runs the static destructors in their order, as dlclose does.
    if (child == 0) exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(readFile(journal()), "g1 3 1 2 Al\r\ng1 2 1 2 Al\r\n");
    EXPECT_FALSE(fileExists(printed)) << readFile(printed);
    EXPECT_FALSE(fileExists(dir + "/qvstat.dat"));
}

TEST_F(UnloadSaveTest, AModuleThatNeverStartedSavesNothing) {
    loadFrom("g1 3 1 2 Al\r\n");
    static_cast<stSvAlias*>(multiIndexAt(sv.ktAlias, 0))->changed = 1;
    sv.game = nullptr;
    saveAtUnload();
    EXPECT_EQ(shuttingDown, 1);
    EXPECT_EQ(readFile(journal()), "g1 3 1 2 Al\r\n");
    sv.game = game;
    engine.console.clear();
    saveAtUnload();
    EXPECT_TRUE(engine.console.empty()) << "silenced before the flushes";
    EXPECT_EQ(readFile(journal()), "g1 3 1 2 Al\r\ng1 0 1 2 Al\r\n");
}

TEST(StateObjectDestruction, ReleasesTheDownloadsAndClearsTheirRecords) {
    stSvSlot& s = sv.slots[63];
    s.dlBuffer = static_cast<unsigned char*>(malloc(32));  // released, or ASan reports a leak
    trf(s.dlFile, sizeof s.dlFile, "%s", "qvcl.upd");
    s.dlRestarts = s.dlSize = s.dlOffset = s.dlBlockMs = s.dlRequestMs = 7;
    sv.~stSvPrivData();
    EXPECT_EQ(s.dlBuffer, nullptr);
    EXPECT_STREQ(s.dlFile, "");
    EXPECT_EQ(s.dlRestarts + s.dlSize + s.dlOffset + s.dlBlockMs + s.dlRequestMs, 0);
    new (&sv) stSvPrivData();
    shuttingDown = 0;
}

}  // namespace
