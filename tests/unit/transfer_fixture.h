// Unit tests of file transfers: the module asks the stand-in file server
// for a file through its own requests, and the server's datagrams come
// back as the game hands them over (event 13 from slot -1).
#ifndef QV_TEST_TRANSFER_FIXTURE_H
#define QV_TEST_TRANSFER_FIXTURE_H

#include "file_server.h"
#include "protocol/packet_kinds.h"
#include "security_fixture.h"
#include "updates/file_requests.h"
#include "updates/transfers.h"

class TransferTest : public SecurityTest {
protected:
    void SetUp() override {
        SecurityTest::SetUp();
        names["FILES.EXAMPLE.NET"] = "10.0.0.7";
        names["OTHER.EXAMPLE.NET"] = "10.0.0.8";
        memset(&mirror, 0, sizeof mirror);
        trf(mirror.host, sizeof mirror.host, "%s", "FILES.EXAMPLE.NET");
        mirror.port = 24310;
        ASSERT_EQ(mkdir((dir + "/htm").c_str(), 0755), 0);
    }
    void TearDown() override {
        for (int i = 0; i < transferList.count; ++i) transferClear(*tableGet<stSvTransfer>(transferList, i));
        tableFree(transferList);
        tableFree(integrityList);
        tableFree(fileServerList);
        SecurityTest::TearDown();
    }

    // The module asks for `name`; the server's answers, on the wire.
    std::vector<std::string> ask(const std::string& name) {
        EXPECT_EQ(sendFileRequest(game, mirror, name.c_str(), 1), REQUEST_QUEUED);
        std::vector<std::string> answers;
        for (const qvhost::Datagram& d : sent()) {
            std::vector<std::string> a = server.answer(d.bytes);
            answers.insert(answers.end(), a.begin(), a.end());
        }
        return answers;
    }
    // Hands one wire datagram to the handler as the game would.
    void deliver(const std::string& wire) {
        std::string d = qvhost::withoutWirePrefix(wire);
        std::vector<char> copy(d.begin(), d.end());
        copy.push_back(0);
        EXPECT_EQ(fileTransferPacket(game, -1, (int)d.size(), copy.data()), 1);
    }
    void deliverAll(const std::vector<std::string>& wires) {
        for (const std::string& w : wires) deliver(w);
    }
    // What the module sent the servers, as "address:port text".
    std::vector<std::string> requestsSent() {
        std::vector<std::string> out;
        for (const qvhost::Datagram& d : sent())
            out.push_back(d.address + ":" + std::to_string(d.port) + " " + std::string(d.bytes.c_str()));
        return out;
    }
    stSvTransfer* transfer(int i = 0) { return tableGet<stSvTransfer>(transferList, i); }
    int inUse() {
        int n = 0;
        for (int i = 0; i < transferList.count; ++i) n += transfer(i)->fileId != 0;
        return n;
    }
    static std::string bytes(size_t n, unsigned seed = 1) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 131u + seed * 7u + (i >> 8)) & 0xFF);
        return s;
    }

    qvhost::FileServer server;
    stSvMirror mirror;
};

#endif
