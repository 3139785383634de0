// Unit tests of the security records and the requests to security servers:
// a fresh state object, a temporary home, names resolved from a map, and
// the stand-in engine receiving every datagram the outbound ring sends.
#ifndef QV_TEST_SECURITY_FIXTURE_H
#define QV_TEST_SECURITY_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/outbound.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "engine.h"
#include "interpose.h"
#include "module_files.h"

class SecurityTest : public ::testing::Test {
protected:
    // Four 0xFF bytes and the transfer magic: the header field of a request.
    static constexpr const char* kHeader = "\xFF\xFF\xFF\xFFQV_S";
    static constexpr const char* kDigestA = "0123456789ABCDEF0123456789ABCDEF";
    static constexpr const char* kDigestB = "FEDCBA9876543210FEDCBA9876543210";

    void SetUp() override {
        testctl::resetAll();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        freshState();
        dir = makeTempDir("qvsec");
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", dir.c_str());
        trf(sv.transferKey, sizeof sv.transferKey, "%s", "k3y!Pass");
        sv.enabled = 1;
        buildOutboundRing();
        testctl::setResolver([this](const std::string& name) {
            auto it = names.find(name);
            return it == names.end() ? std::string() : it->second;
        });
        game = engine.record();
    }
    void TearDown() override {
        freshState();
        removeTree(dir);
        testctl::resetAll();
    }
    static void freshState() {
        sv.~stSvPrivData();
        new (&sv) stSvPrivData();
        shuttingDown = 0;
        tableFree(TrHostname);
        tableFree(patternList);
        tableFree(outboundQueue);
        outReadIndex = outWriteIndex = 0;
    }

    std::vector<qvhost::Datagram> sent() {
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        std::vector<qvhost::Datagram> out = engine.sent;
        engine.sent.clear();
        return out;
    }
    // The request text that leaves for a file and rate, with its NUL.
    static std::string request(const std::string& key, const std::string& file, const std::string& rate) {
        return "key \"" + key + "\" file \"" + file + "\" header \"" + kHeader + "\" rate \"" + rate + "\"" +
               std::string(1, '\0');
    }
    stSvSecurity& record(int i, int id, const char* host, int port) {
        stSvSecurity& r = sv.secRecords[i];
        memset(&r, 0, sizeof r);
        r.id = id;
        r.port = port;
        trf(r.host, sizeof r.host, "%s", host);
        if (sv.secCount <= i) sv.secCount = i + 1;
        sv.securityDbLoaded = 1;  // planted records stand for what qvsv.db held
        return r;
    }
    std::string dbPath() const { return dir + "/qvsv.db"; }
    // Entries of the home directory, temporary files included.
    int countFiles() const {
        int n = 0;
        if (DIR* d = opendir(dir.c_str())) {
            while (struct dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
            closedir(d);
        }
        return n;
    }

    std::map<std::string, std::string> names;
    qvhost::Engine engine;
    stQvSv* game = nullptr;
    std::string dir;
};

#endif
