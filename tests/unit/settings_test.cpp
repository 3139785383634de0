/*
 * Checks the settings table row by row against a separate list of expected rows, then feeds
 * console lines to the readers for whole numbers, switches and text. Those reader tests work on
 * local variables and a CaptureGame that collects the echoed lines, so they leave the module's
 * state alone. The SettingEffects tests go through applySettingLine instead and look at what lands
 * in the global sv, which their TearDown puts back by hand. Lines reach the readers as writable
 * copies, because a reader that recognises its name cuts the line in place.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <set>
#include <string>

#include "admin/settings.h"
#include "base/digest.h"
#include "base/state.h"
#include "capture_game.h"
#include "interpose.h"
#include "setting_cases.h"

namespace {

TEST(SettingTable, HoldsEverySettingInOrderWithItsBoundsHelpAndFile) {
    // The loop below uses one index for both arrays, so a difference in size has to stop the test
    // before it reads past the shorter one.
    ASSERT_EQ(sizeof cases::kSettings / sizeof cases::kSettings[0], (size_t)QV_SETTING_COUNT);
    std::set<int> places;
    for (int i = 0; i < QV_SETTING_COUNT; ++i) {
        const stSvSetting& row = settingTable[i];
        const cases::Setting& want = cases::kSettings[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(row.name, want.name);
        stSvSettingKind kind = want.kind == cases::INT ? SETTING_INT : want.kind == cases::YESNO ? SETTING_BOOL : SETTING_TEXT;
        EXPECT_EQ(row.kind, kind);
        // A text row's lower bound is left uncompared, while its upper bound is compared like that
        // of the other kinds.
        if (kind != SETTING_TEXT) {
            EXPECT_EQ(row.lower, want.lower);
        }
        EXPECT_EQ(row.upper, want.upper);
        EXPECT_EQ(row.hidden != 0, want.hidden);
        EXPECT_EQ(row.place, want.place);
        EXPECT_STREQ(row.help ? row.help : "", want.help);
        // The comparison above treats a null help as empty text, so this one tells them apart:
        // help is present exactly when the row has a place.
        EXPECT_EQ(row.help != nullptr, want.place != 0);
        stSvSettingSaved saved = want.saved == cases::CFG       ? SAVED_CFG
                                 : want.saved == cases::LOG_CFG ? SAVED_LOG_CFG
                                 : want.saved == cases::DAT     ? SAVED_DAT
                                                                : SAVED_NONE;
        EXPECT_EQ(row.saved, saved);
        if (row.place) {
            EXPECT_TRUE(places.insert(row.place).second);
            EXPECT_EQ(namedSetting(row.place), &row);
        }
    }
    // Distinct places whose count equals the largest of them fill 1 to QV_NAMED_SETTING_COUNT
    // without a gap, provided none is negative. The two lookups that follow try the numbers just
    // outside that range.
    EXPECT_EQ(places.size(), (size_t)QV_NAMED_SETTING_COUNT);
    EXPECT_EQ(*places.rbegin(), QV_NAMED_SETTING_COUNT);
    EXPECT_EQ(namedSetting(0), nullptr);
    EXPECT_EQ(namedSetting(QV_NAMED_SETTING_COUNT + 1), nullptr);
}

// The defaults as static construction builds them, read from a fresh state
// object at each row's place in it.
TEST(SettingTable, StaticConstructionHoldsEveryDefault) {
    // Static storage is zero-filled before the constructor runs, and alignas makes the bytes fit
    // for placement new.
    alignas(stSvPrivData) static unsigned char storage[sizeof(stSvPrivData)];
    // Never destroyed: its destructor would release the module's shared tables.
    auto* fresh = new (storage) stSvPrivData;
    // The table's pointers lead into sv, so each one is turned into an offset from sv and applied
    // to the fresh object: a field 40 bytes into sv is read 40 bytes into fresh.
    const char* base = reinterpret_cast<const char*>(&sv);
    const char* freshBase = reinterpret_cast<const char*>(fresh);
    for (int i = 0; i < QV_SETTING_COUNT; ++i) {
        const stSvSetting& row = settingTable[i];
        SCOPED_TRACE(row.name);
        if (row.kind == SETTING_TEXT) {
            if (!row.text) continue;  // the message prefix is the start-up's to write
            EXPECT_STREQ(freshBase + (row.text - base), cases::kSettings[i].def);
        } else {
            const char* at = freshBase + (reinterpret_cast<const char*>(row.number) - base);
            // The number is copied out bytewise instead of being read through a cast pointer, then
            // turned into decimal text because the expected defaults are kept as strings.
            int32_t value;
            memcpy(&value, at, sizeof value);
            EXPECT_EQ(std::to_string(value), cases::kSettings[i].def);
        }
    }
}

// One line given to setIntSetting. Where names is false the line must not be taken for the
// setting, and echo is null because nothing may be printed.
struct IntCase {
    const char* line;
    int lower, upper;
    bool names;
    int value;
    const char* echo;
};

TEST(SetIntSetting, ReadsClampsAndEchoes) {
    // The setting holds 2 before each line, so an expected 2 means it was kept: by a bare name, by
    // blanks alone, by empty quotes or by a line that names something else. A word counts as the
    // number 0, which is not the same as no value. Bounds given as 60 and 0 work like 0 and 60,
    // and numbers too large for an int stop at its limits before clamping. Only a space ends the
    // name, so a tab straight after it makes the line a stranger.
    const IntCase cases[] = {
        {"qv_sv_kicklen 5", 0, 60, true, 5, "qv_sv_KickLen = 5 (0 to 60)"},
        {"qv_sv_KickLen 99", 0, 60, true, 60, "qv_sv_KickLen = 60 (0 to 60)"},
        {"qv_sv_KickLen -3", 0, 60, true, 0, "qv_sv_KickLen = 0 (0 to 60)"},
        {"qv_sv_KickLen word", 0, 60, true, 0, "qv_sv_KickLen = 0 (0 to 60)"},
        {"qv_sv_KickLen 7abc", 0, 60, true, 7, "qv_sv_KickLen = 7 (0 to 60)"},
        {"qv_sv_KickLen +8", 0, 60, true, 8, "qv_sv_KickLen = 8 (0 to 60)"},
        {"qv_sv_KickLen \"9\"", 0, 60, true, 9, "qv_sv_KickLen = 9 (0 to 60)"},
        {"qv_sv_KickLen \t 11 \t", 0, 60, true, 11, "qv_sv_KickLen = 11 (0 to 60)"},
        {"qv_sv_KickLen", 0, 60, true, 2, "qv_sv_KickLen = 2 (0 to 60)"},
        {"qv_sv_KickLen    ", 0, 60, true, 2, "qv_sv_KickLen = 2 (0 to 60)"},
        {"qv_sv_KickLen \"\"", 0, 60, true, 2, "qv_sv_KickLen = 2 (0 to 60)"},
        {"qv_sv_KickLen 99", 60, 0, true, 60, "qv_sv_KickLen = 60 (0 to 60)"},
        {"qv_sv_KickLen 99999999999", INT_MIN, INT_MAX, true, INT_MAX, "qv_sv_KickLen = 2147483647 (-2147483648 to 2147483647)"},
        {"qv_sv_KickLen -99999999999", INT_MIN, INT_MAX, true, INT_MIN, "qv_sv_KickLen = -2147483648 (-2147483648 to 2147483647)"},
        {"qv_sv_KickLen\t5", 0, 60, false, 2, nullptr},
        {"qv_sv_KickLenX 5", 0, 60, false, 2, nullptr},
        {"qv_sv_KickLe 5", 0, 60, false, 2, nullptr},
        {" qv_sv_KickLen 5", 0, 60, false, 2, nullptr},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.line);
        CaptureGame game;
        char line[128];
        strcpy(line, c.line);
        int value = 2;
        EXPECT_EQ(setIntSetting(&game.record, "qv_sv_KickLen", line, &value, c.lower, c.upper), c.names ? 1 : 0);
        EXPECT_EQ(value, c.value);
        if (c.names) {
            ASSERT_EQ(game.lines().size(), 1u);
            EXPECT_EQ(game.lines()[0], c.echo);
            EXPECT_EQ(strlen(line), strlen("qv_sv_KickLen")) << "the name is terminated in place";
        } else {
            EXPECT_TRUE(game.lines().empty());
            EXPECT_STREQ(line, c.line) << "a line that names another setting is left alone";
        }
    }
}

TEST(SetBoolSetting, SkipsMinusSignsAndStopsAtOtherCharacters) {
    // Digits are read up to the first other character, so 1x gives 1 and x1 gives 0, and any
    // number but zero is stored as 1. 4294967296 is 2 to the 32nd, which 32-bit arithmetic that
    // wrapped would turn into 0.
    const struct {
        const char* value;
        int stored;
    } cases[] = {{"-1", 1}, {"5", 1}, {"word", 0}, {"0", 0}, {"00", 0}, {"--1", 1}, {"1x", 1}, {"x1", 0},
                 {"\"1\"", 1}, {"99999999999", 1}, {"4294967296", 1}, {"0-0", 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        CaptureGame game;
        std::string line = std::string("qv_sv_cqc ") + c.value;
        // Starting from the opposite value proves that the call stored something.
        int value = 1 - c.stored;
        EXPECT_EQ(setBoolSetting(&game.record, "qv_sv_CQC", &line[0], &value), 1);
        EXPECT_EQ(value, c.stored);
        ASSERT_EQ(game.lines().size(), 1u);
        EXPECT_EQ(game.lines()[0], "qv_sv_CQC = " + std::to_string(c.stored) + " (0=No, 1=Yes)");
    }
    CaptureGame game;
    char line[] = "qv_sv_CQC";
    int value = 1;
    EXPECT_EQ(setBoolSetting(&game.record, "qv_sv_CQC", line, &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(game.lines().at(0), "qv_sv_CQC = 1 (0=No, 1=Yes)");
    char tabbed[] = "qv_sv_CQC\t0";
    EXPECT_EQ(setBoolSetting(&game.record, "qv_sv_CQC", tabbed, &value), 0);
}

TEST(SetStringSetting, QuotesCutsAndDropsControlBytes) {
    // Outer blanks go first, then one pair of quotes if both ends have one, so four quotes leave
    // two and a lone quote stays. Empty quotes clear the text, unlike with numbers, whereas blanks
    // or a bare name keep it. The literal with control bytes is split because d and e are hex
    // digits and would otherwise join the escapes before them.
    const struct {
        const char* value;  // null: the name alone
        const char* stored;
    } cases[] = {
        {"\"a b\"", "a b"},
        {"\"abc", "\"abc"},
        {"abc\"", "abc\""},
        {"\"", "\""},
        {"\"\"", ""},
        {"\"\"\"\"", "\"\""},
        {"\"in \"side\"", "in \"side"},
        {"  padded \t", "padded"},
        {"\" padded \"", " padded "},
        {"0123456789ABCDEF", "0123456789"},
        {"a\rb\nc\x01" "d\x7f" "e\x1b", "abcde"},
        {"\"x\ry\"", "xy"},
        {"   ", "keep"},
        {nullptr, "keep"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        CaptureGame game;
        std::string line = c.value ? std::string("QV_SV_SSCMD ") + c.value : "QV_SV_SSCMD";
        // The limit of 10 leaves out the terminator, so the field takes 11 bytes and the four
        // after it are guards that must still hold '#'.
        char text[11 + 4];
        memset(text, '#', sizeof text);
        strcpy(text, "keep");
        EXPECT_EQ(setStringSetting(&game.record, "qv_sv_SsCmd", &line[0], text, 10, 0), 1);
        EXPECT_STREQ(text, c.stored);
        for (size_t i = 11; i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << "wrote past the field";
        ASSERT_EQ(game.lines().size(), 1u);
        EXPECT_EQ(game.lines()[0], std::string("qv_sv_SsCmd = ") + c.stored);
    }
}

TEST(SetStringSetting, HiddenSettingEchoesStarsWhateverHappens) {
    // The text is shared by the three lines: the first sets it, the bare name keeps it and the
    // empty quotes clear it. The echo has the same five stars each time, so it shows neither the
    // length nor whether a value is set.
    char text[32] = "";
    for (const char* line : {"qv_sv_LogPw secret", "qv_sv_LogPw", "qv_sv_LogPw \"\""}) {
        SCOPED_TRACE(line);
        CaptureGame game;
        std::string l = line;
        EXPECT_EQ(setStringSetting(&game.record, "qv_sv_LogPw", &l[0], text, 31, 1), 1);
        EXPECT_EQ(game.joined(), "qv_sv_LogPw = *****\n");
    }
    EXPECT_STREQ(text, "");
}

// The settings' further effects, on the module's own state.
class SettingEffects : public ::testing::Test {
protected:
    // The tests share one sv, so the fields derived from a setting, such as the digest and the
    // resolved address, are cleared along with it.
    void TearDown() override {
        sv.qv_sv_LogPw[0] = sv.logPwHash[0] = 0;
        sv.qv_sv_LogAddr[0] = sv.logAddrIp[0] = 0;
        sv.qv_sv_lan = 0;
        sv.qv_sv_httpPort = 0;
        sv.qv_sv_extChar = 0;
        sv.nameRecheck = 0;
        httpListenSock = -1;
        testctl::resetAll();
    }
    int apply(const char* line) {
        std::string l = line;
        return applySettingLine(&game.record, &l[0]);
    }
    // Echoes of successive apply calls in one test pile up here, so a test can search all of them
    // at the end.
    CaptureGame game;
};

TEST_F(SettingEffects, PasswordDigestFollowsThePassword) {
    ASSERT_EQ(apply("qv_sv_LogPw hunter2"), 1);
    EXPECT_STREQ(sv.qv_sv_LogPw, "hunter2");
    // Room for 32 characters and the terminator.
    char want[33];
    logPwDigest("hunter2", want);
    EXPECT_STREQ(sv.logPwHash, want);
    EXPECT_EQ(strlen(sv.logPwHash), 32u);
    // An empty password gives an empty digest, not the digest of an empty string.
    ASSERT_EQ(apply("qv_sv_LogPw \"\""), 1);
    EXPECT_STREQ(sv.logPwHash, "");
    EXPECT_EQ(game.joined().find("hunter2"), std::string::npos);
}

TEST_F(SettingEffects, NamingTheWebPortClosesTheListener) {
    // Any open descriptor can play the listener, since the test only asks whether it gets closed.
    // Naming the setting without a value is enough for that.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    httpListenSock = fd;
    ASSERT_EQ(apply("qv_sv_httpPort"), 1);
    EXPECT_EQ(httpListenSock, -1);
    // fcntl returns -1 for a descriptor that is no longer open.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the listener's descriptor stays open";
    ASSERT_EQ(apply("qv_sv_httpPort 99999"), 1);
    EXPECT_EQ(sv.qv_sv_httpPort, 65535);
    EXPECT_EQ(httpListenSock, -1);
}

TEST_F(SettingEffects, ExtendedCharactersRecheckNames) {
    // The bare name leaves the value at 0 and still asks for the recheck.
    ASSERT_EQ(apply("qv_sv_extChar"), 1);
    EXPECT_EQ(sv.nameRecheck, 1);
    EXPECT_EQ(sv.qv_sv_extChar, 0);
}

TEST_F(SettingEffects, LogAddressResolvesOnlyOutsideLanMode) {
    // This resolver knows a single host and answers the others with empty text, which stands for a
    // failed lookup. The call count shows whether a lookup was tried at all.
    testctl::setResolver([](const std::string& host) { return host == "log1.test.invalid" ? "10.1.2.3" : ""; });
    ASSERT_EQ(apply("qv_sv_LogAddr log1.test.invalid"), 1);
    EXPECT_STREQ(sv.logAddrIp, "10.1.2.3");
    EXPECT_EQ(testctl::resolverCalls(), 1);

    sv.qv_sv_lan = 1;
    ASSERT_EQ(apply("qv_sv_LogAddr log2.test.invalid"), 1);
    EXPECT_STREQ(sv.qv_sv_LogAddr, "log2.test.invalid");
    EXPECT_STREQ(sv.logAddrIp, "10.1.2.3") << "left to the remote log itself";
    EXPECT_EQ(testctl::resolverCalls(), 1);

    sv.qv_sv_lan = 0;
    ASSERT_EQ(apply("qv_sv_LogAddr log3.test.invalid"), 1);
    EXPECT_STREQ(sv.logAddrIp, "") << "a host that does not resolve leaves no stale address";
    EXPECT_EQ(game.lines().back(), "qv_sv_LogAddr = log3.test.invalid");
}

TEST_F(SettingEffects, MessagePrefixIsTheGameRecordsOwn) {
    ASSERT_EQ(apply("qv_sv_msgprefix \"^1Forty characters of prefix text go here!\""), 1);
    // The quotes are dropped before the text is cut to 31 characters, and the colour code ^1 uses
    // up two of them.
    EXPECT_STREQ(game.record.msgPrefix, "^1Forty characters of prefix te");
    EXPECT_EQ(strlen(game.record.msgPrefix), 31u);
    char noGame[] = "qv_sv_MsgPrefix x";
    EXPECT_EQ(applySettingLine(nullptr, noGame), 0) << "no game record, no prefix to set";
}

TEST_F(SettingEffects, OnlyTheSettingNamedTakesTheLine) {
    // qv_sv_AutoSs is also the beginning of qv_sv_AutoSsFrom, so a comparison of beginnings alone
    // would let the line reach the wrong setting.
    int from = sv.qv_sv_AutoSsFrom;
    ASSERT_EQ(apply("qv_sv_AutoSs 1"), 1);
    EXPECT_EQ(sv.qv_sv_AutoSs, 1);
    EXPECT_EQ(sv.qv_sv_AutoSsFrom, from);
    sv.qv_sv_AutoSs = 0;
    std::string unknown = "qv_sv_AutoSsX 1";
    EXPECT_EQ(applySettingLine(&game.record, &unknown[0]), 0);
    EXPECT_EQ(unknown, "qv_sv_AutoSsX 1");
}

TEST(SecretSettingPrefix, FindsTheSecretANonMatchingLineBeginsWith) {
    // These lines slip past the readers through a tab, an extra letter or a leading quote, yet
    // still carry a secret. The result is the setting's own spelling, not the one in the line.
    EXPECT_STREQ(secretSettingPrefix("QV_SV_LOGPW\tsecret"), "qv_sv_LogPw");
    EXPECT_STREQ(secretSettingPrefix("qv_sv_httpkeyX"), "qv_sv_httpKey");
    EXPECT_STREQ(secretSettingPrefix("\"qv_sv_localkey secret"), "qv_sv_localkey");
    EXPECT_EQ(secretSettingPrefix("qv_sv_LogUser x"), nullptr);
    EXPECT_EQ(secretSettingPrefix("qv_sv_Log"), nullptr);
    EXPECT_EQ(secretSettingPrefix(nullptr), nullptr);
}

}  // namespace
