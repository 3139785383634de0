#include <gtest/gtest.h>

#include <string>

#include "base/digest.h"

namespace {

std::string hexOf(const std::string& s) {
    char out[33];
    md5Hex(s.data(), s.size(), out);
    return out;
}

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
    EXPECT_EQ(hexOf(std::string(1000, 'a')), "CABE45DCC9AE5B66BA86600CCA6B8BA8");
    EXPECT_NE(hexOf(std::string("ab\0cd", 5)), hexOf("ab"));
}

TEST(HashCallback, SeedZeroIsPlainMd5AndSeedsDiffer) {
    std::string data = "some bytes";
    std::string plain = hexOf(data);
    EXPECT_EQ(std::string(sv_hashCallback(data.data(), (int)data.size(), 0)), plain);
    std::string s1 = sv_hashCallback(data.data(), (int)data.size(), 1);
    std::string s2 = sv_hashCallback(data.data(), (int)data.size(), -7);
    EXPECT_NE(s1, plain);
    EXPECT_NE(s1, s2);
    EXPECT_EQ(std::string(sv_hashCallback(data.data(), (int)data.size(), 1)), s1);
}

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
