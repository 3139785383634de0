// The players' answers to the cvar queries: checks judged against the cvar
// range list, values and name lists logged, and the versions notice.
#include <math.h>
#include <string.h>

#include "admin/cvar_ranges.h"
#include "base/table_elements.h"
#include "client_messages_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The log lines show this player by the ending cdef.
const char kGuid[] = "0123456789abcdef0123456789abcdef";

class CvarReplies : public ClientMessageTest {
protected:
    void SetUp() override {
        ClientMessageTest::SetUp();
        tableFree(cvarRangeList);
        // The tests use 1 for the console, 2 for the cvar log file, 3 for both and 0 for neither.
        // The walk is switched on below because name lists are collected only then.
        sv.qv_sv_CvarLogging = 1;
        sv.qv_sv_CvarWalk = 1;
        sv.clientVersion = 1072;
        sv.agentVersion = 9;
    }
    void TearDown() override {
        tableFree(cvarRangeList);
        ClientMessageTest::TearDown();
    }
    // The record goes straight into the table, without the command's sorting of bounds or change
    // to capitals. Callers therefore give lo before hi and the text in capitals, since the reply
    // is in capitals when it is compared.
    static void range(const char* name, int type, double lo, double hi, const char* text = "") {
        stSvCvarRange e;
        memset(&e, 0, sizeof e);
        trf(e.name, sizeof e.name, "%s", name);
        e.type = (int8_t)type;
        trf(e.text, sizeof e.text, "%s", text);
        e.lo = lo;
        e.hi = hi;
        ASSERT_TRUE(namedTableAppend(cvarRangeList, &e));
    }
    // Index 3 appears as #4 in the log and violation lines.
    stSvSlot& ann() {
        stSvSlot& s = player(3, kGuid);
        trf(s.name, sizeof s.name, "%s", "Ann");
        trf(s.guidStatus, sizeof s.guidStatus, "%s", "OK");
        return s;
    }
    // The texts of the violations raised, as the violation line shows them.
    Lines violations() const {
        Lines out;
        for (const auto& l : engine.console)
            if (l.compare(0, 9, "VIOLATION") == 0) out.push_back(l);
        return out;
    }
    // The cvar log lies beside the session log and has the same name, with var in place of log.
    std::string cvarLog() const { return readFile(home + "/00000042.var"); }
};

TEST_F(CvarReplies, ChecksAreJudgedWithTheMarginsAndTheTextRules) {
    struct Case {
        const char* reply;
        const char* violation;  // the text after "Cvar ", nullptr: passes
    } cases[] = {
        {"Lr_in = 0.9999995", nullptr},  {"Lr_in = -0.000001", nullptr}, {"Lr_in = 1.000002", "r_in = 1.000002"},
        {"Lr_in = -0.000002", "r_in = -0.000002"}, {"Lr_in =", nullptr}, {"Lr_in = nan", nullptr},
        {"LR_IN = 7", "R_IN = 7"},  // the name without case, shown as the player wrote it
        {"Lr_out = 4.9", nullptr}, {"Lr_out = 10.000002", nullptr}, {"Lr_out = 5", "r_out = 5"},
        {"Lr_out = 10.0000001", "r_out = 10.0000001"}, {"Lr_out = nan", nullptr},
        {"Lr_inc = xxabcxx", nullptr}, {"Lr_inc = xyz", "r_inc = XYZ"}, {"Lr_sp = \"a b c\"", nullptr},
        {"Lr_sp = abc", "r_sp = ABC"},
        {"Lr_exc = abc", "r_exc = ABC"}, {"Lr_exc = xyz", nullptr},
        {"Lr_both = 0.5", nullptr}, {"Lr_both = 2", "r_both = 2"}, {"Lr_both = abc", "r_both = ABC"},
        {"Lr_both = 2abc", "r_both = 2ABC"},  // fails both: one violation
        {"Lr_inc = %s%n", "r_inc = %S%N"},
        {"Lr_inc = \x01x\x7f", "r_inc = .X."},
    };
    // Ranges are widened by about a millionth on each side. For IN 0 to 1, -0.000001 passes and
    // -0.000002 does not; for OUT 5 to 10, 10.0000001 still counts as inside and is a violation,
    // while 10.000002 passes. A nan passes both kinds. The value is shown in capitals only when a
    // text entry exists for the name, so r_both = abc becomes ABC.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        restart();
        tableFree(cvarRangeList);
        range("r_in", CVAR_IN, 0, 1);
        range("r_out", CVAR_OUT, 5, 10);
        range("r_inc", CVAR_INCLUDE, 0, 0, "ABC");
        range("r_sp", CVAR_INCLUDE, 0, 0, "B C");
        // The reply xxabcxx does not contain NEVER, so it would raise a violation if deleted
        // entries were judged.
        range("r_inc", CVAR_DELETED, 0, 0, "NEVER");
        range("r_exc", CVAR_EXCLUDE, 0, 0, "ABC");
        range("r_both", CVAR_IN, 0, 1);
        range("r_both", CVAR_EXCLUDE, 0, 0, "ABC");
        // With both outputs on, the missing log line at the end of each case comes from the check
        // having been answered, not from logging being off.
        sv.qv_sv_CvarLogging = 3;
        ann();
        EXPECT_EQ(message(3, c.reply), 1);
        Lines v = violations();
        if (!c.violation) {
            EXPECT_EQ(v, Lines{});
            EXPECT_EQ(calls("DropClient"), Lines{});
        } else {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_NE(v[0].find(std::string("#9001: Ann (slot #4) Cvar ") + c.violation + " ["), std::string::npos)
                << v[0];
            EXPECT_EQ(calls("DropClient").size(), 1u) << "a cvar violation kicks";
        }
        EXPECT_EQ(countLines("[From #"), 0) << "an answered check is not logged";
    }
}

