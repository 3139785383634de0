// One console line through the command processor, and what it printed.
#ifndef QV_TEST_CONSOLE_LINES_H
#define QV_TEST_CONSOLE_LINES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/command_processor.h"
#include "engine.h"

inline std::vector<std::string> runConsoleLine(qvhost::Engine& engine, stQvSv* game, const std::string& text,
                                               int depth = 0) {
    engine.console.clear();
    std::string line = text;
    sv_processCmd(game, (int)line.size(), &line[0], depth);
    return engine.console;
}

// The one line a command answers with; a failure when it gives another count.
inline std::string onlyLine(const std::vector<std::string>& lines, const std::string& text) {
    EXPECT_EQ(lines.size(), 1u) << "for: " << text;
    return lines.empty() ? std::string() : lines.back();
}

#endif
