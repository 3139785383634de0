// A fresh copy of the built module per test, loaded as a game loads it, with
// a stand-in engine and a temporary home directory.
#ifndef QV_TEST_MODULE_FIXTURE_H
#define QV_TEST_MODULE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "interpose.h"
#include "module_files.h"
#include "module_loader.h"


class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the module copy; sv_quorvane is "1" unless the test set it.
    void load();
    void unload();

    const char* event(int code, int argument, const std::string& data, int retries = 0);
    const char* command(const std::string& line) { return event(QV_EV_COMMAND, -1, line); }
    const char* frame(int budgetMs = 0) { return module.sa(engine.record(), budgetMs); }
    intptr_t control(int code, char* data = nullptr, int length = 0) {
        return (intptr_t)module.sb(engine.record(), code, -1, length, data, 0);
    }
    // The module's home directory, as the start-up builds it.
    std::string qvHome() const { return home + "/qv/"; }

    qvhost::Engine engine;
    qvhost::Module module;
    std::string home;
    std::string modDir;
};

#endif
