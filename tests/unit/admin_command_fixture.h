// Unit tests of administration commands that talk to players: command lines
// run through the processor, players placed in the slot records, and the
// client texts that reached the stand-in engine, decoded per slot.
#ifndef QV_TEST_ADMIN_COMMAND_FIXTURE_H
#define QV_TEST_ADMIN_COMMAND_FIXTURE_H

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "admin/command_processor.h"
#include "base/outbound.h"
#include "base/text.h"
#include "console_lines.h"
#include "module_files.h"
#include "supervision_fixture.h"

class AdminCommandTest : public SupervisionTest {
protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        dir = makeTempDir("qvadmin");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        mkdir((dir + "/svss").c_str(), 0700);
        freeTables();
        buildOutboundRing();
    }
    void TearDown() override {
        tableAllocator = malloc;
        freeTables();
        tableFree(taskList);
        tableFree(ipGuardList);
        tableFree(md5ToolList);
        removeTree(dir);
        SupervisionTest::TearDown();
    }
    static void freeTables() {
        tableFree(cvarRangeList);
        tableFree(outboundQueue);
        outboundQueue.growMin = 4;
        outReadIndex = outWriteIndex = 0;
    }

    // A player just connected: the slot reset, then its identity.
    void player(int slot, const std::string& name, int state = SLOT_OK, const std::string& guid = "?") {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.state = state;
        trf(s.name, sizeof s.name, "%s", name.c_str());
        trf(s.guid, sizeof s.guid, "%s", guid.c_str());
        trf(s.address, sizeof s.address, "10.0.0.%d:27960", slot + 1);
    }

    // The console lines one command line gave.
    std::vector<std::string> run(const std::string& text) { return runConsoleLine(engine, game, text); }

    std::string runLine(const std::string& text) { return onlyLine(run(text), text); }

    // Every client text sent since the last call, as (slot, text), in the
    // order they left; only plain datagrams carry readable text.
    std::vector<std::pair<int, std::string>> texts() {
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        std::vector<std::pair<int, std::string>> out;
        for (const auto& d : engine.sent) {
            EXPECT_EQ(d.bytes.compare(0, 4, "QV_P"), 0);
            std::string text = d.bytes.size() > 8 ? d.bytes.substr(8) : std::string();
            EXPECT_FALSE(text.empty() || text.back() != '\0') << "sent with its NUL";
            if (!text.empty() && text.back() == '\0') text.pop_back();
            out.emplace_back(d.slot, text);
        }
        engine.sent.clear();
        return out;
    }

    std::string dir;
};

inline void* failingAllocation(size_t) { return nullptr; }

#endif
