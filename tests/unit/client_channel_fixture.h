// The module's state fresh for each test, a stand-in engine, a home
// directory for the client-support plug-in and datagrams handed to the
// dispatcher as the event queue hands them (an owned copy and its NUL).
#ifndef QV_TEST_CLIENT_CHANNEL_FIXTURE_H
#define QV_TEST_CLIENT_CHANNEL_FIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <sstream>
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
#include "query_handover.h"
#include "protocol/packet_dispatch.h"

#ifndef QVCLS_PATH
#error "QVCLS_PATH names the built stand-in of the client-support plug-in"
#endif

class ClientChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::resetAll();
        testctl::setClock(testctl::localTime(2026, 6, 1, 12, 0, 0), 0);
        freshState();
        sv.enabled = 1;
        game = engine.record();
        home = makeTempDir("qvchan");
        ASSERT_FALSE(home.empty());
        trf(game->homePath, sizeof game->homePath, "%s/", home.c_str());
        buildOutboundRing();
    }
    void TearDown() override {
        if (game->clientSupportHandle) dlclose(game->clientSupportHandle);
        game->clientSupportHandle = nullptr;
        removeTree(home);
        freshState();
        testctl::resetAll();
    }
    static void freshState() {
        sv.~stSvPrivData();
        new (&sv) stSvPrivData();
        shuttingDown = 0;  // the destructor silences sv_print
        tableFree(outboundQueue);
        outboundQueue.growMin = 4;
        outReadIndex = outWriteIndex = 0;
        memset(&lastQuerySeen, 0, sizeof lastQuerySeen);
    }

    // A player in `slot` as the client-table poll leaves him.
    stSvSlot& player(int slot, const char* guid = "?") {
        stSvSlot& s = sv.slots[slot];
        resetSlot(s);
        s.state = SLOT_OK;
        trf(s.address, sizeof s.address, "%s", "10.0.0.7:27960");
        trf(s.guid, sizeof s.guid, "%s", guid);
        return s;
    }
    static void setSession(stSvSlot& s, const std::string& id) { memcpy(&s.sessionId, id.data(), 4); }

    // The dispatcher's result; `handled` keeps the event's copy as it stands after.
    int packet(int slot, const std::string& d) {
        handled.assign(d);
        handled.push_back('\0');
        return sv_processPacket(game, slot, (int)d.size(), &handled[0]);
    }
    // What reached the client messages, watched through the one letter that
    // hands its message on: a query 'B', seen with its letter and length.
    int seenCount() const { return lastQuerySeen.count; }
    std::string seenText() const { return "B" + std::string(lastQuerySeen.text); }
    int seenLength() const { return lastQuerySeen.length + 1; }

    // The stand-in plug-in under `name` in the home directory.
    void installPlugin(const std::string& name, const std::string& tail = "") {
        writeFile(home + "/" + name, readFile(QVCLS_PATH) + tail);
    }
    // What the stand-in answers: no file = no key.
    void pluginKey(const std::string& key) { writeFile(home + "/qvcls.key", key); }
    void pluginKeyless() { unlink((home + "/qvcls.key").c_str()); }
    std::vector<std::string> pluginRequests() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(home + "/qvcls.req"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::vector<qvhost::Datagram> flushAll() {
        for (int i = 0; i < QV_OUT_RING; ++i) flushOutbound(game);
        return engine.sent;
    }

    qvhost::Engine engine;
    stQvSv* game = nullptr;
    std::string home;
    std::string handled;
};

#endif
