// Client queries as the players' client module sends them: inside a client
// message 'B', framed by the client stand-in and handed to the packet
// dispatch; the answers read back as the stand-in decodes them.
#ifndef QV_TEST_CLIENT_QUERIES_FIXTURE_H
#define QV_TEST_CLIENT_QUERIES_FIXTURE_H

#include "admin/ban_list.h"
#include "client_messages_fixture.h"
#include "protocol/client_queries.h"

class ClientQueryTest : public ClientMessageTest {
protected:
    // Violations kick into the ban list, which outlives the state object.
    void SetUp() override {
        ClientMessageTest::SetUp();
        banListEmpty();
    }
    void TearDown() override {
        banListRelease();
        ClientMessageTest::TearDown();
    }
    // The packet dispatch's result for query q from the player in slot.
    int ask(int slot, const std::string& q) {
        const stSvSlot& s = sv.slots[slot];
        return packet(slot, qvhost::framePlainPacket(reinterpret_cast<const unsigned char*>(&s.sessionId), "B" + q));
    }
    // A player connected `ms` ago, named.
    stSvSlot& named(int slot, const char* name, int32_t ms = 0) {
        stSvSlot& s = player(slot);
        trf(s.name, sizeof s.name, "%s", name);
        trf(s.guidStatus, sizeof s.guidStatus, "%s", "-");
        s.connectMs = (int32_t)((uint32_t)localClockMs() - (uint32_t)ms);
        return s;
    }
    std::string logFile(const char* name) const { return readFile(home + "/" + name); }
};

#endif
