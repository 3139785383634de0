/*
 * Checks the text helpers at their limits: formatting into sized buffers, hex and digit
 * conversion, splitting a line into tokens, log lines, the file object and the home path. The
 * conversion and token cases work on local text alone. The cases that write to disk get a
 * temporary folder that is made and removed around each test, and the log case also fixes the
 * clock. The home path case changes the shared sv, so it has to put the folder back.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "base/state.h"
#include "base/text.h"
#include "interpose.h"
#include "module_files.h"

namespace {

TEST(Trf, CutsAtSizeAndReportsWholeLength) {
    char buf[5];
    // Filling the buffer with x makes a missing terminator show, since a stray zero could
    // otherwise end the text by luck.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(trf(buf, 5, "%s", "abcdefg"), 7);
    EXPECT_STREQ(buf, "abcd");

    char exact[8];
    EXPECT_EQ(trf(exact, 8, "%s", "abcdefg"), 7);
    EXPECT_STREQ(exact, "abcdefg");

    // One byte has room for the terminator and no text, so the x must turn into 0.
    char one[1] = {'x'};
    trf(one, 1, "%s", "abc");
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(trf(one, 0, "%s", "abc"), 0);  // zero size writes nothing

    // A lone "%s" is copied without the formatter: a null text must still
    // come out as the formatter writes it.
    const char* volatile missing = nullptr;
    char null[16];
    EXPECT_EQ(trf(null, sizeof null, "%s", missing), 6);
    EXPECT_STREQ(null, "(null)");
}

TEST(Traf, AppendsWithinSize) {
    char buf[8] = "abc";
    traf(buf, sizeof buf, "%s", "de");
    EXPECT_STREQ(buf, "abcde");
    // Five characters are in place and one byte belongs to the terminator, so two of the five new
    // ones fit: 5 + 2 = 7.
    traf(buf, sizeof buf, "%s", "fghij");
    EXPECT_STREQ(buf, "abcdefg");
    // Already full: unchanged.
    traf(buf, sizeof buf, "%s", "z");
    EXPECT_STREQ(buf, "abcdefg");
    // Unterminated text that fills the buffer gets its terminator and nothing else.
    char full[4] = {'a', 'b', 'c', 'd'};
    traf(full, sizeof full, "%s", "z");
    EXPECT_EQ(std::string(full), "abc");
}

TEST(Hex, UpperCaseHighDigitFirst) {
    // 0x0A and 0xC3 settle the digit order, as swapped digits would give A0 and 3C.
    EXPECT_STREQ(hex(0x0A), "0A");
    EXPECT_STREQ(hex(255), "FF");
    EXPECT_STREQ(hex(0), "00");
    EXPECT_STREQ(hex(0xC3), "C3");
}

// A minus is passed over wherever it stands, so 1-2 reads as 12, while a space or a letter ends
// the number. Values above 2147483647 stay there: 6442450944 must not wrap to its low 32 bits.
TEST(DigitsValue, ReadsDigitsSkippingMinus) {
    struct {
        const char* text;
        int value;
    } cases[] = {{"-5", 5}, {"12abc", 12}, {"", 0}, {"abc", 0}, {"1-2", 12}, {"007", 7}, {" 5", 0},
                 {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"6442450944", 2147483647}};
    for (auto& c : cases) EXPECT_EQ(digitsValue(c.text), c.value) << c.text;
    EXPECT_EQ(digitsValue(nullptr), 0);
}

// Reads a token by its length, because tokenizing with a last argument of 0 puts no terminator
// after a token and the bare pointer would run on into the next words.
std::string tok(const stSvTokens& t, int i) { return std::string(tokenAt(&t, i), (size_t)tokenLength(&t, i)); }

TEST(Tokenize, QuotesAndSeparators) {
    char text[] = "qv_sv_Kick 3 \"bad name\" 10";
    stSvTokens t;
    tokenizeArgs(&t, text, 0);
    ASSERT_EQ(t.count, 4);
    EXPECT_EQ(tok(t, 0), "qv_sv_Kick");
    EXPECT_EQ(tok(t, 1), "3");
    EXPECT_EQ(tok(t, 2), "bad name");
    EXPECT_EQ(tok(t, 3), "10");
    EXPECT_STREQ(tokenAt(&t, 4), "");

    // A quoted pair with nothing inside counts as a token, while the double space after it adds
    // none.
    char empty[] = "a \"\"  b";
    tokenizeArgs(&t, empty, 0);
    ASSERT_EQ(t.count, 3);
    EXPECT_EQ(tok(t, 1), "");
    EXPECT_EQ(tok(t, 2), "b");

    char open[] = "say \"hello there";
    tokenizeArgs(&t, open, 0);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(tok(t, 1), "hello there");

    // An opening quote with no text behind it adds no token, unlike the closed empty pair above.
    char loneQuote[] = "a \"";
    tokenizeArgs(&t, loneQuote, 0);
    EXPECT_EQ(t.count, 1);

    char blanks[] = " \t\r\n  ";
    tokenizeArgs(&t, blanks, 0);
    EXPECT_EQ(t.count, 0);
}

TEST(Tokenize, StopsAtOneHundredTokens) {
    // 100 words fill the table exactly. At 101 and 150 the surplus is dropped, and the last entry
    // is still the single word w99, not the rest of the line.
    for (int words : {100, 101, 150}) {
        std::string s;
        for (int i = 0; i < words; ++i) s += "w" + std::to_string(i) + " ";
        stSvTokens t;
        tokenizeArgs(&t, &s[0], 0);
        EXPECT_EQ(t.count, 100) << words;
        EXPECT_EQ(tok(t, 99), "w99");
    }
}

TEST(Tokenize, InPlaceTerminatesAndRestores) {
    char text[] = "one \"two three\"\tfour";
    const std::string before(text, sizeof text);
    stSvTokens t;
    // With 1 the tokens are ended inside text itself, so they can be read as C strings until
    // restoreTokens puts the replaced bytes back.
    tokenizeArgs(&t, text, 1);
    ASSERT_EQ(t.count, 3);
    EXPECT_STREQ(tokenAt(&t, 0), "one");
    EXPECT_STREQ(tokenAt(&t, 1), "two three");
    EXPECT_STREQ(tokenAt(&t, 2), "four");
    restoreTokens(&t);
    EXPECT_EQ(std::string(text, sizeof text), before);

    char copy[4];
    tokenizeArgs(&t, text, 0);
    tokenCopy(&t, 1, copy, sizeof copy);
    EXPECT_STREQ(copy, "two");
}

struct FileTest : ::testing::Test {
    void SetUp() override { dir = makeTempDir("qvtext"); }
    void TearDown() override {
        removeTree(dir);
        testctl::resetAll();
    }
    std::string dir;
};

TEST_F(FileTest, TrLogLineFormatAndControlBytes) {
    testctl::setClock(testctl::localTime(2011, 3, 7, 9, 5, 3), 0);
    std::string path = dir + "/log.txt";
    // Control bytes in the argument become one space each, so the last two leave two spaces. The
    // line break in the next call's format stays, and trLog adds its own after it.
    trLog(path.c_str(), "%s", "kicked \"a\rb\nc\x01\x7f\"");
    trLog(path.c_str(), "%s %s\r\n", "key", "text");
    EXPECT_EQ(readFile(path),
              "[03.07.2011 09:05:03] kicked \"a b c  \"\r\n"
              "[03.07.2011 09:05:03] key text\r\n\r\n");
    // A text is cut at 4149 bytes, its stamp and line break kept whole.
    remove(path.c_str());
    const std::string longText(5000, 'q');
    trLog(path.c_str(), "%s", longText.c_str());
    trLog(path.c_str(), "%s%s", longText.c_str(), "x");
    const std::string cut = "[03.07.2011 09:05:03] " + std::string(4149, 'q') + "\r\n";
    EXPECT_EQ(readFile(path), cut + cut);
    // A file that cannot be opened loses the line silently.
    trLog((dir + "/missing/x.log").c_str(), "%s", "lost");
    EXPECT_FALSE(fileExists(dir + "/missing/x.log"));
}

TEST_F(FileTest, BfcPathAndStreams) {
    bfc b("wb", "%s\\sub\\%s", dir.c_str(), "c.txt");
    EXPECT_EQ(std::string(b.path), dir + "/sub/c.txt");
    EXPECT_EQ(b.wrtf("%s", "x"), 0);  // the folder is missing

    std::string path = dir + "/lines.txt";
    {
        // The scope destroys w before the file is opened for reading. The count is 6 bytes for the
        // first line with its break plus 7 for the second.
        bfc w("wb", "%s", path.c_str());
        EXPECT_EQ(w.wrtf("%s\n%s\n", "first", "second"), 13);
    }
    bfc r("rb", "%s", path.c_str());
    char line[64];
    ASSERT_TRUE(r.gets(line, sizeof line));
    EXPECT_STREQ(line, "first\n");
    ASSERT_TRUE(r.gets(line, sizeof line));
    // n counts the lines read so far; the call to size below sets it back to 0.
    EXPECT_EQ(r.n, 2);
    EXPECT_FALSE(r.gets(line, sizeof line));
    EXPECT_EQ(r.size(), 13);
    EXPECT_EQ(r.n, 0);
    r.rewind();
    char buf[5] = {0};
    EXPECT_EQ(r.read(buf, 4), 4);
    EXPECT_STREQ(buf, "firs");

    bfc missing("rb", "%s/none", dir.c_str());
    EXPECT_EQ(missing.size(), 0);
    EXPECT_FALSE(missing.gets(line, sizeof line));
}

TEST_F(FileTest, BfcCopies) {
    std::string data(10000, 0);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 31);
    writeFile(dir + "/src.bin", data);
    bfc src("rb", "%s/src.bin", dir.c_str());
    EXPECT_TRUE(src.cpy("%s/whole.bin", dir.c_str()));
    EXPECT_EQ(readFile(dir + "/whole.bin"), data);

    // The buffer is smaller than the 50 bytes asked for, so the range goes through it in several
    // rounds. A length of 0, used next, means up to the end: 10 bytes from 9990.
    char small[7];
    EXPECT_TRUE(src.cpy(100, 50, small, sizeof small, "%s/range.bin", dir.c_str()));
    EXPECT_EQ(readFile(dir + "/range.bin"), data.substr(100, 50));
    EXPECT_TRUE(src.cpy(9990, 0, small, sizeof small, "%s/tail.bin", dir.c_str()));
    EXPECT_EQ(readFile(dir + "/tail.bin"), data.substr(9990));
    // Past the end: nothing to copy.
    EXPECT_FALSE(src.cpy(10000, 0, small, sizeof small, "%s/none.bin", dir.c_str()));
    EXPECT_FALSE(fileExists(dir + "/none.bin"));
    // More than the file holds: partial, reported as a failure.
    EXPECT_FALSE(src.cpy(9000, 2000, small, sizeof small, "%s/short.bin", dir.c_str()));

    writeFile(dir + "/empty.bin", "");
    bfc empty("rb", "%s/empty.bin", dir.c_str());
    EXPECT_FALSE(empty.cpy("%s/empty-copy.bin", dir.c_str()));
    EXPECT_FALSE(fileExists(dir + "/empty-copy.bin"));

    bfc absent("rb", "%s/absent.bin", dir.c_str());
    EXPECT_FALSE(absent.cpy("%s/absent-copy.bin", dir.c_str()));
    EXPECT_FALSE(fileExists(dir + "/absent-copy.bin"));
}

TEST(HomeFilePath, JoinsOrRefuses) {
    char saved[sizeof sv.homeDir];
    // The checks here are EXPECTs, which let the test run on after a failure, so the restore in
    // the last line is still reached.
    memcpy(saved, sv.homeDir, sizeof saved);
    trf(sv.homeDir, sizeof sv.homeDir, "%s", "/srv/game/qv/");
    EXPECT_STREQ(homeFilePath("qvsv.cfg"), "/srv/game/qv/qvsv.cfg");
    EXPECT_EQ(homeFilePath("x"), pathBuf);

    // The folder has 13 characters, so 498 more make 511, the longest path accepted. One more
    // gives an empty text instead of a cut path.
    std::string fits(511 - strlen(sv.homeDir), 'a');
    EXPECT_EQ(std::string(homeFilePath(fits.c_str())), std::string(sv.homeDir) + fits);
    std::string tooLong(512 - strlen(sv.homeDir), 'a');
    EXPECT_STREQ(homeFilePath(tooLong.c_str()), "");
    memcpy(sv.homeDir, saved, sizeof saved);
}

}  // namespace