TEST_F(CvarReplies, UncheckedRepliesAreLoggedAndMalformedOnesIgnored) {
    range("r_in", CVAR_IN, 0, 1);
    range("r_gone", CVAR_DELETED, 0, 1);
    trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s/00000042.log", home.c_str());
    struct Case {
        int logging;
        const char* reply;
        bool console;
        bool file;
    } cases[] = {
        {1, "Lr_gone = 5", true, false}, {2, "Lcl_other = 5", false, true}, {3, "Lcl_other = 5", true, true},
        {0, "Lcl_other = 5", false, false}, {3, "Lr_in=5", false, false}, {3, "Lr_in == 5", false, false},
        {3, "Mr_in = 5", true, true}, {3, "Mr_in 5", false, false},
    };
    // A reply to a deleted entry is logged like one for an unknown name. The value has to follow a
    // single equals sign with spaces around it; other forms leave no trace. An M reply of 5 is
    // outside 0 to 1 and is still only logged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        unlink((home + "/00000042.var").c_str());
        engine.clearRecords();
        sv.qv_sv_CvarLogging = c.logging;
        ann();
        message(3, c.reply);
        const std::string line = std::string("[From #4 cdef(OK) Ann] ") + (c.reply + 1);
        EXPECT_EQ(engine.consoleCount(line), c.console ? 1 : 0);
        std::string log = cvarLog();
        // The first 22 characters of the log come before the bracket. Comparing all the rest
        // proves that exactly one line was written, as the file was removed before the case.
        EXPECT_EQ(log.size() > 22 && log.substr(22) == line + "\r\n", c.file) << log;
        EXPECT_EQ(violations(), Lines{});
    }
}

TEST_F(CvarReplies, LoggedTextsShowControlBytesAsDotsAndKeepPercentSigns) {
    trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s/00000042.log", home.c_str());
    sv.qv_sv_CvarLogging = 3;
    ann();
    // The percent signs have to come through unchanged in both outputs, which shows that a
    // player's text is not used as a format.
    message(3, "Mname = \"a\x01%s%n\"");
    EXPECT_EQ(engine.consoleCount("[From #4 cdef(OK) Ann] name = \"a.%s%n\""), 1);
    EXPECT_NE(cvarLog().find("] name = \"a.%s%n\"\r\n"), std::string::npos);
}

