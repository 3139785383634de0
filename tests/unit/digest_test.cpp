/*
 * Compares the MD5 and SHA-256 code with known digests, and checks sv_hashCallback and logPwDigest
 * by how their results relate to plain MD5. Two small wrappers hash a whole string in one call,
 * while one SHA-256 test drives start, feed, finish and text conversion by hand and must reach the
 * same result. Digests are compared as upper-case hex, so a change of letter case fails these
 * tests too.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/digest.h"

namespace {

// The buffer holds 32 digits and the closing NUL. The length is passed along, so NUL bytes inside
// the string are hashed too.
std::string hexOf(const std::string& s) {
    char out[33];
    md5Hex(s.data(), s.size(), out);
    return out;
}

// The last two inputs, 62 and 80 bytes, do not fit into one 64-byte block together with their
// padding.
TEST(Md5, Rfc1321Suite) {
    struct {
        std::string in, out;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (auto& c : cases) EXPECT_EQ(hexOf(c.in), c.out) << c.in;
}

TEST(Md5, BlockBoundariesAndEmbeddedNul) {
    // 56 and 64 bytes need a second padding block; values cross-checked with md5sum.
    EXPECT_EQ(hexOf(std::string(56, 'a')), "3B0C8AC703F828B04C6C197006D17218");
    EXPECT_EQ(hexOf(std::string(64, 'a')), "014842D480B571495A4A0363793F7367");
    // Fifteen full blocks and a tail of 40 bytes, which leaves room for the padding in the last
    // block.
    EXPECT_EQ(hexOf(std::string(1000, 'a')), "CABE45DCC9AE5B66BA86600CCA6B8BA8");
    // The explicit length of 5 keeps the NUL in the string. A hash that stopped there would give
    // the digest of "ab".
    EXPECT_NE(hexOf(std::string("ab\0cd", 5)), hexOf("ab"));
}

std::string sha256Of(const std::string& s) {
    char out[65];
    sha256Hex(s.data(), s.size(), out);
    return out;
}

// The 56-byte text pushes the length field into a second block. The million bytes are exactly
// 15625 blocks, so the padding forms a block of its own.
TEST(Sha256, StandardVectors) {
    struct {
        std::string in, out;
    } cases[] = {
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"},
        {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (auto& c : cases) EXPECT_EQ(sha256Of(c.in), c.out) << c.in.substr(0, 20);
}

TEST(Sha256, FedInPiecesEqualsFedWhole) {
    // Splits across every block boundary case: inside, at and just after 56 and 64 bytes.
    std::string data;
    // The factor 7 spreads the bytes over the whole range, with zeros and values above 127 among
    // them.
    for (int i = 0; i < 300; ++i) data.push_back((char)(i * 7));
    const std::string whole = sha256Of(data);
    for (size_t cut : {1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
        stSvSha256 s;
        sha256Start(s);
        sha256Feed(s, data.data(), cut);
        // The first feed may leave a part of a block behind, which this one has to fill before it
        // goes on; a cut at 65 leaves one byte.
        sha256Feed(s, data.data() + cut, data.size() - cut);
        unsigned char d[32];
        sha256Finish(s, d);
        char out[65];
        sha256Text(d, out);
        EXPECT_EQ(std::string(out), whole) << cut;
    }
    // 55 bytes is the most that fits one block, with one padding byte and eight for the length.
    EXPECT_EQ(sha256Of(std::string(55, 'a')), "9F4390F8D30C2DD92EC9F095B65E2B9AE9B0A925A5258E241C9F1E910F734318");
    EXPECT_EQ(sha256Of(std::string(64, 'a')), "FFE054FE7AE0CB6DC65C3AF9B61D5209F439851DB43D0BA5997337DF154668EB");
}

TEST(HashCallback, SeedZeroIsPlainMd5AndSeedsDiffer) {
    std::string data = "some bytes";
    std::string plain = hexOf(data);
    EXPECT_EQ(std::string(sv_hashCallback(data.data(), (int)data.size(), 0)), plain);
    // Each result is copied into a string before the next call, so the comparisons hold even if
    // the calls share a buffer.
    std::string s1 = sv_hashCallback(data.data(), (int)data.size(), 1);
    std::string s2 = sv_hashCallback(data.data(), (int)data.size(), -7);
    EXPECT_NE(s1, plain);
    EXPECT_NE(s1, s2);
    // Seed 1 gives its first result again after a call with another seed, so no call leaves
    // anything behind for the next.
    EXPECT_EQ(std::string(sv_hashCallback(data.data(), (int)data.size(), 1)), s1);
}

// No digest is fixed here. The test asks only for 32 characters, a result unlike plain MD5 and the
// same result twice.
TEST(LogPwDigest, OwnStartWordsDifferFromPlainMd5) {
    char out[33];
    logPwDigest("secret", out);
    EXPECT_EQ(std::string(out).size(), 32u);
    EXPECT_NE(std::string(out), hexOf("secret"));
    char again[33];
    logPwDigest("secret", again);
    EXPECT_STREQ(out, again);
}

}  // namespace
