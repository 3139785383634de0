// Unit tests of the supervision routines: the module's own state object,
// rebuilt fresh for each test, and a stand-in engine in the same process.
#ifndef QV_TEST_SUPERVISION_FIXTURE_H
#define QV_TEST_SUPERVISION_FIXTURE_H

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/state.h"
#include "base/tables.h"
#include "engine.h"
#include "interpose.h"

class SupervisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::resetAll();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        freshState();
        sv.enabled = 1;
        sv.startMs = localClockMs();
        game = engine.record();
    }
    void TearDown() override {
        freshState();
        testctl::resetAll();
    }

    static void freshState() {
        sv.~stSvPrivData();
        new (&sv) stSvPrivData();
        shuttingDown = 0;
        tableFree(powerList);
        tableFree(md5ToolList);
        tableFree(patternList);
    }

    void connect(int slot, const std::string& name, const std::string& guid, const std::string& address) {
        engine.connect(slot, qvhost::Client{name, guid, address, ""});
    }

    // The arguments of every Cvar_Set the module asked for, in order.
    std::vector<std::string> cvarSets() const {
        std::vector<std::string> out;
        for (const auto& c : engine.calls)
            if (c.name == "Cvar_Set") out.push_back(c.argument);
        return out;
    }

    int countLines(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : engine.console)
            if (l.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }

    qvhost::Engine engine;
    stQvSv* game = nullptr;
};

#endif
