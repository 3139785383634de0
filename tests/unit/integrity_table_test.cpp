/*
 * Runs small record files through rebuildIntegrityTable and compares integrityList, one line of
 * text per row, with the rows expected. Each call replaces the whole table; valid records come out
 * in file order and the rest leave no row.
 */
#include "security_fixture.h"
#include "updates/integrity_table.h"

namespace {

class IntegrityTable : public SecurityTest {
protected:
    void TearDown() override {
        tableFree(integrityList);
        SecurityTest::TearDown();
    }
    std::vector<std::string> rebuild(const std::string& file) {
        // The function works on writable text, so it gets a copy that can be compared with the
        // original afterwards.
        std::string text = file;
        rebuildIntegrityTable(&text[0]);
        EXPECT_EQ(text, file) << "the text is put back";
        std::vector<std::string> out;
        for (int i = 0; i < integrityList.count; ++i) {
            const stSvIntegrity* d = tableGet<stSvIntegrity>(integrityList, i);
            out.push_back(std::string(1, (char)d->kind) + " " + d->textA + " " + d->textB + " " +
                          std::to_string(d->valueA) + " " + std::to_string(d->valueB) + " " + d->checkText);
        }
        return out;
    }
    using Lines = std::vector<std::string>;
};

const std::string D32 = "0123456789ABCDEF0123456789ABCDEF";

TEST_F(IntegrityTable, ValidRecordsReplaceTheTableInFileOrder) {
    struct Case {
        std::string file;
        Lines table;
    };
    const std::string t40 = std::string(40, 'n');
    // The tag matches in either case and the kind is stored in lower case. A second number of 0 or
    // a digest under 32 digits drops the record; a longer digest is cut to 32, a name to 31
    // characters, and -5 is stored as 5. Equal records are both kept.
    const Case cases[] = {
        {"<p> M name part 0 4096 " + D32, {"m name part 0 4096 " + D32}},
        {"<p> M name part 0 0 " + D32, {}},
        {"<p> M name part 0 4096 " + D32.substr(1), {}},
        {"<p> M name part 0 4096 " + D32 + "01234567", {"m name part 0 4096 " + D32}},
        {"<p> M " + t40 + " part 0 4096 " + D32, {"m " + t40.substr(0, 31) + " part 0 4096 " + D32}},
        {"<p> M name part -5 4096 " + D32, {"m name part 5 4096 " + D32}},
        {"<p> M a b 1 2 " + D32 + "\n<p> M a b 1 2 " + D32, {"m a b 1 2 " + D32, "m a b 1 2 " + D32}},
        {"<p> x\n<p> y a b 1 0 " + D32 + "\n<P> z a b 1 2 " + D32, {"z a b 1 2 " + D32}},
        {"no tags", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // An old row before each case shows that the table is emptied even when the file has no
        // valid record.
        stSvIntegrity old;
        memset(&old, 0, sizeof old);
        namedTableAppend(integrityList, &old);
        EXPECT_EQ(rebuild(c.file), c.table);
    }
    EXPECT_TRUE(engine.console.empty()) << "silently";
}

}  // namespace
