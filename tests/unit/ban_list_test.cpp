/*
 * Checks the ban list in memory, its journal file and the lookups that admission relies on. Bans
 * and kicks go in through addBanRecord or console lines; a ban is also appended to the file, which
 * loadBanFile reads back and updateBanFile marks as lifted or active. An entry's minutes tell its
 * kind: above 0 is a timed kick, -1 a fresh or loaded ban, and 0 a ban that took over an existing
 * entry. The last tests compare the index with a plain walk of the list over thousands of random
 * steps.
 */
#include <strings.h>
#include <unistd.h>

#include <random>
#include <regex>

#include "ban_fixture.h"
#include "base/clock.h"
#include "frame/admission.h"

namespace {

// The fixture's clock as the journal writes it, month first. It is 22 characters long with its
// closing blank, and the byte offsets and lengths below count on that.
const char kStamp[] = "[06.01.2026 12:00:00] ";

using BanList = BanTest;

TEST_F(BanList, BanLinesAreJournalledAsTheyStandAndReadBack) {
    const std::string a = "0123456789abcdef0123456789ABCDEF";
    EXPECT_EQ(runLine("qv_sv_BanGuid " + a + " \"Red Fox\" 10.1.2.3:27960 \"wall hack\""), "Ban Added to Ban List");
    // 61 seconds later the second line must be stamped 12:01:01, which shows that each line takes
    // the time of its own ban.
    testctl::advanceMs(61000);
    // A mask is stored as a key with MASK in front, and the mask itself stands where a GUID ban
    // has its address.
    EXPECT_EQ(runLine("QV_SV_BANMASK 192.168. Net \"lan party\""), "Ban Added to Ban List");
    const std::string expected = std::string(kStamp) + a + " \"Red Fox\" \"10.1.2.3:27960\" wall hack\r\n\r\n" +
                                 "[06.01.2026 12:01:01] MASK192.168. \"Net\" \"192.168.\" lan party\r\n\r\n";
    EXPECT_EQ(banFile(), expected);

    // Empties memory only; the file stays and is read back next.
    banListEmpty();
    EXPECT_EQ(loadBanFile(banFilePath().c_str()), 2);
    ASSERT_EQ(banList.count, 2);
    EXPECT_STREQ(ban(0).key, a.c_str());
    EXPECT_EQ(banText(0), "\"Red Fox\" \"10.1.2.3:27960\" wall hack");
    EXPECT_STREQ(ban(1).key, "MASK192.168.");
    EXPECT_EQ(banText(1), "\"Net\" \"192.168.\" lan party");
    for (int i = 0; i < 2; ++i) {
        // The file holds neither a length nor a start time, so a loaded entry comes back as a
        // plain ban with no time.
        EXPECT_EQ(ban(i).minutes, -1);
        EXPECT_EQ(ban(i).time, 0);
        EXPECT_EQ(ban(i).unbanned, 0);
    }
}

// What an entry is before a kick or ban meets it.
enum Prior { NONE, KICK_10, BAN_FILE, BAN_FROM_KICK, LIFTED_BAN, LIFTED_KICK };

// Needs an empty list, since the lifted kinds are marked through entry 0. The mark is set
// directly, so no command runs and the file is not touched by it.
void makePrior(Prior p, const std::string& key) {
    const char* k = key.c_str();
    switch (p) {
    case NONE:
        break;
    case KICK_10:
        addBanRecord(k, "Old", "1.1.1.1", "old", 10);
        break;
    case BAN_FILE:
        addBanRecord(k, "Old", "1.1.1.1", "old", 0);
        break;
    case BAN_FROM_KICK:
        addBanRecord(k, "Old", "1.1.1.1", "old", 10);
        // The ban takes over the kick's entry and turns its minutes from 10 to 0, where a fresh
        // ban would hold -1.
        addBanRecord(k, "Old", "1.1.1.1", "old", 0);
        break;
    case LIFTED_BAN:
        addBanRecord(k, "Old", "1.1.1.1", "old", 0);
        banList.bans[0].unbanned = 1;
        break;
    case LIFTED_KICK:
        addBanRecord(k, "Old", "1.1.1.1", "old", 10);
        banList.bans[0].unbanned = 1;
        break;
    }
}

// A running ban refuses both kicks and bans, while a kick or a lifted entry gives way to the new
// record. One key keeps one entry throughout, so the count stays at 1.
TEST_F(BanList, KicksAndBansMeetEveryKindOfEntry) {
    struct Case {
        Prior prior;
        long laterMs;  // between the prior entry and the new record
        int minutes;   // of the new record; 0 = a ban
        bool refused;
        // For a kick over a kick the later end wins. After 2 minutes of a 10-minute kick, 5 more
        // would end at minute 7, so 10 stays; 10 more end at minute 12 and restart the entry;
        // after 8 minutes, 2 more end at minute 10 and are taken.
        int wantMinutes;
        bool wantTimeNow;  // else the prior entry's time (0 for a ban)
        // Only bans reach the file. A kick lives in memory alone, so its cases expect no line.
        int newLines;
    } cases[] = {
        {NONE, 0, 10, false, 10, true, 0},
        {NONE, 0, 0, false, -1, false, 1},
        {KICK_10, 60000, 0, false, 0, false, 1},
        {BAN_FILE, 0, 5, true, -1, false, 0},
        {BAN_FROM_KICK, 0, 5, true, 0, false, 0},
        {BAN_FILE, 0, 0, true, -1, false, 0},
        {LIFTED_BAN, 0, 5, false, 5, true, 0},
        {LIFTED_BAN, 0, 0, false, 0, false, 1},
        {LIFTED_KICK, 60000, 5, false, 5, true, 0},
        // A shorter kick that ends earlier keeps the running one.
        {KICK_10, 2 * 60000, 5, false, 10, false, 0},
        {KICK_10, 2 * 60000, 10, false, 10, true, 0},
        // Ending at the same time counts as ending no earlier.
        {KICK_10, 8 * 60000, 2, false, 2, true, 0},
    };
    const std::string key = guid('c');
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prior " << c.prior << " minutes " << c.minutes << " after " << c.laterMs);
        banListEmpty();
        // The file must go along with the list, or lines of the previous case would count as this
        // one's.
        unlink(banFilePath().c_str());
        makePrior(c.prior, key);
        // Taken before the clock moves, to tell a kept start time from a new one.
        int32_t priorTime = banList.count ? ban(0).time : 0;
        std::string before = banFile();
        testctl::advanceMs(c.laterMs);
        int r = addBanRecord(key.c_str(), "New", "2.2.2.2", "new reason", c.minutes);
        ASSERT_EQ(banList.count, 1);
        EXPECT_EQ(r, c.refused ? -1 : 0);
        EXPECT_EQ(ban(0).minutes, c.wantMinutes);
        EXPECT_EQ(ban(0).time, c.wantTimeNow ? localClockMs() : priorTime);
        // Counts on the lifted kinds standing last in Prior. A record that is accepted clears the
        // mark of a lifted entry.
        EXPECT_EQ(ban(0).unbanned, c.refused && c.prior >= LIFTED_BAN ? 1 : 0);
        // Only a refusal keeps the old text. A shorter kick that leaves the running time alone
        // still brings its own name, address and reason.
        EXPECT_EQ(banText(0), c.refused ? "\"Old\" \"1.1.1.1\" old" : "\"New\" \"2.2.2.2\" new reason");
        std::string after = banFile();
        ASSERT_GE(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the journal only grows";
        std::string added = after.substr(before.size());
        // The clock runs on from case to case, so the pattern accepts any stamp of 19 characters
        // and pins only the rest of the line.
        if (c.newLines)
            EXPECT_TRUE(std::regex_match(added, std::regex(R"(\[[0-9.: ]{19}\] )" + key +
                                                           R"( "New" "2\.2\.2\.2" new reason\r\n\r\n)")))
                << added;
        else
            EXPECT_EQ(added, "");
    }
}

// The key starts after the first ']' and any blanks. It is one word or a quoted run, is cut to 32
// characters, and the rest of an over-long word is dropped. A line that starts with ';' or has no
// ']' gives no entry.
TEST_F(BanList, TheLoaderTakesKeyAndTextAsTheLineGivesThem) {
    struct Case {
        // The case with a zero byte passes its length of 13, because a string built from the bare
        // literal would end at that byte. The loaded text ends there too.
        std::string content;
        // The loader takes at most 2047 bytes at a time. "[s] EXACT " has 10, so 2035 letters and
        // CR LF fill a piece exactly; "[s] PAST " has 9, so 2038 letters fill it and leave the
        // line end to the next piece, which must not become a record.
        std::vector<std::pair<std::string, std::string>> entries;
    } cases[] = {
        {"[06.01.2026 12:00:00] 0123456789abcdef0123456789abcdef \"N\" \"1.2.3.4\" why\r\n\r\n",
         {{"0123456789abcdef0123456789abcdef", "\"N\" \"1.2.3.4\" why"}}},
        {"[s] \"two words\" rest\r\n", {{"two words", "rest"}}},
        {"[s] \"unclosed key\r\n", {{"unclosed key", ""}}},
        {"[s] 0123456789012345678901234567890123456789 after\r\n", {{"01234567890123456789012345678901", "after"}}},
        {"[s]\r\n", {{"", ""}}},
        {"[s]    KEY    text with  blanks  \r\r\n", {{"KEY", "text with  blanks  "}}},
        {"[s] A one\n[s] B two\n", {{"A", "one"}, {"B", "two"}}},
        {"no bracket here\r\n;[s] LIFTED x\r\n\r\n\r\n", {}},
        {"x] K v\r\n", {{"K", "v"}}},
        // A ']' where the stamp's ends, after the first one.
        {"[s] K 0123456789abcd] v\r\n", {{"K", "0123456789abcd] v"}}},
        {"0123456789]abcdefghi] v\r\n", {{"abcdefghi]", "v"}}},
        {"0123456789abcdefg]ij] v\r\n", {{"ij]", "v"}}},
        {std::string("[s] K te\0xt\r\n", 13), {{"K", "te"}}},
        // Lines of the written length and shape but for one byte.
        {std::string(kStamp) + "0123456789abcdef0123456789abcdefXYZ after\r\n",
         {{"0123456789abcdef0123456789abcdef", "after"}}},
        {"[06.01.2026 12:00:00]k0123456789abcdef0123456789abcdef t\r\n", {{"k0123456789abcdef0123456789abcde", "t"}}},
        {std::string(kStamp) + "\"0123456789abcdef0123456789abcde rest\r\n", {{"0123456789abcdef0123456789abcde ", ""}}},
        {"[06.01.2026 12:0]:00] 0123456789abcdef0123456789abcdef t\r\n",
         {{":00]", "0123456789abcdef0123456789abcdef t"}}},
        // The continuation of an over-long line is no record of its own.
        {"[s] LONG " + std::string(5000, 'a') + "] FAKE x\r\n[s] NEXT y\r\n",
         {{"LONG", std::string(2047 - 9, 'a')}, {"NEXT", "y"}}},
        // A last line that a crash cut is no record.
        {"[s] A one\r\n[s] B tw", {{"A", "one"}}},
        {"[s] ONLY torn", {}},
        // Lines of the reader's whole length, and one past it, whose line
        // end then begins the next piece.
        {"[s] EXACT " + std::string(2047 - 12, 'e') + "\r\n[s] N y\r\n",
         {{"EXACT", std::string(2047 - 12, 'e')}, {"N", "y"}}},
        {"[s] PAST " + std::string(2047 - 9, 'p') + "\r\n[s] N y\r\n",
         {{"PAST", std::string(2047 - 9, 'p')}, {"N", "y"}}},
        {"[s] PAST " + std::string(2047 - 9, 'p') + "\n[s] N y\r\n", {{"PAST", std::string(2047 - 9, 'p')}, {"N", "y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 60));
        banListEmpty();
        writeFile(banFilePath(), c.content);
        // The result is the number of entries appended, which equals the count here because the
        // list was just emptied.
        EXPECT_EQ(loadBanFile(banFilePath().c_str()), (int)c.entries.size());
        ASSERT_EQ(banList.count, (int)c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(ban((int)i).key, c.entries[i].first);
            EXPECT_EQ(banText((int)i), c.entries[i].second);
            EXPECT_EQ(ban((int)i).minutes, -1);
        }
    }
    // A file that is not there counts as no entries; there is no separate error value.
    EXPECT_EQ(loadBanFile((dir + "/missing.dat").c_str()), 0);
    EXPECT_EQ(loadBanFile(""), 0);
}

// A line of the written shape but for one byte, with more of the file after
// it, reads as any other such line, and so does the line after it.
TEST_F(BanList, ALineOfTheWrittenShapeButForOneByteReadsAsAnyOtherLine) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string line = kStamp + key + " \"N\" \"1.2.3.4\" why";
    // Offsets into the line: 0 is '[', 20 is ']', 22 to 53 hold the key and 54 is the blank after
    // it. With an x at 54 the key's word runs on through the quoted name, so the key is cut to 32
    // characters and the text starts at the address.
    auto with = [&](size_t at, char c) {
        std::string l = line;
        l[at] = c;
        return l;
    };
    struct Case {
        std::string line;
        std::vector<std::pair<std::string, std::string>> entries;
    } cases[] = {
        {line, {{key, "\"N\" \"1.2.3.4\" why"}}},
        {with(0, ';'), {}},
        {with(30, '\0'), {{"01234567", ""}}},
        {with(22, '"'), {{"123456789abcdef0123456789abcdef ", "N\" \"1.2.3.4\" why"}}},
        {with(5, ']'), {{".2026", "12:00:00] " + key + " \"N\" \"1.2.3.4\" why"}}},
        {with(54, 'x'), {{key, "\"1.2.3.4\" why"}}},
        {with(20, ' '), {}},
        {std::string(kStamp) + key + " why" + std::string(1, '\0') + "] FAKE x", {{key, "why"}}},
        {"[s] LONG " + std::string(2047 - 9, 'a') + kStamp + key + " fake", {{"LONG", std::string(2047 - 9, 'a')}}},
        // A line after it that begins with CR is no empty line.
        {line + "\n\r] K v", {{key, "\"N\" \"1.2.3.4\" why"}, {"K", "v"}}},
    };
    const std::string after = "fedcba9876543210fedcba9876543210";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        banListEmpty();
        // A whole record follows every case, so a misread line that swallowed or shifted its
        // successor would be noticed.
        writeFile(banFilePath(), c.line + "\r\n\r\n" + kStamp + after + " next one\r\n\r\n");
        std::vector<std::pair<std::string, std::string>> expected = c.entries;
        expected.push_back({after, "next one"});
        EXPECT_EQ(loadBanFile(banFilePath().c_str()), (int)expected.size());
        ASSERT_EQ(banList.count, (int)expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(ban((int)i).key, expected[i].first);
            EXPECT_EQ(banText((int)i), expected[i].second);
        }
    }
}

// Keys end within a word or on its edge, short of the kept length, on it
// or past it, before a text or at the line's end.
TEST_F(BanList, LoadedKeysOfEveryLengthAreFoundInAnyCase) {
    std::vector<std::string> keys;
    std::string content;
    // Lengths 1 to 40 pass the kept 32, so the last eight keys are cut.
    for (int n = 1; n <= 40; ++n) {
        std::string k;
        // Steps of 7 through ten letters visit them all before repeating, and n moves the starting
        // letter. That keeps the cut keys apart: lengths 32 to 40 start at letters 2 to 9 and then
        // 0, so no two share their first 32 characters.
        for (int i = 0; i < n; ++i) k += "AbCdEfGhIj"[(i * 7 + n) % 10];
        keys.push_back(k);
        // Odd lengths are quoted and end the line; even ones are bare words with a text after
        // them.
        content += kStamp + (n % 2 ? "\"" + k + "\"" : k + " t") + "\r\n\r\n";
    }
    writeFile(banFilePath(), content);
    ASSERT_EQ(loadBanFile(banFilePath().c_str()), (int)keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string kept = keys[i].substr(0, 32), lower = kept;
        // tolower is defined only for unsigned char values and EOF, hence the cast.
        for (char& ch : lower) ch = (char)tolower((unsigned char)ch);
        EXPECT_EQ(ban((int)i).key, kept);
        // Looks up the cut key in lower case, so a hit needs both the right length and a match
        // that ignores case.
        EXPECT_EQ(banFind(lower.c_str()), (int)i) << kept;
    }
}

// A load keeps its texts together, apart from the heap's one by one; a
// kick or ban over a loaded entry replaces its text and frees none of them.
TEST_F(BanList, LoadedTextsStayWhileKicksAndBansReplaceThem) {
    std::string file;
    for (char c : {'a', 'b', 'c'}) file += std::string(kStamp) + guid(c) + " \"P" + c + "\" \"1.1.1.1\" why " + c + "\r\n\r\n";
    writeFile(banFilePath(), file);
    ASSERT_EQ(loadBanFile(banFilePath().c_str()), 3);
    // The second text begins right after the first one's terminator, so a loaded text must not be
    // freed on its own.
    EXPECT_EQ(ban(1).text, ban(0).text + strlen(ban(0).text) + 1) << "one block holds a load's texts";
    // Lifted, so that the ban and the kick take these entries again.
    banList.bans[1].unbanned = banList.bans[2].unbanned = 1;
    // addBanRecord returns the index of the entry it took, not just success: 1 for b, 2 for c.
    EXPECT_EQ(addBanRecord(guid('b').c_str(), "New", "2.2.2.2", "banned again", 0), 1);
    EXPECT_EQ(addBanRecord(guid('c').c_str(), "Kicked", "3.3.3.3", "kicked", 5), 2);
    writeFile(dir + "/more.dat", std::string(kStamp) + guid('d') + " \"Pd\" \"4.4.4.4\" later\r\n");
    // A second load must leave the first load's texts in place, which the checks below confirm.
    ASSERT_EQ(loadBanFile((dir + "/more.dat").c_str()), 1);
    EXPECT_EQ(banText(0), "\"Pa\" \"1.1.1.1\" why a");
    EXPECT_EQ(banText(1), "\"New\" \"2.2.2.2\" banned again");
    EXPECT_EQ(banText(2), "\"Kicked\" \"3.3.3.3\" kicked");
    EXPECT_EQ(banText(3), "\"Pd\" \"4.4.4.4\" later");
    EXPECT_EQ(banFind(guid('d').c_str()), 3);
    banListEmpty();
    // Emptying also gives up the loaders' text blocks; the entries that point into them are gone
    // by then.
    EXPECT_EQ(banList.textBlocks, nullptr);
    // Three lines as written here plus the ban of b. The kick of c wrote none.
    ASSERT_EQ(loadBanFile(banFilePath().c_str()), 4) << "the file with the ban written since";
    EXPECT_EQ(banText(3), "\"New\" \"2.2.2.2\" banned again");
}

TEST_F(BanList, ABanLineAlwaysFitsTheLoadersLine) {
    const std::string key = guid('d');
    const std::string reason(3000, 'r');
    ASSERT_EQ(addBanRecord(key.c_str(), "Name", "1.2.3.4", reason.c_str(), 0), 0);
    // Memory keeps more of the text than the file does, as the entry has no stamp, key or line end
    // to fit in.
    EXPECT_EQ(strlen(ban(0).text), 2047u) << "the entry keeps what fits its text";
    std::string file = banFile();
    size_t end = file.find("\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end + 2, 2047u) << "stamp, key, text and CR LF make the longest line the loader reads";
    EXPECT_EQ(file.substr(end), "\r\n\r\n");
    std::string kept = banText(0);
    banListEmpty();
    EXPECT_EQ(loadBanFile(banFilePath().c_str()), 1);
    EXPECT_EQ(ban(0).key, key);
    // The line's 2047 bytes lose 22 for the stamp, 32 for the key, 1 for the blank and 2 for CR
    // LF, so 1990 characters of text survive a reload.
    EXPECT_EQ(banText(0), kept.substr(0, 2047 - 22 - 32 - 1 - 2));
}

// An update turns the '[' of a lifted entry's line into ';' and back again, so the file keeps its
// length and every other byte. Lines are matched by their key field, not by a key found elsewhere
// in the text.
TEST_F(BanList, UpdatingTheFileTurnsOnlyTheFirstByteOfALine) {
    const std::string a = guid('a'), b = guid('b');
    std::string original = std::string(kStamp) + a + " \"A\" \"1.1.1.1\" first\r\n\r\n" +
                           // A line that only mentions another entry's key keeps its state.
                           kStamp + b + " \"B\" \"2.2.2.2\" friend of " + a + "\r\n\r\n" +
                           // Over-long: its continuation looks like a lifted line of a.
                           kStamp + "ZZZ " + std::string(2100, 'z') + ";] " + a + " tail\r\n" +
                           "free text without a stamp\r\n";
    writeFile(banFilePath(), original);
    // The entries are a, b and ZZZ; the continuation of the long line and the unstamped line give
    // none.
    EXPECT_EQ(runLine("qv_sv_BanLoad"), "3 Bans loaded from " + banFilePath());
    sv.qv_sv_autoUpdBan = 1;

    EXPECT_EQ(run("qv_sv_UnBan 1"), (std::vector<std::string>{"Ban Slot #1 has been Unbanned",
                                                               "1 Ban Record Updated in " + banFilePath()}));
    std::string lifted = original;
    // The line of a comes first in the file, so its first byte is byte 0.
    lifted[0] = ';';
    EXPECT_EQ(banFile(), lifted);

    EXPECT_EQ(run("qv_sv_ReBan 1"), (std::vector<std::string>{"Ban Slot #1 has been Rebanned",
                                                               "1 Ban Record Updated in " + banFilePath()}));
    EXPECT_EQ(banFile(), original);

    // The file already agrees with the list, so nothing is counted or changed.
    EXPECT_EQ(runLine("qv_sv_UpdBanFile"), "0 Ban Records Updated in " + banFilePath());
    EXPECT_EQ(banFile(), original);

    // Several entries with one key: any lifted one marks the line lifted.
    EXPECT_EQ(loadBanFile(banFilePath().c_str()), 3);
    // With the automatic update off, lifting slot 4 touches memory only, and the reply names the
    // command that writes the file.
    sv.qv_sv_autoUpdBan = 0;
    EXPECT_EQ(runLine("qv_sv_UnBan 4"),
              "Ban Slot #4 has been Unbanned - qv_sv_UpdBanFile can be used to update the ban file(s)");
    EXPECT_EQ(runLine("qv_sv_UpdBanFile " + banFilePath()), "1 Ban Record Updated in " + banFilePath());
    EXPECT_EQ(banFile(), lifted);
    EXPECT_EQ(sv_admissionQuery(a.c_str()), -1) << "the first entry of the key still bans";
}

TEST_F(BanList, UpdatingNeedsEntriesAndAFile) {
    writeFile(banFilePath(), std::string(kStamp) + guid('a') + " x\r\n");
    EXPECT_EQ(updateBanFile(game, banFilePath().c_str()), 0);
    EXPECT_TRUE(engine.console.empty()) << "an empty list leaves the file alone";
    // Even a kick makes the list non-empty, so from here on the result depends on the file.
    addBanRecord(guid('a').c_str(), "A", "1.1.1.1", "r", 5);
    EXPECT_EQ(runLine("qv_sv_UpdBanFile missing/qvbans.dat"), "0 Ban Records Updated in missing/qvbans.dat");
    // A name too long for the file record is not cut into another name.
    std::string longName = dir + "/" + std::string(300, 'n');
    EXPECT_EQ(updateBanFile(game, longName.c_str()), 0);
}

TEST_F(BanList, TheListingShowsEveryEntryOrTheMatchingOnes) {
    const std::string a = guid('a'), b = guid('b'), c = guid('c');
    addBanRecord(a.c_str(), "Alpha", "1.1.1.1:1", "aim", 0);
    addBanRecord(b.c_str(), "Bravo", "2.2.2.2:2", "camping", 10);
    // Turns the kick of b into a ban in the same entry, so four calls make three entries.
    addBanRecord(b.c_str(), "Bravo", "2.2.2.2:2", "camping", 0);
    addBanRecord(c.c_str(), "Charlie", "3.3.3.3:3", "spam", 10);
    // 150 seconds are 2.5 minutes; the listing rounds down and shows 2 of 10.
    testctl::advanceMs(150000);
    banList.bans[0].unbanned = 1;
    // The braces hold the minutes gone by and the minutes given. Bans show 0 gone by, whatever the
    // clock says.
    const std::string l1 = "1   (UnBanned) " + a + " {0/-1} \"Alpha\" \"1.1.1.1:1\" aim";
    const std::string l2 = "2   " + b + " {0/0} \"Bravo\" \"2.2.2.2:2\" camping";
    const std::string l3 = "3   " + c + " {2/10} \"Charlie\" \"3.3.3.3:3\" spam";
    EXPECT_EQ(run("qv_sv_BanList"), (std::vector<std::string>{l1, l2, l3, "End of Ban List (3 of 3 displayed)"}));
    EXPECT_EQ(run("qv_sv_BanList unbanned"), (std::vector<std::string>{l1, "End of Ban List (1 of 3 displayed)"}));
    EXPECT_EQ(run("qv_sv_BanList \"bravo\""), (std::vector<std::string>{l2, "End of Ban List (1 of 3 displayed)"}));
    // The filter looks at the line as printed, not just at names: this one finds the kick by its
    // counter.
    EXPECT_EQ(run("qv_sv_BanList {2/"), (std::vector<std::string>{l3, "End of Ban List (1 of 3 displayed)"}));
    testctl::advanceMs(60 * 60000);
    // The kick ended long ago, yet its entry stays, and the minutes gone by stop at its length.
    EXPECT_EQ(run("qv_sv_BanList charlie").front(), "3   " + c + " {10/10} \"Charlie\" \"3.3.3.3:3\" spam");

    EXPECT_EQ(runLine("qv_sv_BanEmpty"), "Ban List (in Memory) has been Emptied");
    EXPECT_EQ(runLine("qv_sv_BanList"), "End of Ban List (0 of 0 displayed)");
    EXPECT_EQ(runLine("qv_sv_BanGuid " + c + " C 3.3.3.3 again"), "Ban Added to Ban List");
    // Numbering starts again at 1 after emptying, and the new ban is a fresh one with -1.
    EXPECT_EQ(run("qv_sv_BanList").front(), "1   " + c + " {0/-1} \"C\" \"3.3.3.3\" again");
}

// The lines run in order on one entry, so each reply depends on those before it; a moved line
// would change the later ones.
TEST_F(BanList, LiftingAndRebanningByNumberAndByGuid) {
    const std::string a = guid('a');
    addBanRecord(a.c_str(), "A", "1.1.1.1", "r", 0);
    const std::string hint = " - qv_sv_UpdBanFile can be used to update the ban file(s)";
    struct Case {
        // A slot number loses its sign, stops at the first non-digit and is held at 2147483647
        // when too large, so -1 and 1x both mean slot 1. A missing number reads as 0 and is
        // refused.
        std::string line;
        std::string reply;
    } cases[] = {
        {"qv_sv_UnBan", "Invalid Ban Slot Specified: 0"},
        {"qv_sv_UnBan 0", "Invalid Ban Slot Specified: 0"},
        {"qv_sv_UnBan 2", "Invalid Ban Slot Specified: 2"},
        {"qv_sv_UnBan 99999999999999999999", "Invalid Ban Slot Specified: 2147483647"},
        {"qv_sv_ReBan 1", "Ban Slot #1 was not Unbanned"},
        {"qv_sv_UnBan -1", "Ban Slot #1 has been Unbanned" + hint},
        {"qv_sv_UnBan 1", "Ban Slot #1 was already Unbanned"},
        {"qv_sv_ReBan 1x", "Ban Slot #1 has been Rebanned" + hint},
        {"qv_sv_UnbanGuid AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "Guid AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA has been Unbanned" + hint},
        {"qv_sv_UnbanGuid AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "Guid AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA has been Unbanned" + hint},
        {"qv_sv_UnbanGuid nobody", "Guid=nobody Not Found in the Ban List"},
        {"qv_sv_BanGuid AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAextra N 1.1.1.1 again", "Ban Added to Ban List"},
        {"qv_sv_BanGuid aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa N 1.1.1.1 again", "Ban Failed"},
        {"QV_SV_BANMASK", "Empty BanMask Not Accepted"},
    };
    for (const Case& c : cases) EXPECT_EQ(runLine(c.line), c.reply) << c.line;
    // The GUID with "extra" behind it is cut to 32 characters and then matches the lifted entry in
    // another case, so that entry is taken over. The last GUID line meets a running ban and fails.
    ASSERT_EQ(banList.count, 1);
    EXPECT_EQ(ban(0).minutes, 0) << "a lifted entry banned again";
    EXPECT_STREQ(ban(0).key, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") << "the key as given, cut to 32";
    EXPECT_EQ(banText(0), "\"N\" \"1.1.1.1\" again");
}

TEST_F(BanList, AMaskKeepsItsFirst28CharactersAndShowsTheWhole) {
    const std::string mask = "10.20.30.40.50.60.70.80.90.100.110";
    EXPECT_EQ(runLine("QV_SV_BANMASK " + mask + " \"Some Net\" abuse"), "Ban Added to Ban List");
    // MASK takes 4 of the key's 32 characters, which leaves 28 for the mask. Here those end in
    // "90.1", while the text shows the mask in full.
    EXPECT_EQ(ban(0).key, "MASK" + mask.substr(0, 28));
    EXPECT_EQ(banText(0), "\"Some Net\" \"" + mask + "\" abuse");
    // The kept 28 characters are compared with the start of the address, so "90.19" matches
    // although the full mask went on with "90.100".
    EXPECT_EQ(banMaskFor((mask.substr(0, 28) + "9:27960").c_str()), 0);
    EXPECT_EQ(banMaskFor("10.20.30.40.50.60.70.80.91"), -1);
    banList.bans[0].unbanned = 1;
    EXPECT_EQ(banMaskFor((mask + ":1").c_str()), -1) << "a lifted mask keeps out nobody";
}

TEST_F(BanList, LoadMessagesCountWhatWasAppended) {
    writeFile(banFilePath(), std::string(kStamp) + guid('a') + " x\r\n\r\n");
    EXPECT_EQ(runLine("qv_sv_BanLoad"), "1 Ban loaded from " + banFilePath());
    // Blanks and tabs around the name are not part of it.
    EXPECT_EQ(runLine("qv_sv_BanLoad \t " + banFilePath() + " \t"), "1 Ban loaded from " + banFilePath());
    EXPECT_EQ(banList.count, 2) << "a second load appends again";
    // A file that cannot be loaded is reported under the name as typed, with a count of 0.
    EXPECT_EQ(runLine("qv_sv_BanLoad nothing/here.dat"), "0 Bans loaded from nothing/here.dat");
    // A device is no ban file: it would be read for ever.
    EXPECT_EQ(runLine("qv_sv_BanLoad /dev/zero"), "0 Bans loaded from /dev/zero");
    EXPECT_EQ(runLine("qv_sv_UpdBanFile /dev/zero"), "0 Ban Records Updated in /dev/zero");
    EXPECT_EQ(runLine("qv_sv_BanLoad " + dir), "0 Bans loaded from " + dir);
}

TEST_F(BanList, AListThatCannotGrowRefuses) {
    addBanRecord(guid('a').c_str(), "A", "1.1.1.1", "r", 5);
    // Each new key needs an entry of its own, so this fills the list until the next one would have
    // to grow it. Starting at 'e' leaves b, c and d unused for the attempts below.
    for (char c = 'e'; banList.count < banList.capacity; ++c) addBanRecord(guid(c).c_str(), "E", "5.5.5.5", "r", 5);
    const int held = banList.count;
    tableAllocator = [](size_t) -> void* { return nullptr; };
    EXPECT_EQ(addBanRecord(guid('b').c_str(), "B", "2.2.2.2", "r", 5), -1);
    EXPECT_EQ(runLine("qv_sv_BanGuid " + guid('c') + " C 3.3.3.3 r"), "Ban Failed");
    // The kicks above wrote nothing either, so any content would come from the refused ban.
    EXPECT_EQ(banFile(), "") << "a refused ban writes no line";
    writeFile(dir + "/more.dat", std::string(kStamp) + guid('d') + " x\r\n");
    // The loader meets the same limit: a record it has no room for is not counted.
    EXPECT_EQ(loadBanFile((dir + "/more.dat").c_str()), 0);
    tableAllocator = malloc;
    EXPECT_EQ(banList.count, held);
    // A failed growth must leave the index usable as well as the entries.
    EXPECT_EQ(banFind(guid('a').c_str()), 0) << "the entries held are still found";
    EXPECT_EQ(banFind(guid('b').c_str()), -1);
}

// Without room for its large read block a load reads through a smaller
// one, whose ends then fall inside lines; every line still loads whole.
TEST_F(BanList, ALoadWithoutRoomForItsReadBlockReadsEveryLine) {
    const int records = 3000;
    std::string content;
    for (int i = 0; i < records; ++i) {
        char key[33];
        snprintf(key, sizeof key, "%032d", i);
        content += std::string(kStamp) + key + " \"P" + std::to_string(i) + "\" \"1.2.3.4\" some reason\r\n\r\n";
    }
    // A precondition of the test itself: a short file might be read in one go, and then no block
    // would end inside a line.
    ASSERT_GT(content.size(), (size_t)(1 << 17));
    writeFile(banFilePath(), content);
    // Gives the list's storage back first, so the load cannot rely on room left over from earlier
    // tests.
    banListRelease();
    // Static because a lambda that becomes a plain function pointer cannot capture a local
    // variable. It is set to 0 separately, since its value would survive a repeated run.
    static int allocations;
    allocations = 0;
    // The read block is the load's first allocation.
    tableAllocator = [](size_t n) -> void* { return allocations++ == 0 ? nullptr : malloc(n); };
    const int loaded = loadBanFile(banFilePath().c_str());
    // Restored before the ASSERT, which would otherwise leave the test with the counting allocator
    // still in place.
    tableAllocator = malloc;
    ASSERT_EQ(loaded, records);
    for (int i : {0, 1234, records - 1}) {
        char key[33];
        snprintf(key, sizeof key, "%032d", i);
        EXPECT_STREQ(ban(i).key, key);
        EXPECT_EQ(banText(i), "\"P" + std::to_string(i) + "\" \"1.2.3.4\" some reason");
    }
}

// The index must answer as a walk of the list in order would.
int firstByWalk(const char* key) {
    // Lowest index first and case ignored: this is the order that banFind has to reproduce.
    for (int i = 0; i < banList.count; ++i)
        if (strcasecmp(banList.bans[i].key, key) == 0) return i;
    return -1;
}

int maskByWalk(const char* address) {
    for (int i = 0; i < banList.count; ++i) {
        const stSvBan& e = banList.bans[i];
        size_t n = strlen(e.key);
        // A mask needs at least one character after MASK, must not be lifted and must be a ban,
        // not a timed kick. Only the n - 4 characters after the prefix are compared, so the
        // address may go on behind them.
        if (n > 4 && strncasecmp(e.key, "MASK", 4) == 0 && !e.unbanned && e.minutes <= 0 &&
            strncasecmp(address, e.key + 4, n - 4) == 0)
            return i;
    }
    return -1;
}

TEST_F(BanList, TheIndexAnswersAsAWalkOfTheListWould) {
    // The fixed seed gives the same steps on every run, so a failure can be repeated from the step
    // number it prints.
    std::mt19937 rng(20260601);
    std::vector<std::string> keys = {"", "?"};
    // The digit repeats every 16 keys and the last letter every 26, so all 40 keys differ.
    for (int i = 0; i < 40; ++i) keys.push_back(std::string(31, "0123456789abcdef"[i % 16]) + (char)('a' + i % 26));
    // MASK10. and mask10. are one key apart from case, and MASK10.0. covers part of the same
    // range, so several masks can match an address and the first in the list must win.
    for (const char* m : {"MASK10.", "MASK10.0.", "MASK192.168.1.", "mask10."}) keys.push_back(m);
    auto anyCase = [&](std::string k) {
        // Changes letters to upper case at random, so one key is stored and looked up in many
        // spellings.
        for (char& ch : k)
            if (rng() & 1) ch = (char)toupper((unsigned char)ch);
        return k;
    };
    const char* addresses[] = {"10.0.0.1:1", "10.1.1.1:1", "192.168.1.20:5", "8.8.8.8:53"};
    for (int step = 0; step < 4000; ++step) {
        const std::string& key = keys[rng() % keys.size()];
        switch (rng() % 9) {
        case 0:
        case 1:
        case 2:
            // Minutes of 0, 5 or 10, so about a third of these are bans and the rest kicks.
            addBanRecord(anyCase(key).c_str(), "N", "1.1.1.1", "r", (int)(rng() % 3) * 5);
            break;
        case 3:
            // Flips the mark without telling the module, so a mask lookup must read it when asked
            // and not rely on an earlier state.
            if (banList.count) banList.bans[rng() % banList.count].unbanned ^= 1;
            break;
        case 4:
            // Rare on purpose, about once in 450 steps, so the list has time to grow long between
            // clearings.
            if (rng() % 50 == 0) banListEmpty();
            break;
        case 5:
            // Writes the key once as a bare word and once in quotes, so a load usually adds two
            // entries of one key, which addBanRecord alone would merge.
            writeFile(banFilePath(), std::string(kStamp) + anyCase(key) + " t\r\n\r\n" + kStamp + "\"" + key + "\"\r\n");
            loadBanFile(banFilePath().c_str());
            break;
        default:
            // Up to 400 seconds, so later kicks meet running ones both before and after their end.
            testctl::advanceMs((long)(rng() % 400000));
            break;
        }
        for (const std::string& k : keys) {
            std::string probe = anyCase(k);
            ASSERT_EQ(banFind(probe.c_str()), firstByWalk(probe.c_str())) << "step " << step << " key " << probe;
            int first = firstByWalk(probe.c_str());
            int chain = 0;
            // banFindNext goes from one entry to the next with the same key and ends below 0.
            for (int i = first; i >= 0; i = banFindNext(i)) {
                ASSERT_EQ(strcasecmp(banList.bans[i].key, probe.c_str()), 0);
                ++chain;
            }
            int same = 0;
            for (int i = 0; i < banList.count; ++i) same += strcasecmp(banList.bans[i].key, probe.c_str()) == 0;
            // Equal numbers show that the chain leaves out no entry of the key, as every step was
            // checked to carry that key.
            ASSERT_EQ(chain, same) << "every entry of the key, in list order";
        }
        for (const char* a : addresses) ASSERT_EQ(banMaskFor(a), maskByWalk(a)) << a;
    }
}

}  // namespace

namespace {

TEST_F(BanList, AKickUnderAMaskLikeKeyKeepsNoAddressRangeOut) {
    // An old client may report any text as its GUID; a timed kick under
    // "mask1" must not turn into a ban of every address beginning with 1.
    ASSERT_GE(addBanRecord("mask1", "Griefer", "10.0.0.9:27960", "spam", 2), 0);
    EXPECT_LT(banMaskFor("1.2.3.4:27960"), 0);
    // The counterpart: the same form of key with 0 minutes is a real mask ban, and it must still
    // be found with the kick standing before it in the list.
    ASSERT_GE(addBanRecord("MASK10.0.", "Range", "10.0.", "abuse", 0), 0);
    EXPECT_GE(banMaskFor("10.0.7.7:27960"), 0);
}

}  // namespace
