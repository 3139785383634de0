/*
 * Runs the name lock and protected name commands as console lines and compares their replies with
 * the tables they fill. Locks live in a keyed table found through sv.ktNameLocks, which has to be
 * registered before a command can add one. Protected names go to the plain list protNameList, and
 * each accepted entry raises sv.nameRecheck. Replies to lock commands also depend on
 * sv.configLoading: while the start-up files load, successful additions stay silent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/config_files.h"
#include "admin/name_locks.h"
#include "admin/protected_names.h"
#include "lists_fixture.h"

namespace {

class NameLocks : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        // Without this there is no table to put a lock in, and the commands would answer as in the
        // test that sets the table to -1.
        registerKeyedTables();
    }
    std::vector<std::string> listing(const std::string& filter = "") {
        return reply(filter.empty() ? "QV_SV_NAMELOCKLIST" : "QV_SV_NAMELOCKLIST " + filter);
    }
};

const char kGuidA[] = "0123456789abcdef0123456789abcdef";

// A listed lock: its place, its GUID padded to 32 columns, its name.
std::string lockLine(int place, const std::string& guid, const std::string& name) {
    // The GUID may have at most 32 characters. A longer one would make the unsigned difference
    // wrap to a huge count of blanks. For "g3" 30 blanks are added, then the one that separates
    // the name.
    return std::to_string(place) + ": " + guid + std::string(32 - guid.size(), ' ') + " " + name;
}

TEST_F(NameLocks, AddingConfirmsWithTheStoredTexts) {
    // The GUID typed has 34 characters, so the 99 at its end is dropped.
    EXPECT_EQ(replyLine(std::string("QV_SV_NAMELOCK ") + kGuidA + "99 ^1Big^7Al"),
              std::string("NameLock Guid ") + kGuidA + " for \"BigAl\"")
        << "the GUID is cut to 32 characters and the name stripped";
    EXPECT_EQ(replyLine("QV_SV_NAMELOCK abc \"Big Al\""), "NameLock Guid abc for \"Big Al\"");
    const struct {
        const char* line;
        const char* message;
    } refused[] = {
        {"QV_SV_NAMELOCK", "NameLock ignored ... invalid parameter(s) specified (/)"},
        {"QV_SV_NAMELOCK abc", "NameLock ignored ... invalid parameter(s) specified (abc/)"},
        {"QV_SV_NAMELOCK \"\" Al", "NameLock ignored ... invalid parameter(s) specified (/Al)"},
        // Only colour codes: the key would be all zero.
        {"QV_SV_NAMELOCK abc ^1^2", "ERROR adding Name to hash table (^1^2)"},
    };
    // The reply shows the GUID and name as they were read, with a slash between, so a missing one
    // leaves its side empty.
    for (const auto& c : refused) EXPECT_EQ(replyLine(c.line), c.message) << c.line;
    // Only the first two commands stored a lock; none of the four refused ones left a partial
    // entry.
    EXPECT_EQ(sv.ktDesc[sv.ktNameLocks].live, 2);
}

TEST_F(NameLocks, WithoutTheTableNothingIsAddedOrListed) {
    // The index -1 stands for no table. Adding fails with a message, while listing and emptying
    // answer as for an empty list.
    sv.ktNameLocks = -1;
    EXPECT_EQ(replyLine("QV_SV_NAMELOCK abc Al"), "ERROR adding Name to hash table (Al)");
    EXPECT_EQ(listing(), (std::vector<std::string>{"Slot: GUID Name", "End of NameLock List (0 NameLocks)"}));
    EXPECT_EQ(replyLine("QV_SV_NAMELOCKEMPTY"), "NameLock list (in Memory) has been Emptied");
}

TEST_F(NameLocks, ListingFiltersByGuidOrNameInAnyCase) {
    run("QV_SV_NAMELOCK AAAA1111 Alpha");
    // Two locks may share a name, as the second does not replace the first. The filter "ALPHA"
    // finds both by name, while "aaaa" finds one by its GUID.
    run("QV_SV_NAMELOCK bbbb2222 Alpha");
    run("QV_SV_NAMELOCK cccc3333 Charlie");
    const std::string head = "Slot: GUID Name";
    const std::string one = lockLine(1, "AAAA1111", "Alpha");
    const std::string two = lockLine(2, "bbbb2222", "Alpha");
    const std::string three = lockLine(3, "cccc3333", "Charlie");
    EXPECT_EQ(listing(), (std::vector<std::string>{head, one, two, three, "End of NameLock List (3 NameLocks)"}));
    EXPECT_EQ(listing("aaaa"), (std::vector<std::string>{head, one, "End of NameLock List (1 NameLock)"}));
    EXPECT_EQ(listing("ALPHA"), (std::vector<std::string>{head, one, two, "End of NameLock List (2 NameLocks)"}));
    EXPECT_EQ(listing("zulu"), (std::vector<std::string>{head, "End of NameLock List (0 NameLocks)"}));
}

TEST_F(NameLocks, EmptyingUnindexesEveryLockAndReusesThePlaces) {
    run("QV_SV_NAMELOCK g1 One");
    run("QV_SV_NAMELOCK g2 Two");
    EXPECT_EQ(replyLine("QV_SV_NAMELOCKEMPTY"), "NameLock list (in Memory) has been Emptied");
    EXPECT_EQ(listing(), (std::vector<std::string>{"Slot: GUID Name", "End of NameLock List (0 NameLocks)"}));
    unsigned char key[QV_KEY_LEN];
    multiIndexKey("One", key);
    // The list could look empty while the index still led to the old record, so the key of "One"
    // is looked up directly.
    EXPECT_EQ(multiIndexFind(sv.ktNameLocks, key, 0), nullptr);
    run("QV_SV_NAMELOCK g3 Three");
    EXPECT_EQ(listing()[1], lockLine(1, "g3", "Three")) << "the first place is taken again";
    // count is the number of places ever taken, not of locks in use: one lock is listed, but two
    // places exist.
    EXPECT_EQ(sv.ktDesc[sv.ktNameLocks].count, 2);
}

TEST_F(NameLocks, LocksFromTheStartUpFilesAreAddedSilently) {
    writeHomeFile("locks.cfg", "QV_SV_NAMELOCK g1 One\r\nQV_SV_NAMELOCK g2 Two\r\n");
    // Earlier output is dropped, so any line found after the load was printed by it.
    CaptureGame::lines().clear();
    // The loader takes a char pointer that is not const, hence an array and not a literal.
    char name[] = "locks.cfg";
    loadConfigFile(&game.record, name, 0, 0);
    EXPECT_TRUE(CaptureGame::lines().empty());
    EXPECT_EQ(sv.ktDesc[sv.ktNameLocks].live, 2);
    EXPECT_EQ(sv.configLoading, 0) << "cleared when the load ends";
    // The same file loaded from the console runs at depth 1 and confirms.
    EXPECT_EQ(reply("qv_sv_Load locks.cfg"),
              (std::vector<std::string>{"NameLock Guid g1 for \"One\"", "NameLock Guid g2 for \"Two\""}));
    // A missing file at depth 0 clears the flag too.
    char missing[] = "absent.cfg";
    loadConfigFile(&game.record, missing, 0, 0);
    EXPECT_EQ(sv.configLoading, 0);
    // Had the missing file left the flag set, this command would add the lock without a reply.
    EXPECT_EQ(replyLine("QV_SV_NAMELOCK g3 Three"), "NameLock Guid g3 for \"Three\"");
}

using ProtectedNames = ListTest;

TEST_F(ProtectedNames, EntriesAreAppendedAndRaiseTheRecheck) {
    EXPECT_EQ(replyLine("QV_SV_PROTECTNAME 12 ^1Big^7Al"), "Added Protected Name: 12 \"BigAl\"");
    EXPECT_EQ(sv.nameRecheck, 1);
    sv.nameRecheck = 0;
    // The sign of the ID is dropped, so -7 is stored as 7, and the blank at the end of the quoted
    // tag is kept.
    EXPECT_EQ(replyLine("QV_SV_PROTECTTAG -7 \"[QV] \""), "Added Protected Tag: 7 \"[QV] \"");
    EXPECT_EQ(replyLine("QV_SV_PROTECTNAME 12 ^1Big^7Al"), "Added Protected Name: 12 \"BigAl\"") << "no duplicate test";
    // Only colour codes: accepted, since the test looks at the text as typed.
    EXPECT_EQ(replyLine("QV_SV_PROTECTTAG 3 ^1^2"), "Added Protected Tag: 3 \"\"");
    ASSERT_EQ(protNameList.count, 4);
    const stSvProtName* tag = tableGet<stSvProtName>(protNameList, 1);
    EXPECT_EQ(tag->kind, PROT_TAG);
    EXPECT_EQ(tag->id, 7);
    EXPECT_EQ(tableGet<stSvProtName>(protNameList, 0)->kind, PROT_NAME);

    // Cleared first, so that a refused line which still raised it would be noticed. The four lines
    // have a zero ID, no text, an ID that is not a number and an empty text.
    sv.nameRecheck = 0;
    for (const char* line : {"QV_SV_PROTECTNAME 0 Al", "QV_SV_PROTECTNAME 5", "QV_SV_PROTECTTAG x Al",
                             "QV_SV_PROTECTTAG 5 \"\""})
        EXPECT_EQ(replyLine(line), "Invalid ID or Match Specified") << line;
    EXPECT_EQ(protNameList.count, 4);
    EXPECT_EQ(sv.nameRecheck, 0);
}

TEST_F(ProtectedNames, MatchingAndRegistration) {
    stSvProtName name{}, tag{}, empty{};
    trf(name.match, sizeof name.match, "%s", "BigAl");
    name.kind = PROT_NAME;
    name.id = 12;
    trf(tag.match, sizeof tag.match, "%s", "[qv]");
    tag.kind = PROT_TAG;
    tag.id = 3;
    empty.kind = PROT_TAG;
    // A name must equal the whole player name and a tag may stand anywhere in it, both without
    // regard to case. "QV" fails because the brackets belong to the tag.
    EXPECT_TRUE(protectedNameMatches(name, "bigal"));
    EXPECT_FALSE(protectedNameMatches(name, "BigAl2"));
    EXPECT_TRUE(protectedNameMatches(tag, "x[QV]y"));
    EXPECT_FALSE(protectedNameMatches(tag, "QV"));
    EXPECT_TRUE(protectedNameMatches(empty, "anyone")) << "an empty text occurs in every name";

    stSvSlot& s = player(0, "BigAl", "g");
    // Wearing the name is not enough. One of the player's registration records must carry the same
    // name, in any case, and the entry's number. The last of the three records is used, so a
    // search that stops early would fail.
    EXPECT_FALSE(holdsProtectedName(s, name));
    trf(s.nameReg[2].name, sizeof s.nameReg[2].name, "%s", "BIGAL");
    s.nameReg[2].number = 11;
    EXPECT_FALSE(holdsProtectedName(s, name)) << "the number must be the entry's";
    s.nameReg[2].number = 12;
    EXPECT_TRUE(holdsProtectedName(s, name));
}

}  // namespace
