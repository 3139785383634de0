/*
 * Checks how incoming datagrams open, fill and abandon a transfer. A test first asks for a file,
 * which records the request and yields the server's answers, a header followed by blocks; it then
 * delivers these in order, with gaps, repeated or malformed, and looks at the transfer entry and
 * at what was sent back. Reading the sent datagrams also empties their list, so each look shows
 * what is new since the last one. Ids count up with each answer of the server, starting at 1 in
 * every test.
 */
#include <sys/stat.h>

#include "transfer_fixture.h"

namespace {

using TransferPackets = TransferTest;

// As the server scrambles it, by the offsets from "QV_S".
std::string scrambled(std::string d) {
    // The first eight bytes, QV_S and the file id, stay readable. The + 4 counts the four prefix
    // bytes that come before QV_S on the wire, so offset 8 takes key character 12 modulo the key
    // length. The key must not be empty, as its length is the divisor.
    for (size_t i = 8; i < d.size(); ++i) d[i] ^= sv.transferKey[(i + 4) % strlen(sv.transferKey)];
    return d;
}

// Writes the number as four bytes, highest first: 1025 becomes 0, 0, 4, 1.
std::string be(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (24 - 8 * i));
    return s;
}

TEST_F(TransferPackets, BlocksInOrderFillTheFileWithoutAnyRequest) {
    // The sizes lie on both sides of a block edge: 1024 bytes fill one block, and one byte more
    // needs a second.
    for (auto c : std::vector<std::pair<size_t, int>>{{1024, 1}, {1025, 2}, {2048, 2}, {2049, 3}}) {
        SCOPED_TRACE(c.first);
        server.files["qvpat.1"] = bytes(c.first, (unsigned)c.first);
        deliverAll(ask("qvpat.1"));
        // Nothing completes these transfers here, so each round adds an entry and the newest one
        // is the last in use.
        stSvTransfer* t = transfer(inUse() - 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->blocks, c.second);
        EXPECT_EQ(t->highest, c.second - 1);
        EXPECT_EQ(t->received, c.second);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(t->data), t->size), server.files["qvpat.1"]);
        EXPECT_EQ(t->data[t->size], 0) << "the extra byte ends the text";
        EXPECT_TRUE(requestsSent().empty());
    }
}

TEST_F(TransferPackets, OneMissingBlockIsAskedForAgainFromTheServerThatWasAsked) {
    server.files["qvpat.1"] = bytes(4000);
    // 4000 bytes make blocks 0 to 3. With block 1 left out, block 2 arrives one step too far
    // ahead, which is a gap small enough to store the block and ask for the missing one.
    server.dropOnce = {1};
    std::vector<std::string> a = ask("qvpat.1");
    // Another file server was asked last: the gap still goes to ours.
    stSvMirror other = mirror;
    trf(other.host, sizeof other.host, "%s", "OTHER.EXAMPLE.NET");
    ASSERT_EQ(sendFileRequest(game, other, "htm/lc001072.htm", 1), REQUEST_QUEUED);
    // Drops the request to the other server, so that the list read below holds the reblock alone.
    sent();
    deliverAll(a);
    EXPECT_EQ(transfer()->highest, 3);
    std::vector<std::string> r = requestsSent();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], "10.0.0.7:24310 reblock 1 1");
    EXPECT_EQ(transfer()->received, 3);
    // The server's answer to the reblock fills the hole.
    std::vector<std::string> again = server.answer("reblock 1 1");
    ASSERT_EQ(again.size(), 1u);
    deliver(again[0]);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(transfer()->data), 4000), server.files["qvpat.1"]);
}

