// A started module copy that answers one console line per frame.
#ifndef QV_TEST_COMMAND_TEST_H
#define QV_TEST_COMMAND_TEST_H

#include <string>
#include <vector>

#include "module_fixture.h"

class CommandTest : public ModuleTest {
protected:
    // Loads, lets the start-up run and forgets what it printed and called.
    void start() {
        load();
        frame();
        engine.clearRecords();
    }
    // The console lines that one command line, dispatched by the next frame, gave.
    std::vector<std::string> reply(const std::string& line) {
        engine.console.clear();
        command(line);
        frame();
        return engine.console;
    }
    // The one line a command line answers with; "" and a failure otherwise.
    std::string replyLine(const std::string& line) {
        std::vector<std::string> r = reply(line);
        EXPECT_EQ(r.size(), 1u) << "for: " << line;
        return r.empty() ? std::string() : r.back();
    }
};

#endif
