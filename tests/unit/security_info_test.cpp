/*
 * Feeds small texts to parseSecurityInfo() and compares the count and records it fills in. A
 * tagged S line adds or selects a server record, and the M and F lines after it add file servers
 * and file checks to that current record. The parser changes its text in place, so parse() hands
 * over a copy, and it first fills the outputs with junk so that a field left unset shows up.
 */
#include <limits.h>

#include "security_fixture.h"
#include "updates/security_info.h"

namespace {

class SecurityInfo : public SecurityTest {
protected:
    // Parses a copy of text into the set; the parser's result.
    const char* parse(std::string text) {
        memset(set, 0x5A, sizeof set);
        count = -7;
        return parseSecurityInfo(&text[0], (int32_t)text.size(), &count, set);
    }
    // Builds one file-check line: kind, platform, version, hexadecimal size and two digests. The
    // default size 1A is 26.
    static std::string check(const char* kind, const char* platform, int version, const char* digestA = kDigestA,
                             const char* digestB = kDigestB, const char* size = "1A") {
        return std::string("<p> F ") + kind + " " + platform + " " + std::to_string(version) + " " + size + " " +
               digestA + " " + digestB + "\r\n";
    }
    int32_t count = 0;
    stSvSecurity set[QV_SECURITY_MAX];
};

TEST_F(SecurityInfo, TagsInAnyCaseTextBeforeTheFirstTagAndUpperCasedFields) {
    names["SEC.EXAMPLE.NET"] = "10.0.0.2";  // never asked: the text may be anybody's
    names["FILES.EXAMPLE.NET"] = "10.0.0.3";
    std::string text = "\r\nS 9 ignored.host 1 1 <- before any tag\r\n"
                       "<p>  \t s 7 sec.example.net 24305 12\r\n"
                       "<P>m files.example.net 27960\r\n"
                       "<p>M localfiles 27961\r\n"
                       "<p>f a l 3 ff 0123456789abcdef0123456789abcdef fedcba9876543210fedcba9876543210\r\n";
    ASSERT_EQ(parse(text), nullptr);
    ASSERT_EQ(count, 1);
    const stSvSecurity& r = set[0];
    EXPECT_EQ(r.id, 7);
    EXPECT_STREQ(r.host, "SEC.EXAMPLE.NET");
    EXPECT_STREQ(r.address, "");
    EXPECT_EQ(r.port, 24305);
    EXPECT_EQ(r.queryCount, 12);
    ASSERT_EQ(r.mirrorCount, 2);
    EXPECT_STREQ(r.mirrors[0].host, "FILES.EXAMPLE.NET");
    EXPECT_STREQ(r.mirrors[0].address, "");
    EXPECT_EQ(r.mirrors[0].port, 27960u);
    EXPECT_STREQ(r.mirrors[1].address, "127.0.0.1");  // no dot: a local name, not looked up
    EXPECT_EQ(testctl::resolverCalls(), 0);
    ASSERT_EQ(r.agentL.count, 1);
    EXPECT_EQ(r.agentL.entries[0].version, 3);
    EXPECT_EQ(r.agentL.entries[0].size, 0xFFu);
    EXPECT_STREQ(r.agentL.entries[0].digestA, kDigestA);
    EXPECT_STREQ(r.agentL.entries[0].digestB, kDigestB);
    // Three kinds times three platforms make nine tables; the single f line must touch agentL
    // alone.
    for (const stSvFileCheckTable* t : {&r.agentW, &r.agentM, &r.clientW, &r.clientL, &r.clientM, &r.serverW,
                                        &r.serverL, &r.serverM})
        EXPECT_EQ(t->count, 0);
}

TEST_F(SecurityInfo, ATextWithoutATagHoldsNoRecord) {
    // The first line has no tag and the second has a different one, so neither S makes a record.
    ASSERT_EQ(parse("S 2 HOST.NET 24305 0\r\n<q> S 3 HOST.NET 1 1"), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(SecurityInfo, ServerLines) {
    // Servers 2, 3, 0 and 4 fill the four records, as the second line for 2 selects the existing
    // one and identifier 0 takes a place too. The refused server 5 leaves no current record, so
    // the mirror and client check after it are dropped and do not fall to server 4. Selecting 3
    // again gives the last check its record.
    std::string text = "<p>M before.any.server 1\r\n" + check("A", "W", 1) +  // no current record yet
                       "<p>S 2 first.net 100 1\r\n"
                       "<p>SERVER 3 second.net 200 2\r\n"  // any word beginning with S
                       "<p>S 2 other.net 999 9\r\n"        // selects the first record again
                       "<p>M added.to.first 5\r\n"
                       "<p>S 0 zero.net 300 3\r\n"
                       "<p>S 4\r\n"
                       "<p>S 5 fifth.net 500 5\r\n"  // refused: four records already
                       "<p>M lost.mirror 6\r\n" +
                       check("C", "L", 7) + "<p>S 3\r\n" + check("S", "M", 8);
    ASSERT_EQ(parse(text), nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(set[0].id, 2);
    EXPECT_STREQ(set[0].host, "FIRST.NET");
    EXPECT_EQ(set[0].port, 100);
    EXPECT_EQ(set[0].queryCount, 1);
    ASSERT_EQ(set[0].mirrorCount, 1);
    EXPECT_STREQ(set[0].mirrors[0].host, "ADDED.TO.FIRST");
    EXPECT_EQ(set[0].agentW.count, 0);
    EXPECT_EQ(set[1].id, 3);
    EXPECT_EQ(set[1].serverM.count, 1);
    // Identifier 0 keeps only its identifier.
    EXPECT_EQ(set[2].id, 0);
    EXPECT_STREQ(set[2].host, "");
    EXPECT_STREQ(set[2].address, "");
    EXPECT_EQ(set[2].port, 0);
    EXPECT_EQ(set[2].queryCount, 0);
    // A server without a host is the loopback.
    EXPECT_EQ(set[3].id, 4);
    EXPECT_STREQ(set[3].address, "127.0.0.1");
    EXPECT_EQ(set[3].mirrorCount, 0);
    EXPECT_EQ(set[3].clientL.count, 0);
}

TEST_F(SecurityInfo, FileCheckLines) {
    std::string bad31(kDigestA, 31);
    // Version 2 comes first with a 31-digit digest and then whole: the malformed line must not
    // take the version's place. Version 3 has a digest ending in G, and kind X and platform Q have
    // no table.
    std::string text = "<p>S 2 h.net 1 0\r\n" + check("C", "W", 1) + check("C", "W", 1, kDigestB, kDigestA) +
                       check("C", "W", 2, bad31.c_str()) + check("C", "W", 2, kDigestB, kDigestB) +
                       check("C", "W", 3, kDigestA, "0123456789ABCDEF0123456789ABCDEG") +
                       check("X", "W", 4) + check("C", "Q", 5) + check("CLIENT", "LINUX", 6) +
                       check("A", "M", 9, (std::string(kDigestA) + "12").c_str()) +
                       check("S", "W", 10, kDigestA, kDigestB, "123Z45") +
                       check("S", "W", 11, kDigestA, kDigestB, "FFFFFFFFF") + "<p>F S W 12\r\n";
    // Nine versions, 100 to 108, for a table that keeps eight: 108 is dropped.
    for (int v = 100; v < 109; ++v) text += check("S", "L", v);
    ASSERT_EQ(parse(text), nullptr);
    ASSERT_EQ(count, 1);
    const stSvSecurity& r = set[0];
    // The first accepted line of a version stays; a malformed one is not accepted.
    ASSERT_EQ(r.clientW.count, 2);
    EXPECT_EQ(r.clientW.entries[0].version, 1);
    EXPECT_STREQ(r.clientW.entries[0].digestA, kDigestA);
    EXPECT_EQ(r.clientW.entries[1].version, 2);
    EXPECT_STREQ(r.clientW.entries[1].digestA, kDigestB);
    ASSERT_EQ(r.clientL.count, 1);  // only the first letters count
    EXPECT_EQ(r.clientL.entries[0].version, 6);
    ASSERT_EQ(r.agentM.count, 1);  // a digest word is cut to 32 characters
    EXPECT_STREQ(r.agentM.entries[0].digestA, kDigestA);
    // These are versions 10 and 11; the line for 12 lacks its size and digests and is dropped.
    ASSERT_EQ(r.serverW.count, 2);
    // Reading stops at the Z, so 123Z45 gives 0x123.
    EXPECT_EQ(r.serverW.entries[0].size, 0x123u);
    // Nine F digits are 2^36 - 1, whose low 32 bits are all set.
    EXPECT_EQ(r.serverW.entries[1].size, 0xFFFFFFFFu);  // kept modulo 2^32
    ASSERT_EQ(r.serverL.count, 8);
    EXPECT_EQ(r.serverL.entries[7].version, 107);
}

TEST_F(SecurityInfo, DecimalNumbers) {
    // A number ends at the first character that is not a digit, no digits give 0, and values
    // outside 32 bits are held at the nearest limit.
    const struct {
        const char* word;
        int32_t value;
    } cases[] = {
        {"42", 42},          {"+42", 42},          {"-42", -42},         {"12AB", 12}, {"AB", 0},
        {"", 0},             {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(parse(std::string("<p>S 2 h.net ") + c.word + " " + c.word + "\r\n<p>M m.net " + c.word), nullptr);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(set[0].port, c.value);
        EXPECT_EQ(set[0].queryCount, c.value);
        // The mirror port is unsigned, so -42 is stored as 4294967254.
        EXPECT_EQ(set[0].mirrors[0].port, (uint32_t)c.value);
    }
}

TEST_F(SecurityInfo, ALengthThatIsNotTheTextsLeavesTheSetAlone) {
    std::string text = "<p>S 2 h.net 1 0";
    memset(set, 0x5A, sizeof set);
    count = 3;
    stSvSecurity before[QV_SECURITY_MAX];
    memcpy(before, set, sizeof set);
    // One more than the size takes in the string's closing NUL, so the stated length and the text
    // disagree.
    EXPECT_STREQ(parseSecurityInfo(&text[0], (int32_t)text.size() + 1, &count, set), "ERROR: Corrupted Data Buffer");
    // The explicit 17 keeps the bytes after the NUL, which a plain literal would lose; the text
    // then ends after 12 characters while the length says 17.
    std::string withNul = std::string("<p>S 2 h.net\0 1 0", 17);
    EXPECT_STREQ(parseSecurityInfo(&withNul[0], (int32_t)withNul.size(), &count, set), "ERROR: Corrupted Data Buffer");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(memcmp(before, set, sizeof set), 0);
    EXPECT_EQ(text, "<p>S 2 h.net 1 0");  // not even upper-cased
}

}  // namespace