TEST_F(TransferPackets, AWiderGapAsksForARestartAtMostEveryFiveSecondsAndGivesUpAfterSix) {
    server.files["qvpat.1"] = bytes(10 * 1024);
    std::vector<std::string> a = ask("qvpat.1");
    // One header and ten blocks, so block n is a[1 + n].
    ASSERT_EQ(a.size(), 11u);
    deliver(a[0]);  // header
    deliver(a[1]);  // block 0
    deliver(a[4]);  // block 3: 1 and 2 missing
    EXPECT_EQ(requestsSent(), std::vector<std::string>{"10.0.0.7:24310 restart 1 1"});
    EXPECT_EQ(transfer()->highest, 0) << "the block beyond the gap is dropped";
    // Kept to show that dropped blocks do not renew the time of last progress.
    int32_t lastMs = transfer()->lastMs;
    testctl::advanceMs(5000);
    for (int n : {4, 5, 6}) deliver(a[1 + n]);
    EXPECT_TRUE(requestsSent().empty()) << "within 5000 ms of the last restart";
    EXPECT_EQ(transfer()->lastMs, lastMs);
    for (int restart = 2; restart <= 6; ++restart) {
        // 5000 ms after a restart is still too early and 5001 is enough. The first restart was
        // sent above, so this loop brings the count from 1 to 6.
        testctl::advanceMs(5001);
        deliver(a[6]);
        EXPECT_EQ(requestsSent(), std::vector<std::string>{"10.0.0.7:24310 restart 1 1"}) << restart;
    }
    EXPECT_EQ(transfer()->restarts, 6);
    testctl::advanceMs(5001);
    deliver(a[6]);
    EXPECT_TRUE(requestsSent().empty());
    EXPECT_EQ(inUse(), 0) << "abandoned after six restarts";
    EXPECT_EQ(transfer()->highest, -1);
    EXPECT_EQ(transfer()->data, nullptr);
    deliver(a[2]);
    EXPECT_EQ(inUse(), 0) << "later blocks of that id find nothing";
    // The request is about 35 seconds old by now, well inside the 300000 ms for which it is
    // honoured, so the header is accepted without asking again.
    deliver(a[0]);
    EXPECT_EQ(inUse(), 1) << "its header opens it again";
}

TEST_F(TransferPackets, RepeatedAndReorderedBlocksStillFillTheFile) {
    server.files["qvpat.1"] = bytes(5 * 1024 + 7);
    server.repeatBlocks = true;
    server.reorderBlocks = true;
    deliverAll(ask("qvpat.1"));
    // Six blocks, each sent twice, give 12. The count can therefore exceed the number of blocks
    // and does not tell whether the file is whole.
    EXPECT_EQ(transfer()->received, 12) << "a block stored twice counts twice";
    EXPECT_EQ(transfer()->highest, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(transfer()->data), transfer()->size), server.files["qvpat.1"]);
}

// Offsets count from "QV_S"; a ten-character key puts character 2 on the
// tag's first byte and character 0 on offset 16.
TEST_F(TransferPackets, TheTransferKeyIsCountedFromTheWire) {
    trf(sv.transferKey, sizeof sv.transferKey, "%s", "abcdefghij");
    server.files["qvpat.1"] = "<p> x 5 0 1 1";
    std::vector<std::string> a = ask("qvpat.1");
    ASSERT_EQ(a.size(), 2u);
    std::string header = qvhost::withoutWirePrefix(a[0]);
    // Offset 8 plus the prefix of 4 is 12, and 12 modulo 10 picks character 2, the c.
    EXPECT_EQ(header[8], (char)('K' ^ 'c'));
    EXPECT_EQ(header[16], (char)(0 ^ 'a')) << "the high byte of the transferred size, 0";
    deliverAll(a);
    ASSERT_EQ(inUse(), 1);
    EXPECT_STREQ(transfer()->name, "qvpat.1");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(transfer()->data)), "<p> x 5 0 1 1");
}

