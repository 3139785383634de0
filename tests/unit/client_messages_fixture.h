// Client messages handed to the dispatch as the client channel hands them:
// the state object fresh for each test, players set up as the poll leaves
// them, and the texts the module queued for a slot read back as sent.
#ifndef QV_TEST_CLIENT_MESSAGES_FIXTURE_H
#define QV_TEST_CLIENT_MESSAGES_FIXTURE_H

#include "client_channel_fixture.h"
#include "admin/name_locks.h"
#include "base/keyed_table.h"
#include "client_framing.h"
#include "protocol/client_messages.h"
#include "protocol/message_letters.h"

class ClientMessageTest : public ClientChannelTest {
protected:
    void SetUp() override {
        ClientChannelTest::SetUp();
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", home.c_str());
    }
    // A fresh state for the next case of a table.
    void restart() {
        freshState();
        sv.enabled = 1;
        trf(sv.homeDir, sizeof sv.homeDir, "%s/", home.c_str());
        buildOutboundRing();
        engine.clearRecords();
    }

    // The message as the channel delivers it: its bytes and one NUL after,
    // in a frame of its own.
    int message(int slot, const std::string& m) {
        int handled = messageInFrame(slot, m);
        frameEnds();
        return handled;
    }
    // The message among others of the same frame, which goes on.
    int messageInFrame(int slot, const std::string& m) {
        buffer.assign(m);
        buffer.push_back('\0');
        return sv_processMessagePacket(game, slot, (int)m.size(), &buffer[0]);
    }
    // What the frame does once its events are handled.
    static void frameEnds() { writeDueScreenshotPages(); }
    // Every text queued for the slot, as the player's side decodes it (its
    // NUL included when it was sent with one).
    std::vector<std::string> textsTo(int slot) {
        std::vector<std::string> out;
        for (const auto& d : flushAll())
            if (d.slot == slot) out.push_back(qvhost::decodeModuleDatagram(d.bytes, "").text);
        engine.sent.clear();
        return out;
    }
    static std::string withNul(const std::string& s) { return s + std::string(1, '\0'); }
    // The arguments of every engine call of that name, in order.
    std::vector<std::string> calls(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& c : engine.calls)
            if (c.name == name) out.push_back(c.argument);
        return out;
    }
    // Console lines that begin with `prefix`.
    int countLines(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : engine.console) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // Every restriction of the notice switched off.
    static void noRestrictions() {
        sv.qv_sv_changePeriod = 999;
        sv.qv_sv_dupNameGrace = 0;
        sv.qv_sv_extChar = 1;
        sv.qv_sv_aliasmaxenforce = 0;
        sv.qv_sv_restrictions = 0;
    }

    // The name-lock table as the start-up registers it.
    static void registerNameLocks() {
        sv.ktHashNext = 1001;
        sv.ktNameLocks = multiIndexRegister("NameLocks", (int)sizeof(stSvNameLock));
        ASSERT_GE(sv.ktNameLocks, 0);
    }

    std::string buffer;
};

#endif
