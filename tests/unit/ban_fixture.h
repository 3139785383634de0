// Unit tests of the ban list, kicks and the admission query: the module's
// own state with an empty ban list, a home directory of its own, a fixed
// clock and a stand-in engine that records what the module did.
#ifndef QV_TEST_BAN_FIXTURE_H
#define QV_TEST_BAN_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "admin/ban_list.h"
#include "admin/command_processor.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "console_lines.h"
#include "engine.h"
#include "interpose.h"
#include "module_files.h"

// The module keeps its state in globals that outlive a test, so both SetUp and TearDown clear
// them. A test file gives the class an alias to run under a suite name of its own.
class BanTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::resetAll();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        dir = makeTempDir("qvbans");
        ASSERT_FALSE(dir.empty());
        // homeDir carries its trailing slash, so a file name appended to it gives the path that
        // banFilePath() returns.
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        sv.enabled = 1;
        // Lifting a ban then changes memory only; a test sets this to 1 to have the ban file
        // updated as well.
        sv.qv_sv_autoUpdBan = 0;
        sv.qv_sv_KickLen = 2;
        sv.qv_sv_resExpiry = 120;
        banListEmpty();
        tableFree(reservationList);
        tableFree(outboundQueue);
        // The old queue is freed and both indexes go back to 0 before a new ring is built, so no
        // index points into a ring that is gone.
        outReadIndex = outWriteIndex = 0;
        buildOutboundRing();
        for (auto& s : sv.slots) memset(&s, 0, sizeof s);
        game = engine.record();
    }
    void TearDown() override {
        banListEmpty();
        tableFree(reservationList);
        tableFree(outboundQueue);
        outReadIndex = outWriteIndex = 0;
        for (auto& s : sv.slots) memset(&s, 0, sizeof s);
        sv.enabled = 0;
        sv.homeDir[0] = 0;
        sv.qv_sv_autoUpdBan = 0;
        // Undoes a test's own allocator even if that test ended early; otherwise the next test
        // would inherit it.
        tableAllocator = malloc;
        removeTree(dir);
        testctl::resetAll();
    }

    // One console line through the command processor; what it printed.
    std::vector<std::string> run(const std::string& text) { return runConsoleLine(engine, game, text); }
    std::string runLine(const std::string& text) { return onlyLine(run(text), text); }

    void player(int slot, const char* name, const char* guid, const char* address, int state = SLOT_INIT) {
        stSvSlot& s = sv.slots[slot];
        // Clears whatever an earlier player left, so fields not given here are zero.
        memset(&s, 0, sizeof s);
        trf(s.name, sizeof s.name, "%s", name);
        trf(s.guid, sizeof s.guid, "%s", guid);
        trf(s.address, sizeof s.address, "%s", address);
        s.state = state;
    }

    // Sends everything queued; the plain client texts that left, by slot.
    std::vector<std::pair<int, std::string>> sentTexts() {
        // One pass for each place of the ring, so a full ring does not depend on a single flush.
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        std::vector<std::pair<int, std::string>> out;
        for (const auto& d : engine.sent) {
            EXPECT_EQ(d.bytes.compare(0, 4, "QV_P"), 0);
            // The text starts at byte 8. substr throws when its start lies past the end, so a
            // short packet becomes an empty text and fails the check below.
            std::string text = d.bytes.size() > 8 ? d.bytes.substr(8) : std::string();
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.back(), '\0') << "texts go with their terminator";
            // c_str() drops the terminator, so callers can compare with plain strings.
            out.emplace_back(d.slot, text.c_str());
        }
        return out;
    }
    std::vector<std::string> dropTexts() const {
        std::vector<std::string> out;
        for (const auto& c : engine.calls)
            if (c.name == "DropClient") out.push_back(c.argument);
        return out;
    }

    std::string banFilePath() const { return dir + "/qvbans.dat"; }
    std::string banFile() const { return readFile(banFilePath()); }
    const stSvBan& ban(int i) const { return banList.bans[i]; }
    std::string banText(int i) const { return ban(i).text ? ban(i).text : "(none)"; }

    // 32 characters is the full length of a kept key, so such a GUID is stored uncut.
    static std::string guid(char c) { return std::string(32, c); }

    std::string dir;
    qvhost::Engine engine;
    stQvSv* game = nullptr;
};

#endif
