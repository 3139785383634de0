/*
 * Drives the settings through the console and compares each echoed line with a table of names,
 * kinds, limits and defaults. The table sets the expected echo, so a setting added there is
 * covered without new test code. Further tests hold the rules around that echo: secret values are
 * masked even on mistyped lines, the message prefix reaches the game's record, and comments and
 * blanks are cut before a line is read.
 */
#include <ctype.h>

#include <string>

#include "command_test.h"
#include "setting_cases.h"

namespace {

using SettingsTest = CommandTest;

std::string lower(std::string s) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

std::string echo(const cases::Setting& s, const std::string& value) {
    switch (s.kind) {
    case cases::INT:
        return std::string(s.name) + " = " + value + " (" + std::to_string(s.lower) + " to " + std::to_string(s.upper) + ")";
    case cases::YESNO:
        return std::string(s.name) + " = " + value + " (0=No, 1=Yes)";
    case cases::TEXT:
        break;
    }
    // Only text settings get here. A hidden one echoes the same five stars whatever it holds, even
    // when it is empty.
    return std::string(s.name) + " = " + (s.hidden ? "*****" : value);
}

// The start-up writes the message prefix and moves the two serials.
bool startUpSets(const cases::Setting& s) {
    std::string n = s.name;
    return n == "qv_sv_MsgPrefix" || n == "qv_sv_SsNext" || n == "qv_sv_LogNext";
}

TEST_F(SettingsTest, EverySettingEchoesItsDefaultAndClampsAtBothEnds) {
    // No host name resolves, so text settings that take an address can be filled with nonsense
    // without reaching a real host.
    testctl::setResolver([](const std::string&) { return std::string(); });
    start();
    // A web port set here is polled in the same frame; the poll's own
    // line is not the setting's echo.
    engine.onPrint = [this](const std::string& line) {
        // The phrase is 18 characters long. Removing the last entry relies on the engine having
        // stored the line before it calls this hook.
        if (line.size() >= 18 && line.compare(line.size() - 18, 18, "Listening for HTTP") == 0) engine.console.pop_back();
    };
    for (const cases::Setting& s : cases::kSettings) {
        SCOPED_TRACE(s.name);
        // Typed in lower case; echoed in the table's spelling.
        std::string name = lower(s.name);
        // These three no longer hold their table default after the start-up, so only their limits
        // are checked.
        if (!startUpSets(s)) {
            EXPECT_EQ(replyLine(name), echo(s, s.def));
        }
        switch (s.kind) {
        case cases::INT:
            EXPECT_EQ(replyLine(name + " " + std::to_string(s.lower - 1)), echo(s, std::to_string(s.lower)));
            // Eleven digits do not fit in 32 bits; such a number must still land on the nearer
            // limit instead of wrapping round.
            EXPECT_EQ(replyLine(name + " -99999999999"), echo(s, std::to_string(s.lower)));
            EXPECT_EQ(replyLine(name + " " + std::to_string(s.upper + 1)), echo(s, std::to_string(s.upper)));
            EXPECT_EQ(replyLine(name + " 99999999999"), echo(s, std::to_string(s.upper)));
            EXPECT_EQ(replyLine(name), echo(s, std::to_string(s.upper))) << "a query keeps the value";
            break;
        case cases::YESNO:
            // A word counts as 0, and any number other than 0, negative ones included, becomes 1.
            EXPECT_EQ(replyLine(name + " word"), echo(s, "0"));
            EXPECT_EQ(replyLine(name + " -1"), echo(s, "1"));
            EXPECT_EQ(replyLine(name + " 0"), echo(s, "0"));
            EXPECT_EQ(replyLine(name + " 5"), echo(s, "1"));
            break;
        case cases::TEXT: {
            std::string longValue;
            // Three characters more than the limit, running through the alphabet so that a cut at
            // the wrong place shows. With a limit of 10 the echo would end in j.
            for (int i = 0; i < s.upper + 3; ++i) longValue += (char)('a' + i % 26);
            EXPECT_EQ(replyLine(name + " " + longValue), echo(s, longValue.substr(0, (size_t)s.upper)));
            EXPECT_EQ(replyLine(name), echo(s, longValue.substr(0, (size_t)s.upper)));
            // An empty pair of quotes clears the text, whereas the bare name would only ask for
            // it.
            EXPECT_EQ(replyLine(name + " \"\""), echo(s, ""));
            break;
        }
        }
    }
}

TEST_F(SettingsTest, SecretsNeverReachTheConsole) {
    start();
    for (const char* name : {"qv_sv_httpKey", "qv_sv_LogPw", "qv_sv_localkey"}) {
        SCOPED_TRACE(name);
        std::string n = name;
        EXPECT_EQ(replyLine(n + " s3cr3t-value"), n + " = *****");
        // A name that the setter does not take must not echo its value either.
        for (const char* sep : {"\t", "X", ":", "\"", "\r"})
            EXPECT_EQ(replyLine(lower(n) + sep + "s3cr3t-value"), "Unknown Command/Setting: " + n + " *****");
        EXPECT_EQ(replyLine("\"" + n + " s3cr3t-value"), "Unknown Command/Setting: " + n + " *****");
    }
    for (const std::string& line : engine.console) EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
}

TEST_F(SettingsTest, MessagePrefixIsTheGamesAtOnce) {
    start();
    EXPECT_EQ(replyLine("qv_sv_MsgPrefix \"^2My Server\" // the prefix"), "qv_sv_MsgPrefix = ^2My Server");
    // Read from the game's record straight after the reply, with the quotes and the comment
    // already gone.
    EXPECT_STREQ(engine.record()->msgPrefix, "^2My Server");
}

TEST_F(SettingsTest, SettingLinesAreCutAndTrimmedFirst) {
    start();
    EXPECT_EQ(replyLine(" \t qv_sv_KickLen 5 // five minutes "), "qv_sv_KickLen = 5 (0 to 60)");
    EXPECT_EQ(replyLine("qv_sv_SsCmd run.sh   // the program"), "qv_sv_SsCmd = run.sh");
    // A comment is a comment inside quotes too.
    EXPECT_EQ(replyLine("qv_sv_httpAddr \"http://example.test\" // note"), "qv_sv_httpAddr = http://example.test");
    // The closed pair of quotes above keeps the // of the address. Here the closing quote is
    // absent, so the line is cut at the // and the opening quote remains as part of the value.
    EXPECT_EQ(replyLine("qv_sv_httpAddr \"http://example.test"), "qv_sv_httpAddr = \"http:");
    // A TAB after a setting's name is no setting line.
    EXPECT_EQ(replyLine("qv_sv_KickLen\t7"), "Unknown Command/Setting: qv_sv_KickLen\t7");
    // Still 5: the refused line with the TAB changed nothing.
    EXPECT_EQ(replyLine("qv_sv_KickLen"), "qv_sv_KickLen = 5 (0 to 60)");
}

}  // namespace