TEST_F(TransferPackets, OnlyAHeaderForAFileAskedForOpensATransfer) {
    struct Case {
        const char* why;
        std::string asked;     // what the module asked for, "" = nothing
        std::string name;      // what the header names
        uint32_t fullSize, size;
        long waitMs;
        bool opens;
    };
    // In the rows about a name's form the same name is asked for and announced, so the form alone
    // can cause the refusal. The size and time rows come in pairs around the limit.
    const Case cases[] = {
        {"the file asked for", "qvpat.1", "qvpat.1", 10, 10, 0, true},
        {"an update file", "htm/lc001072.htm", "htm/lc001072.htm", 10, 10, 0, true},
        {"an integrity file with the security information", "qvsec.sv", "x.ntg", 10, 10, 0, true},
        {"an integrity file alone", "qvpat.1", "x.ntg", 10, 10, 0, false},
        {"not asked for", "qvpat.1", "qvpat.2", 10, 10, 0, false},
        {"asked for too long ago", "qvpat.1", "qvpat.1", 10, 10, 300001, false},
        {"asked for just long enough ago", "qvpat.1", "qvpat.1", 10, 10, 300000, true},
        {"no accepted form", "qvsv.so", "qvsv.so", 10, 10, 0, false},
        {"a bare pattern prefix", "qvpat.", "qvpat.", 10, 10, 0, false},
        {"an update file of no form", "htm/lc1072.htm", "htm/lc1072.htm", 10, 10, 0, false},
        {"empty", "qvpat.1", "qvpat.1", 10, 0, 0, false},
        {"over 16 MiB sent", "qvpat.1", "qvpat.1", 64u << 20, (16u << 20) + 1, 0, false},
        {"16 MiB sent", "qvpat.1", "qvpat.1", 64u << 20, 16u << 20, 0, true},
        {"over 64 MiB unpacked", "qvpat.1", "qvpat.1", (64u << 20) + 1, 100, 0, false},
        {"nothing unpacked", "qvpat.1", "qvpat.1", 0, 100, 0, false},
    };
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Forgets the requests of earlier rows, which could otherwise let a header through that
        // this row expects to be refused.
        memset(sv.fileRequests, 0, sizeof sv.fileRequests);
        ASSERT_EQ(sendFileRequest(game, mirror, c.asked.c_str(), 1), REQUEST_QUEUED);
        sent();
        testctl::advanceMs(c.waitMs);
        int before = inUse();
        // The header layout is QV_S, id, KRFH, unpacked size, sent size, 16 digest bytes and, from
        // offset 36, the name with its terminator. The id is new in each row, because a header for
        // a known id opens nothing.
        std::string d = "QV_S" + be(++id) + "KRFH" + be(c.fullSize) + be(c.size) + std::string(16, 'd') + c.name +
                        std::string(1, '\0');
        deliver(scrambled(d));
        EXPECT_EQ(inUse() - before, c.opens ? 1 : 0);
    }
}

TEST_F(TransferPackets, ShortOddAndZeroIdDatagramsAreIgnored) {
    server.files["qvpat.1"] = bytes(3000);
    std::vector<std::string> a = ask("qvpat.1");
    std::string header = qvhost::withoutWirePrefix(a[0]);
    // 15 bytes end inside the unpacked size and 35 end one byte short of the full digest, so
    // neither reaches the name.
    deliver(header.substr(0, 15));
    deliver(header.substr(0, 35));
    EXPECT_EQ(inUse(), 0);
    // The id is not scrambled, so a zero can be reported without decoding the rest.
    std::string zero = "QV_S" + be(0) + "KRFH" + std::string(30, 'x');
    deliver(zero);
    EXPECT_TRUE(engine.consoleHas("Invalid Download File Id = 0"));
    deliver(a[0]);
    deliver(a[0]);
    EXPECT_EQ(inUse(), 1) << "a repeated header changes nothing";
    EXPECT_EQ(transferList.count, 1);
    // Block number -1 equals the starting value of highest, so it must be turned down and not
    // taken as a block already seen.
    std::string negative = "QV_S" + be(1) + "KRFB" + be(0xFFFFFFFFu) + "data";
    deliver(scrambled(negative));
    EXPECT_EQ(transfer()->highest, -1);
    // Too much data for one block: not stored, but the block counts as seen.
    std::string big = "QV_S" + be(1) + "KRFB" + be(0) + std::string(1025, 'z');
    deliver(scrambled(big));
    EXPECT_EQ(transfer()->highest, 0);
    // The header alone allocates nothing, and the oversized block was not stored, so there is
    // still no buffer.
    EXPECT_EQ(transfer()->data, nullptr);
}

TEST_F(TransferPackets, AFreedEntryIsReusedBeforeTheTableGrows) {
    server.files["qvpat.1"] = bytes(3000);
    server.files["qvpat.2"] = bytes(10);
    std::vector<std::string> first = ask("qvpat.1");
    deliver(first[0]);
    deliver(first[1]);
    std::vector<std::string> second = ask("qvpat.2");
    deliverAll(second);
    ASSERT_EQ(transferList.count, 2);
    // The first transfer has one of its three blocks and stays in use; the second is complete and
    // gives its entry back.
    sv_checkKrnfc(game, localClockMs());  // completes the second
    EXPECT_EQ(transfer(1)->fileId, 0u);
    std::vector<std::string> third = ask("qvpat.2");
    deliver(third[0]);
    EXPECT_EQ(transferList.count, 2);
    // The server's third answer has id 3 and lands in the second entry. The table's count is its
    // number of entries, used or free.
    EXPECT_EQ(transfer(1)->fileId, 3u);
}

}  // namespace
