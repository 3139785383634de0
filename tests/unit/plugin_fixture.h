// The client channel's fixture, with the home directory also the module's
// own, a dll/ folder and the plug-ins' stand-ins to copy in.
#ifndef QV_TEST_PLUGIN_FIXTURE_H
#define QV_TEST_PLUGIN_FIXTURE_H

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "client_channel_fixture.h"
#include "base/digest.h"
#include "base/state.h"
#include "base/text.h"
#include "engine.h"
#include "interpose.h"
#include "module_files.h"
#include "updates/security_info.h"

#ifndef QV_STANDIN_DIR
#error "QV_STANDIN_DIR names the folder of the built plug-in stand-ins"
#endif

// The versions that the stand-ins "qvcls" and "qvags" are built to report.
constexpr int kStandinClientVersion = 1072;
constexpr int kStandinAgentVersion = 1300;

class PluginTest : public ClientChannelTest {
protected:
    void SetUp() override {
        ClientChannelTest::SetUp();
        // sv_print is silenced by the state's destructor that the fixture ran.
        shuttingDown = 0;
        trf(sv.homeDir, sizeof sv.homeDir, "%s", game->homePath);
        mkdir((home + "/dll").c_str(), 0755);
    }
    void TearDown() override {
        closePlugins();
        ClientChannelTest::TearDown();
    }
    // Between the cases of one test: the state fresh, the home kept.
    void resetState() {
        freshState();
        shuttingDown = 0;
        sv.enabled = 1;
        trf(sv.homeDir, sizeof sv.homeDir, "%s", game->homePath);
    }
    // The module never closes the plug-ins; the game's record keeps them.
    void closePlugins() {
        game->agentEntry = nullptr;
        for (void** h : {&game->clientSupportHandle, &game->agentHandle}) {
            if (*h) dlclose(*h);
            *h = nullptr;
        }
    }

    // A stand-in ("qvcls", "qvags_1010", "qvcls_noentry" ...) under `name`
    // in the home directory, with `tail` appended to tell copies apart.
    void place(const std::string& name, const std::string& standin, const std::string& tail = "") {
        writeFile(home + "/" + name, standinBytes(standin) + tail);
    }
    static std::string standinBytes(const std::string& standin) {
        // qvcls and qvags keep the name the other tests know them by.
        std::string file = standin == "qvcls" || standin == "qvags" ? standin + "_standin.so" : standin + ".so";
        return readFile(std::string(QV_STANDIN_DIR) + "/" + file);
    }
    void placeText(const std::string& name, const std::string& text) { writeFile(home + "/" + name, text); }
    std::string content(const std::string& name) const { return readFile(home + "/" + name); }
    std::string tailOf(const std::string& name, size_t n) const {
        std::string c = content(name);
        return c.size() < n ? std::string() : c.substr(c.size() - n);
    }
    bool exists(const std::string& name) const { return fileExists(home + "/" + name); }

    // Lists the file's SHA-256 in qvallow.dat, as an administrator would.
    void allow(const std::string& name) {
        std::string bytes = content(name);
        char hex[65];
        sha256Hex(bytes.data(), bytes.size(), hex);
        writeFile(home + "/qvallow.dat", content("qvallow.dat") + hex + " " + name + "\r\n");
    }
    // A cached module file of `kind` and `version` in dll/, listed unless told not to.
    std::string cache(char kind, int version, const std::string& standin, bool listed = true) {
        char name[32];
        snprintf(name, sizeof name, "dll/l%c%06d.so", kind, version);
        place(name, standin, "#v" + std::to_string(version));
        if (listed) allow(name);
        return name;
    }
    // The Linux versions of `kind` that security record `place` advertises.
    void advertise(char kind, std::vector<int> versions, int place = 0) {
        stSvFileCheckTable* t = fileCheckTable(sv.secRecords[place], kind, 'L');
        ASSERT_NE(t, nullptr);
        t->count = (int32_t)versions.size();
        for (size_t i = 0; i < versions.size(); ++i) t->entries[i].version = versions[i];
        if (sv.secCount <= place) sv.secCount = place + 1;
    }

    // Names in the home directory other than those the test put there.
    std::vector<std::string> homeNames() const {
        std::vector<std::string> out;
        if (DIR* d = opendir(home.c_str())) {
            while (struct dirent* e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    int countLines(const std::string& text) const {
        int n = 0;
        for (const auto& l : engine.console)
            if (l == text) ++n;
        return n;
    }
    std::string critical(const char* plugin) const { return "CRITICAL ERROR: Cannot Load " + home + "/" + plugin; }

};

#endif
