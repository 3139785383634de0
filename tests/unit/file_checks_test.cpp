/*
 * Checks what addFileCheckEntry returns and what it does to the table when a received version
 * entry meets a table of known ones. Plain Entry values are turned into the module's structs by
 * make and tableOf, and one loop runs the cases. A result of 1 means the version was not in the
 * table, 0 that it was there with the same size and digests, -1 that one of these differed. The
 * table may change only when the result is 1 and insertion was asked for, so the loop compares
 * versions in table order and then raw bytes.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "updates/file_checks.h"

namespace {

const char kA[] = "0123456789ABCDEF0123456789ABCDEF";
const char kB[] = "FEDCBA9876543210FEDCBA9876543210";

struct Entry {
    int version;
    uint32_t size;
    std::string a;
    std::string b;
};

stSvVersionEntry make(const Entry& e) {
    stSvVersionEntry v;
    // Entries and whole tables are compared with memcmp later, so the bytes behind the digest text
    // need a known value too.
    memset(&v, 0, sizeof v);
    v.version = e.version;
    v.size = e.size;
    snprintf(v.digestA, sizeof v.digestA, "%s", e.a.c_str());
    snprintf(v.digestB, sizeof v.digestB, "%s", e.b.c_str());
    return v;
}

stSvFileCheckTable tableOf(const std::vector<Entry>& entries) {
    stSvFileCheckTable t;
    memset(&t, 0, sizeof t);
    // count is both the next free index and the final length. Nothing checks it against the array,
    // so a case must not list more entries than a table holds.
    for (const Entry& e : entries) t.entries[t.count++] = make(e);
    return t;
}

std::vector<int> versions(const stSvFileCheckTable& t) {
    std::vector<int> out;
    for (int i = 0; i < t.count; ++i) out.push_back(t.entries[i].version);
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

Entry v(int version, uint32_t size = 100) { return Entry{version, size, kA, kB}; }

// The lowest version, 1058, stands at index 1, so replacing the lowest cannot be mistaken for
// replacing the first or the last entry.
const std::vector<Entry> kFull = {v(1065), v(1058), v(1072), v(1060), v(1068), v(1070), v(1071), v(1069)};

TEST(FileCheckEntry, ComparesAndInsertsByVersion) {
    struct Case {
        const char* what;
        std::vector<Entry> table;
        Entry received;
        int insert;
        int result;
        std::vector<int> after;
    } cases[] = {
        {"empty table, compare", {}, v(1072), 0, 1, {}},
        {"empty table, insert", {}, v(1072), 1, 1, {1072}},
        {"new version appended behind the last", {v(1070), v(1060)}, v(1065), 1, 1, {1070, 1060, 1065}},
        {"new version, compare only", {v(1070), v(1060)}, v(1065), 0, 1, {1070, 1060}},
        {"digests differing in case only", {v(1072)}, Entry{1072, 100, lower(kA), lower(kB)}, 1, 0, {1072}},
        {"other size", {v(1070), v(1072)}, v(1072, 101), 1, -1, {1070, 1072}},
        {"other first digest", {v(1072)}, Entry{1072, 100, kB, kB}, 1, -1, {1072}},
        {"other second digest", {v(1072)}, Entry{1072, 100, kA, kA}, 0, -1, {1072}},
        {"full table: 1073 takes the place of 1058", kFull, v(1073), 1, 1,
         {1065, 1073, 1072, 1060, 1068, 1070, 1071, 1069}},
        {"full table: a version below all still replaces the lowest", kFull, v(1000), 1, 1,
         {1065, 1000, 1072, 1060, 1068, 1070, 1071, 1069}},
        {"full table: versions compare signed", {v(5), v(-3), v(7), v(8), v(9), v(10), v(11), v(12)}, v(13), 1, 1,
         {5, 13, 7, 8, 9, 10, 11, 12}},
        {"full table, compare only", kFull, v(1073), 0, 1, {1065, 1058, 1072, 1060, 1068, 1070, 1071, 1069}},
        {"full table holding the version", kFull, v(1060), 1, 0, {1065, 1058, 1072, 1060, 1068, 1070, 1071, 1069}},
    };
    for (const Case& c : cases) {
        stSvFileCheckTable t = tableOf(c.table);
        stSvFileCheckTable before = t;
        stSvVersionEntry e = make(c.received);
        EXPECT_EQ(addFileCheckEntry(e, t, c.insert), c.result) << c.what;
        EXPECT_EQ(versions(t), c.after) << c.what;
        // Results 0 and -1, and compare-only calls, must leave every byte alone; the version list
        // by itself would miss a changed size or digest.
        if (c.result != 1 || !c.insert) {
            EXPECT_EQ(memcmp(&t, &before, sizeof t), 0) << c.what << ": the table is left as it was";
            continue;
        }
        // The entry went in whole, with its size and digests as received.
        bool whole = false;
        for (int i = 0; i < t.count; ++i) whole = whole || memcmp(&t.entries[i], &e, sizeof e) == 0;
        EXPECT_TRUE(whole) << c.what;
    }
}

}  // namespace