// A path this short has no extension to replace, so nothing is written. Logging is set to the file
// alone, so the console stays empty too.
TEST_F(CvarReplies, NoCvarLogBesideASessionLogPathOfThreeCharacters) {
    sv.qv_sv_CvarLogging = 2;
    ann();
    for (const char* path : {"", "abc"}) {
        trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s", path);
        message(3, "Mname = x");
    }
    EXPECT_TRUE(engine.console.empty());
    EXPECT_FALSE(fileExists("var")) << "no file named by an emptied path";
}

TEST_F(CvarReplies, AValueAnswerUpperCasesForTextEntriesAndNeverRaises) {
    range("name", CVAR_EXCLUDE, 0, 0, "ABC");
    ann();
    // Sent as an L reply, the same value would match the EXCLUDE entry and kick the player.
    message(3, "Mname = abc");
    EXPECT_EQ(engine.consoleCount("[From #4 cdef(OK) Ann] name = ABC"), 1);
    EXPECT_EQ(violations(), Lines{});
}

TEST_F(CvarReplies, TheAnswerToTheAskedEntryMovesTheChecksOn) {
    range("a", CVAR_IN, 0, 1);
    range("b", CVAR_IN, 0, 1);
    range("b", CVAR_OUT, 5, 10);
    stSvSlot& s = ann();
    s.cvarIndex = 1;
    s.cvarUnanswered = 3;
    s.cvarQueryMs = 7;
    message(3, "La = 0");
    EXPECT_EQ(s.cvarIndex, 1) << "not the asked entry";
    EXPECT_EQ(s.cvarUnanswered, 3);
    // Moving the clock makes the new query time differ from the one the slot was seated at. The
    // value 0.5 passes both entries of b, so the index goes from 1 past 2 to 3, the end of the
    // list, and wraps to 0.
    testctl::advanceMs(20);
    message(3, "Lb = 0.5");
    EXPECT_EQ(s.cvarIndex, 0) << "both entries of b answered; past the last is the first";
    EXPECT_EQ(s.cvarUnanswered, 0);
    EXPECT_EQ(s.cvarQueryMs, localClockMs());
    s.cvarIndex = 1;
    // As a check, 7 would fail both entries of b; as a value answer it only moves the index.
    message(3, "Mb = 7");
    EXPECT_EQ(s.cvarIndex, 0) << "a value answer moves it too";
    EXPECT_EQ(violations(), Lines{});
}

TEST_F(CvarReplies, NameListsAreCollectedWholeWhileTheWalkIsOn) {
    stSvSlot& s = ann();
    message(3, "Qcl_a cl_b");
    EXPECT_STREQ(s.cvarNameList, "cl_a cl_b");
    message(3, "Qcl_c");
    EXPECT_STREQ(s.cvarNameList, "cl_a cl_b cl_c");
    EXPECT_EQ(engine.consoleCount("[From #4 cdef(OK) Ann] cl_c"), 1);

    // 14 characters held: a text of 1008 fills the list to 1023, one more is dropped.
    const std::string fits(1008, 'x');
    // With the joining space this text would need 1024 characters, and the list holds 1023. It is
    // dropped whole, so no name is stored cut off.
    message(3, "Q" + fits + "y");
    EXPECT_STREQ(s.cvarNameList, "cl_a cl_b cl_c");
    EXPECT_EQ(countLines("[From #4 cdef(OK) Ann] " + fits + "y"), 1) << "still logged";
    message(3, "Q" + fits);
    EXPECT_EQ(strlen(s.cvarNameList), 1023u);

    s.cvarNameList[0] = 0;
    sv.qv_sv_CvarWalk = 0;
    message(3, "Qcl_d");
    EXPECT_STREQ(s.cvarNameList, "");
    EXPECT_EQ(engine.consoleCount("[From #4 cdef(OK) Ann] cl_d"), 1);
}

TEST_F(CvarReplies, TheVersionsNoticeRaises141WithTheClientTextLiteral) {
    ann();
    // The numbers in the notice come from the versions set in SetUp, with 1072 written as 1.072.
    // The trailing percent sign would be lost or misread if the text were formatted again.
    message(3, "Pneeds 1.072 at 100%");
    Lines v = violations();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NE(v[0].find("#141: Ann (slot #4) This QV Server Requires (A9 C1.072) - needs 1.072 at 100% ["),
              std::string::npos)
        << v[0];
}

}  // namespace
