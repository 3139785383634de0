/*
 * Writes a qvsvi.db before the module loads, runs the first frame and checks which of its records
 * come out on the console.
 */
#include <sys/stat.h>

#include "module_fixture.h"

namespace {

class IntegrityDbTest : public ModuleTest {
protected:
    void startWith(const std::string& db) {
        // The directory and file must exist before the first frame, which reads the records.
        ASSERT_EQ(mkdir(qvHome().c_str(), 0755), 0);
        writeFile(qvHome() + "qvsvi.db", db);
        load();
        ASSERT_EQ(frame(), nullptr);
    }
    std::vector<std::string> printed(char kind) const {
        std::vector<std::string> out;
        for (auto& l : engine.console)
            if (l.size() > 2 && l[0] == kind && l[1] == ' ') out.push_back(l);
        return out;
    }
    const std::string check = "0123456789ABCDEF0123456789ABCDEF";
};

TEST_F(IntegrityDbTest, RecordsAreReadAndPrinted) {
    startWith("header text <P> F name1 name2 -12 7 " + check + "EXTRA\r\n<p> g \"two words\" b 0 1 " + check + "\n");
    // The marker and kind may be upper case, the minus sign of -12 is dropped, and the check value
    // is cut to 32 characters, losing EXTRA.
    EXPECT_EQ(printed('f'), std::vector<std::string>{"f name2 12 7 " + check});
    EXPECT_EQ(printed('g'), std::vector<std::string>{"g b 0 1 " + check});
}

TEST_F(IntegrityDbTest, FailingRecordsAreSkippedSilently) {
    // An overlong first name does not make its record fail, unlike a zero second number or a short
    // check value.
    std::string longText(45, 'x');
    startWith("<p> a n1 n2 5 0 " + check + "\n" +            // second number 0
              "<p> b n1 n2 5 7 " + check.substr(1) + "\n" +  // 31 characters
              "<p> c " + longText + " n2 5 7 " + check + "\n");
    EXPECT_TRUE(printed('a').empty());
    EXPECT_TRUE(printed('b').empty());
    EXPECT_EQ(printed('c'), std::vector<std::string>{"c n2 5 7 " + check});
}

}  // namespace
