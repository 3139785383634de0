#include <sys/stat.h>

#include <algorithm>

#include "command_test.h"
#include "master_server.h"

namespace {

using qvhost::SecurityText;

const char kDbHeader[] = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";
const char kReceived[] = "Received Master Security Information";
const char kDiscrepancy[] = "Security Discrepancy between existing and new data";
const char* const kSeedNames[] = {"qvsecsv.html", "qvsecsv.htm", "htm/qvsecsv.html", "htm/qvsecsv.htm"};

std::string check(int version, const char* digestA = "0123456789ABCDEF0123456789ABCDEF") {
    return SecurityText().fileCheck('C', 'L', version, 0x2F00, digestA, "FEDCBA9876543210FEDCBA9876543210").str();
}
const std::string kFirst = SecurityText().server(2, "SEC1.QUORVANE.NET", 24305).str();

ino_t inodeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A home whose qvsv.db names one security server; each load of the module
// looks for the seed file in its start-up pass.
class SeedFile : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        testctl::setResolver([](const std::string& name) {
            return name == "SEC1.QUORVANE.NET" ? std::string("10.9.0.1") : std::string();
        });
        mkdir(qvHome().c_str(), 0755);
        mkdir((qvHome() + "htm").c_str(), 0755);
        writeFile(db(), kDbHeader + kFirst);
    }
    std::string db() const { return qvHome() + "qvsv.db"; }
    std::string seed(int i) const { return qvHome() + kSeedNames[i]; }
    void startAgain() {
        unload();
        engine.clearRecords();
        load();
        for (int i = 0; i < 4; ++i) frame();
    }
    bool printed(const char* line) const { return engine.consoleHas(line); }
    // What this load printed beyond the lines of `quiet`, in order; the
    // serials that qvsv.dat echoes move on with every load.
    std::vector<std::string> linesBeyond(std::vector<std::string> quiet) const {
        std::vector<std::string> out;
        for (const std::string& l : engine.console) {
            if (l.compare(0, 7, "qv_sv_S") == 0 || l.compare(0, 7, "qv_sv_L") == 0) continue;
            auto it = std::find(quiet.begin(), quiet.end(), l);
            if (it == quiet.end()) out.push_back(l);
            else quiet.erase(it);
        }
        return out;
    }
};

TEST_F(SeedFile, TheFirstNameFoundIsImportedAndRemovedOncePerLoad) {
    for (int i = 0; i < 4; ++i) writeFile(seed(i), kFirst + check(1070 + i));
    std::string stored = kFirst;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kSeedNames[i]);
        startAgain();
        EXPECT_EQ(engine.consoleCount(kReceived), 1);
        stored += check(1070 + i);
        EXPECT_EQ(readFile(db()), kDbHeader + stored);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(fileExists(seed(j)), j > i) << kSeedNames[j];
    }

    // One look per load: a file put in place afterwards waits for the next.
    writeFile(seed(0), kFirst + check(1080));
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_TRUE(fileExists(seed(0)));
    EXPECT_EQ(engine.consoleCount(kReceived), 1);
    startAgain();
    EXPECT_FALSE(fileExists(seed(0)));
    EXPECT_EQ(readFile(db()), kDbHeader + stored + check(1080));
}

TEST_F(SeedFile, EachTextEndsInOneOutcomeOrSilence) {
    const std::string withNul = kFirst + check(1071) + std::string(1, '\0') + check(1072);
    struct Case {
        const char* what;
        std::string text;
        const char* line;  // NULL: nothing printed
        std::string after;
    } cases[] = {
        {"empty", "", nullptr, kFirst},
        {"a NUL inside", withNul, nullptr, kFirst},
        {"no tags", "S 3 SEC3.EXAMPLE.NET 24305 0", nullptr, kFirst},
        {"news", kFirst + check(1070), kReceived, kFirst + check(1070)},
        {"a contradiction", kFirst + check(1070, "00112233445566778899AABBCCDDEEFF"), kDiscrepancy,
         kFirst + check(1070)},
    };
    startAgain();
    const std::vector<std::string> quiet = engine.console;  // a load that finds no seed file
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(seed(0), c.text);
        // Hidden by the file in the home directory, whatever that holds.
        writeFile(seed(2), kFirst + check(1090));
        const ino_t before = inodeOf(db());
        startAgain();
        EXPECT_FALSE(fileExists(seed(0)));
        EXPECT_TRUE(fileExists(seed(2)));
        EXPECT_EQ(linesBeyond(quiet), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(readFile(db()), kDbHeader + c.after);
        EXPECT_EQ(inodeOf(db()) != before, c.line == kReceived && c.after != kFirst) << "rewritten only with news";
    }
}

TEST_F(SeedFile, InLanModeTheImportWaitsForTheFirstPassAfterIt) {
    writeFile(qvHome() + "qvsv.cfg", "qv_sv_lan 1\r\n");
    writeFile(seed(1), kFirst + check(1070));
    load();
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_TRUE(fileExists(seed(1)));
    EXPECT_FALSE(printed(kReceived));

    command("qv_sv_lan 0");
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_FALSE(fileExists(seed(1)));
    EXPECT_EQ(engine.consoleCount(kReceived), 1);
    EXPECT_EQ(readFile(db()), kDbHeader + kFirst + check(1070));
}

}  // namespace
