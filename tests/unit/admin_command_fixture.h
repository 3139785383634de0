// Unit tests of console commands: the module's own state, fresh for each
// test, a stand-in engine in the same process, the interposed clock and a
// temporary home directory.
#ifndef QV_TEST_ADMIN_COMMAND_FIXTURE_H
#define QV_TEST_ADMIN_COMMAND_FIXTURE_H

#include <stdlib.h>

#include <string>
#include <vector>

#include "admin/command_processor.h"
#include "frame/text.h"
#include "module_files.h"
#include "supervision_fixture.h"

class AdminCommandTest : public SupervisionTest {
protected:
    void SetUp() override {
        SupervisionTest::SetUp();
        dir = makeTempDir("qvadmin");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
    }
    void TearDown() override {
        tableAllocator = malloc;
        tableFree(taskList);
        tableFree(ipGuardList);
        tableFree(md5ToolList);
        SupervisionTest::TearDown();
        removeTree(dir);
    }
    // What one console line printed.
    std::vector<std::string> run(const std::string& text) {
        engine.console.clear();
        std::string line = text;
        sv_processCmd(game, (int)line.size(), &line[0], 0);
        return engine.console;
    }
    std::string runLine(const std::string& text) {
        std::vector<std::string> r = run(text);
        EXPECT_EQ(r.size(), 1u) << "for: " << text;
        return r.empty() ? std::string() : r.back();
    }

    std::string dir;
};

inline void* failingAllocation(size_t) { return nullptr; }

#endif
