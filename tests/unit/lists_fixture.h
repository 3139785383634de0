// Unit tests of the administrative lists: console lines run through the
// command processor on a fresh state object, a temporary home directory
// for the journals and a fixed clock for their time stamps.
#ifndef QV_TEST_LISTS_FIXTURE_H
#define QV_TEST_LISTS_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "admin/command_processor.h"
#include "admin/name_locks.h"
#include "base/keyed_table.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "capture_game.h"
#include "interpose.h"
#include "module_files.h"

class ListTest : public ::testing::Test {
protected:
    // What trLog puts before every journal line at the fixed clock.
    static constexpr const char* kStamp = "[06.01.2026 12:00:00] ";

    void SetUp() override {
        testctl::resetAll();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        freshState();
        dir = makeTempDir("qvlists");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        sv.enabled = 1;
    }
    void TearDown() override {
        freshState();
        tableAllocator = malloc;
        removeTree(dir);
        testctl::resetAll();
    }
    static void freshState() {
        sv.~stSvPrivData();
        new (&sv) stSvPrivData();
        shuttingDown = 0;
        for (stSvTable* t : {&badNameList, &powerList, &protNameList, &rconList, &mapTable}) tableFree(*t);
    }
    // The tables the start-up registers, in its order.
    static void registerKeyedTables() {
        sv.ktHashNext = 1001;
        sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
    }

    void run(const std::string& text, int depth = 0) {
        std::string line = text;
        sv_processCmd(&game.record, (int)line.size(), &line[0], depth);
    }
    // Everything one line printed.
    std::vector<std::string> reply(const std::string& text, int depth = 0) {
        CaptureGame::lines().clear();
        run(text, depth);
        return CaptureGame::lines();
    }
    std::string replyLine(const std::string& text) {
        std::vector<std::string> r = reply(text);
        EXPECT_EQ(r.size(), 1u) << "for: " << text;
        return r.empty() ? std::string() : r.back();
    }
    // A player in state OK.
    stSvSlot& player(int slot, const char* name, const char* guid, int state = SLOT_OK) {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        trf(s.name, sizeof s.name, "%s", name);
        trf(s.guid, sizeof s.guid, "%s", guid);
        trf(s.address, sizeof s.address, "%s", "10.0.0.1:27960");
        s.state = state;
        return s;
    }
    std::string homeFile(const std::string& name) const { return readFile(dir + "/" + name); }
    void writeHomeFile(const std::string& name, const std::string& content) const {
        writeFile(dir + "/" + name, content);
    }
    static std::string journalLine(const std::string& body) { return kStamp + body + "\r\n"; }

    std::string dir;
    CaptureGame game;
};

#endif
