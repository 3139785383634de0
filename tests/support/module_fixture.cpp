/*
 * Gives a test its two temporary directories and its loaded module, and takes them down again. The
 * engine's paths are set before load(), and teardown unloads the module before it deletes the
 * directory holding the copy.
 */
#include "module_fixture.h"

#include <stdlib.h>
#include <unistd.h>


#ifndef QV_MODULE_PATH
#error "QV_MODULE_PATH names the built module"
#endif

void ModuleTest::SetUp() {
    testctl::resetAll();
    home = makeTempDir("qvhome");
    modDir = makeTempDir("qvmod");
    ASSERT_FALSE(home.empty());
    ASSERT_FALSE(modDir.empty());
    engine.setCvar("fs_homepath", home);
    engine.setCvar("fs_basepath", home);
}

void ModuleTest::load() {
    if (engine.cvar("sv_quorvane").empty()) engine.setCvar("sv_quorvane", "1");
    std::string copy = modDir + "/qvsv.so";
    writeFile(copy, readFile(QV_MODULE_PATH));
    std::string err = module.load(copy);
    ASSERT_EQ(err, "");
}

void ModuleTest::unload() { module.unload(); }

void ModuleTest::TearDown() {
    module.unload();
    removeTree(home);
    removeTree(modDir);
    testctl::resetAll();
}

const char* ModuleTest::event(int code, int argument, const std::string& data, int retries) {
    // The module takes a writable buffer, so it gets a private copy, and what it writes there is
    // lost on return.
    std::string copy = data;
    return module.sb(engine.record(), code, argument, (int)copy.size(), &copy[0], retries);
}
