// Every file the module writes, with the write failing at each step: the
// message it gives, the old file kept, no temporary file left, and the next
// write, with the disk well again, succeeding. Journals are appended to, so
// for them "kept" means every old record still there and the next record on
// a line of its own; the other files are replaced whole.
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "admin/ban_list.h"
#include "admin/power.h"
#include "admin/screenshots.h"
#include "admin/rcon_filters.h"
#include "base/files.h"
#include "base/keyed_table.h"
#include "base/print.h"
#include "base/server_dat.h"
#include "data/aliases.h"
#include "data/data_files.h"
#include "file_faults.h"
#include "lists_fixture.h"
#include "update_file_maker.h"
#include "updates/local_versions.h"
#include "updates/security_db.h"
#include "updates/transfers.h"
#include "updates/update_files.h"

namespace {

using faults::Step;

class FileFaults : public ListTest {
public:
    using ListTest::game;
    using ListTest::run;

protected:
    void SetUp() override {
        ListTest::SetUp();
        sv.game = &game.record;
        sv.ktHashNext = 1001;
        sv.ktAlias = multiIndexRegister("Alias", sizeof(stSvAlias));
        ASSERT_GE(sv.ktAlias, 0);
        banListEmpty();
        mkdir((dir + "/svlogs").c_str(), 0755);
        mkdir((dir + "/svss").c_str(), 0755);
    }
    void TearDown() override {
        faults::disarm();
        banListEmpty();
        ListTest::TearDown();
    }

public:
    std::string path(const std::string& name) const { return dir + "/" + name; }
    int leftovers(const std::string& name) const { return faults::temporariesLeft(path(name)); }
    bool printed(const std::string& part) const {
        for (const std::string& l : CaptureGame::lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    void addAlias(const char* guid, const char* name) {
        stSvAlias a;
        memset(&a, 0, sizeof a);
        trf(a.guid, sizeof a.guid, "%s", guid);
        trf(a.alias, sizeof a.alias, "%s", name);
        a.useCount = a.unsavedUses = 1;
        a.firstUsed = a.lastUsed = 100;
        a.changed = 1;
        multiIndexInsert(sv.ktAlias, &a);
    }
    // A screenshot request from a fresh player, always serial 41: its page
    // replaces the last one of that number, its line goes into the index.
    void screenshot() {
        int slot = nextSlot++ % QV_SLOTS;
        player(slot, "name", "0123456789abcdef0123456789abcdef");
        testctl::advanceMs(1);
        sv.qv_sv_SsNext = 41;
        EXPECT_EQ(requestScreenshot(&game.record, slot), 41);
    }
    int serial = 0;
    int nextSlot = 0;
};

struct Row {
    const char* file;
    bool journal;  // appended to; otherwise replaced whole
    std::vector<Step> steps;
    std::string old;
    std::function<void(FileFaults&)> write;
    // What the module prints for a failure at the step; "" for nothing.
    std::function<std::string(Step)> message;
    const char* start = "[06.01.2026 12:00:00] ";  // how a journal's records begin
};

const std::vector<Step> kReplaced = {faults::OPEN, faults::SHORT_WRITE, faults::NO_SPACE, faults::CLOSE,
                                     faults::RENAME};
const std::vector<Step> kAppended = {faults::OPEN, faults::SHORT_WRITE, faults::NO_SPACE, faults::CLOSE};
// The rewrites an operator or the update manager starts reach the disk
// before they count; a power cut must not leave an empty file at the name.
const std::vector<Step> kFlushed = {faults::OPEN,  faults::SHORT_WRITE, faults::NO_SPACE,
                                    faults::CLOSE, faults::FLUSH,       faults::RENAME};
// Small files written over in place with one write: no stream to close and
// no rename, and a write that fails has changed nothing.
const std::vector<Step> kRewritten = {faults::OPEN, faults::SHORT_WRITE, faults::NO_SPACE};

std::string stamped(const std::string& body) { return std::string("[06.01.2026 12:00:00] ") + body + "\r\n"; }

const std::string kModule(3000, 'm');
const char kAliasGuid[] = "0123456789abcdef0123456789abcdef";

// What a failed journal append tells the operator, with the system's reason
// for the fault at the step.
std::string notWritten(const char* file, Step s) {
    const char* reason = s == faults::OPEN ? "Permission denied" : s == faults::CLOSE ? "Input/output error"
                                                                                      : "No space left on device";
    return std::string("ERROR: ") + file + " not written (" + reason + "): the change holds until restart";
}

std::vector<Row> rows() {
    auto cfg = [](Step s) -> std::string { return s == faults::OPEN ? "Error opening" : "the old file is kept"; };
    return {
        {"qvsv.cfg", false, kFlushed, "old qvsv.cfg\r\n", [](FileFaults& t) { t.run("qv_sv_WriteCfg"); }, cfg},
        {"qvsvlog.cfg", false, kFlushed, "old qvsvlog.cfg\r\n", [](FileFaults& t) { t.run("qv_sv_WriteCfg"); },
         cfg},
        {"qvsv.dat", false, kRewritten, "qv_sv_ssnext 7\r\nqv_sv_lognext 9\n\n",
         [](FileFaults& t) { writeServerDat(&t.game.record); },
         [](Step) { return std::string("File Write/Creation Error (qvsv.dat)"); }},
        {"qvsv.db", false, kFlushed, "old qvsv.db\r\n", [](FileFaults&) { writeSecurityDb(); },
         [](Step) { return std::string("File Write/Creation Error (qvsv.db)"); }},
        {"htm/lc001072.so", false, kFlushed, "old module",
         [](FileFaults& t) {
             std::string source = t.path("htm/lc001072.htm");
             writeFile(source, qvhost::makeUpdateFile(kModule));
             const char* r = convertHtmToBinary(source.c_str(), t.path("htm/lc001072.so").c_str(), 0, nullptr, nullptr);
             CaptureGame::lines().emplace_back(r ? r : "converted");
         },
         [](Step s) {
             return std::string(s == faults::OPEN ? "ERROR: Cannot open target file" : "ERROR: File Write Error");
         }},
        // Install copies: a newer module found at the start, and a module
        // or plug-in put in place by the update manager.
        {"qvsvnew.so", false, kFlushed, "old module",
         [](FileFaults& t) {
             writeFile(t.path("shipped.bin"), kModule);
             bool copied = copyWholeFile(t.path("shipped.bin").c_str(), t.path("qvsvnew.so").c_str());
             CaptureGame::lines().emplace_back(copied ? "copied" : "not copied");
         },
         [](Step) { return std::string("not copied"); }},
        {"qvcls.so", false, kFlushed, "old module",
         [](FileFaults& t) {
             writeFile(t.path("shipped.bin"), kModule);
             bool copied = copyModuleFile(t.path("shipped.bin").c_str(), t.path("qvcls.so").c_str(), nullptr, nullptr);
             CaptureGame::lines().emplace_back(copied ? "copied" : "not copied");
         },
         [](Step) { return std::string("not copied"); }},
        // A file received from a file server, as the transfer stores it.
        {"htm/la000005.htm", false, kReplaced, "an older update file",
         [](FileFaults&) {
             static const unsigned char received[] = "a received update file";
             const char* failure = nullptr;
             bool stored = storeDownloadedFile("htm/la000005.htm", received, sizeof received - 1, &failure);
             CaptureGame::lines().emplace_back(stored ? "stored" : failure);
         },
         [](Step s) { return std::string(s == faults::OPEN ? "File Open/Creation Error" : "File Write Error"); }},
        {"qvbans.dat", true, kAppended, stamped("oldguid00000000000000000000000000 \"old\" \"\" reason"),
         [](FileFaults& t) {
             char line[128];
             trf(line, sizeof line, "qv_sv_BanGuid %032d name 1.2.3.4 reason", ++t.serial);
             t.run(line);
         },
         [](Step s) { return notWritten("qvbans.dat", s); }},
        {"qvpower.dat", true, kAppended, stamped("10 oldguid old"),
         [](FileFaults&) { appendPowerJournal(50, "0123456789abcdef0123456789abcdef", "name"); },
         [](Step s) { return notWritten("qvpower.dat", s); }},
        {"qvrcon.dat", true, kAppended, stamped("10 status"), [](FileFaults&) { appendRconJournal(20, "kick"); },
         [](Step s) { return notWritten("qvrcon.dat", s); }},
        {"qvalias.dat", true, kAppended, "oldguid 1 1 1 old\r\n",
         [](FileFaults& t) {
             t.addAlias(kAliasGuid, "name");
             flushAliases(&t.game.record);
         },
         [](Step s) { return notWritten("qvalias.dat", s); }, kAliasGuid},
        {"svlogs/00000001.log", true, kAppended, stamped("old session line"),
         [](FileFaults& t) {
             trf(sv.sessionLogPath, sizeof sv.sessionLogPath, "%s", t.path("svlogs/00000001.log").c_str());
             sv_print(&t.game.record, 1, "a session line");
         },
         [](Step) { return std::string(); }},
        {"svss/qv000041.htm", false, kRewritten, "<p> an older screenshot\r\n",
         [](FileFaults& t) { t.screenshot(); }, [](Step) { return std::string(); }},
        {"svss/qvsvss.htm", true, kAppended, "<p> <a href=qv000040.htm target=_blank>000040</a> old\r\n",
         [](FileFaults& t) { t.screenshot(); }, [](Step) { return std::string(); }, "<p> <a href=qv"},
    };
}

// True when `tail` holds whole records only, each on a line of its own: a
// torn piece before a record puts a part of the record's start, or a second
// start, in its line.
bool wholeRecordsOnly(const std::string& tail, const std::string& start) {
    if (tail.size() < 2 || tail.compare(tail.size() - 2, 2, "\r\n") != 0) return false;
    for (size_t at = 0, end; at < tail.size(); at = end + 1) {
        end = tail.find('\n', at);
        std::string line = tail.substr(at, end - at);
        if (line == "\r") continue;
        if (line.compare(0, start.size(), start) != 0 || line.find(start, 1) != std::string::npos) return false;
    }
    return true;
}

const char kStampText[] = "[06.01.2026 12:00:00] ";

// Whether the file after a failure and one good write is what it should
// be: a replaced file is new; a journal is its old text and then whole records.
bool recovered(const Row& r, const std::string& text) {
    if (!r.journal) return text != r.old;
    if (text.compare(0, r.old.size(), r.old) != 0 || text.size() <= r.old.size()) return false;
    return wholeRecordsOnly(text.substr(r.old.size()), r.start);
}

TEST_F(FileFaults, EveryFileAtEveryStepKeepsTheOldAndWritesAgain) {
    mkdir(path("htm").c_str(), 0755);
    std::cout << "file                 | step        | message                               | old kept | temp left | next write\n";
    for (const Row& r : rows()) {
        for (Step step : r.steps) {
            SCOPED_TRACE(std::string(r.file) + " at " + faults::stepName(step));
            writeFile(path(r.file), r.old);
            CaptureGame::lines().clear();
            // A journal kept open stays writable whatever becomes of its
            // name; the fault is that of a file opened afresh.
            if (step == faults::OPEN) closeKeptJournals();
            faults::arm(step, r.file);
            r.write(*this);
            int fired = faults::fired();
            faults::disarm();
            std::string after = readFile(path(r.file));
            std::string expected = r.message(step);
            bool messageOk = expected.empty() || printed(expected);
            bool kept = r.journal ? after.compare(0, r.old.size(), r.old) == 0 : after == r.old;
            int left = leftovers(r.file);
            CaptureGame::lines().clear();
            r.write(*this);
            std::string again = readFile(path(r.file));
            bool next = recovered(r, again);
            EXPECT_GT(fired, 0) << "the fault was never reached";
            EXPECT_TRUE(messageOk) << "no \"" << expected << "\"";
            EXPECT_TRUE(kept) << after;
            EXPECT_EQ(left, 0);
            EXPECT_TRUE(next) << again;
            char line[200];
            snprintf(line, sizeof line, "%-20s | %-11s | %-37s | %-8s | %-9d | %s\n", r.file, faults::stepName(step),
                     expected.empty() ? "(none)" : expected.c_str(), kept ? "yes" : "NO", left,
                     next && fired > 0 ? "ok" : "FAILED");
            std::cout << line;
        }
    }
}

// The frequent writes inside the frame cost no flush to the disk.
TEST_F(FileFaults, OnlyTheRewritesOfOperatorAndUpdatesAreFlushed) {
    mkdir(path("htm").c_str(), 0755);
    for (const Row& r : rows()) {
        bool flushed = std::find(r.steps.begin(), r.steps.end(), faults::FLUSH) != r.steps.end();
        SCOPED_TRACE(r.file);
        writeFile(path(r.file), r.old);
        faults::arm(faults::FLUSH, r.file);
        r.write(*this);
        EXPECT_EQ(faults::fired() > 0, flushed);
        faults::disarm();
        // Once written, the new name itself is flushed with its folder.
        std::string file = path(r.file);
        faults::arm(faults::NONE, "");
        r.write(*this);
        EXPECT_EQ(faults::flushesOf(file.substr(0, file.rfind('/'))) > 0, flushed);
        faults::disarm();
    }
}

// One line per journal and streak of failures, however many appends fail;
// an append that succeeds ends the streak, and the next failure is told again.
TEST_F(FileFaults, AFailingJournalIsToldOncePerStreak) {
    struct Journal {
        const char* file;
        std::function<void()> append;
    };
    const std::vector<Journal> journals = {
        {"qvbans.dat",
         [this] {
             char line[128];
             trf(line, sizeof line, "qv_sv_BanGuid %032d name 1.2.3.4 reason", ++serial);
             run(line);
         }},
        {"qvpower.dat", [] { appendPowerJournal(50, "0123456789abcdef0123456789abcdef", "name"); }},
        {"qvrcon.dat", [] { appendRconJournal(20, "kick"); }},
        {"qvalias.dat",
         [this] {
             addAlias(kAliasGuid, ("name" + std::to_string(++serial)).c_str());
             flushAliases(&game.record);
         }},
    };
    const std::string told = "not written (No space left on device)";
    auto count = [&] {
        int n = 0;
        for (const std::string& l : CaptureGame::lines()) n += l.find(told) != std::string::npos;
        return n;
    };
    for (const Journal& j : journals) {
        SCOPED_TRACE(j.file);
        CaptureGame::lines().clear();
        faults::arm(faults::NO_SPACE, j.file);
        for (int i = 0; i < 3; ++i) j.append();
        EXPECT_EQ(count(), 1);
        EXPECT_TRUE(printed(std::string("ERROR: ") + j.file + " " + told));
        faults::disarm();
        j.append();
        EXPECT_EQ(count(), 1) << "a success is not told";
        faults::arm(faults::NO_SPACE, j.file);
        j.append();
        faults::disarm();
        EXPECT_EQ(count(), 2) << "a new streak is told";
        j.append();
    }
    // A streak of one journal does not hide another's.
    CaptureGame::lines().clear();
    faults::arm(faults::NO_SPACE, ".dat");
    for (const Journal& j : journals) j.append();
    faults::disarm();
    EXPECT_EQ(count(), 4);
}

TEST_F(FileFaults, ABanFileUpdateThatFailsLeavesTheFileAsItWas) {
    const std::string old = stamped("0123456789abcdef0123456789abcdef \"n\" \"\" r");
    for (Step step : {faults::OPEN, faults::NO_SPACE}) {
        SCOPED_TRACE(faults::stepName(step));
        banListEmpty();
        writeFile(path("qvbans.dat"), old);
        ASSERT_EQ(loadBanFile(path("qvbans.dat").c_str()), 1);
        banList.bans[0].unbanned = 1;
        CaptureGame::lines().clear();
        faults::arm(step, "qvbans.dat");
        updateBanFile(&game.record, path("qvbans.dat").c_str());
        EXPECT_GT(faults::fired(), 0);
        faults::disarm();
        EXPECT_TRUE(printed(step == faults::OPEN ? "0 Ban Records Updated" : "File Write Error encountered"));
        EXPECT_EQ(readFile(path("qvbans.dat")), old);
        updateBanFile(&game.record, path("qvbans.dat").c_str());
        EXPECT_EQ(readFile(path("qvbans.dat")), ";" + old.substr(1));
    }
}

}  // namespace

namespace {

// A journal as a crash in an append leaves it: two whole records and the
// third cut after each of its bytes. The load sees the two; the next append
// starts on a line of its own, and the load after it sees three.
struct Journal {
    const char* file;
    std::string whole;  // two records
    std::string last;   // the record the crash cuts
    std::function<int(FileFaults&)> load;  // the records loaded
    std::function<void(FileFaults&)> append;
    std::string start;  // how every record begins
};

TEST_F(FileFaults, AJournalCutInItsLastLineLoadsTheRecordsBefore) {
    const std::vector<Journal> journals = {
        {"qvbans.dat",
         stamped("aaaa0000000000000000000000000001 \"a\" \"\" r") + "\r\n" +
             stamped("aaaa0000000000000000000000000002 \"b\" \"\" r") + "\r\n",
         stamped("aaaa0000000000000000000000000003 \"c\" \"\" r"),
         [](FileFaults& t) {
             banListEmpty();
             return loadBanFile(t.path("qvbans.dat").c_str());
         },
         [](FileFaults& t) { t.run("qv_sv_BanGuid bbbb0000000000000000000000000004 d 1.2.3.4 r"); }, kStampText},
        {"qvpower.dat", stamped("10 guid1 a") + stamped("20 guid2 b"), stamped("30 guid3 c"),
         [](FileFaults& t) {
             tableFree(powerList);
             loadPowerFile(&t.game.record);
             return (int)powerList.count;
         },
         [](FileFaults&) { appendPowerJournal(40, "guid4", "d"); }, kStampText},
        {"qvrcon.dat", stamped("10 status") + stamped("20 map"), stamped("30 kick"),
         [](FileFaults& t) {
             tableFree(rconList);
             loadRconFile(&t.game.record);
             return (int)rconList.count;
         },
         [](FileFaults&) { appendRconJournal(40, "clientkick"); }, kStampText},
        {"qvalias.dat", "guid1 1 1 1 a\r\nguid2 1 1 1 b\r\n", "guid3 1 1 1 c\r\n",
         [](FileFaults& t) {
             // The load starts every record's uses again from the file.
             loadAliases(&t.game.record);
             int n = 0;
             for (int i = 0; auto* r = static_cast<const stSvAlias*>(multiIndexAt(sv.ktAlias, i)); ++i)
                 if (r->useCount > 0) ++n;
             return n;
         },
         [](FileFaults& t) {
             t.addAlias("guid4", "d");
             flushAliases(&t.game.record);
         },
         "guid"},
    };
    for (const Journal& j : journals) {
        for (size_t cut = 1; cut < j.last.size(); ++cut) {
            SCOPED_TRACE(std::string(j.file) + " cut after " + std::to_string(cut));
            writeFile(path(j.file), j.whole + j.last.substr(0, cut));
            EXPECT_EQ(j.load(*this), 2);
            j.append(*this);
            std::string text = readFile(path(j.file));
            EXPECT_EQ(text.compare(0, j.whole.size(), j.whole), 0);
            EXPECT_TRUE(wholeRecordsOnly(text.substr(j.whole.size()), j.start)) << text;
            EXPECT_EQ(j.load(*this), 3);
        }
    }
}

}  // namespace
