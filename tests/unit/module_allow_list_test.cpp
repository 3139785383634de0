// The administrator's allow-list of downloaded module code, qvallow.dat.
#include <ctype.h>

#include "plugin_fixture.h"
#include "updates/module_allow_list.h"

namespace {

class AllowList : public PluginTest {
protected:
    // The hex text takes 64 digits and an end zero, hence 65 bytes. The digits come in upper case,
    // so the table can list them unchanged and also through lower().
    std::string digestOf(const std::string& bytes) {
        char hex[65];
        sha256Hex(bytes.data(), bytes.size(), hex);
        return hex;
    }
    static std::string lower(std::string s) {
        // tolower is undefined for negative values, and a plain char may be signed, hence the
        // cast.
        for (char& c : s) c = (char)tolower((unsigned char)c);
        return s;
    }
};

TEST_F(AllowList, LinesAsTheAdministratorWritesThem) {
    const std::string module = "module bytes";
    placeText("dll/lc001072.so", module);
    const std::string d = digestOf(module);
    // An entry counts when its 64 digits start the line and a blank, a tab or the line end
    // follows. In the two "late in a long" cases the digest starts at offset 159 (1 + 158, or
    // 159), so a reader that took the rest of a cut line for a new line would accept it.
    const struct {
        const char* what;
        std::string list;
        bool allowed;
    } cases[] = {
        {"upper case", d + "\n", true},
        {"lower case, no line end", lower(d), true},
        {"CR LF and a comment after a blank", "; modules we trust\r\n" + lower(d) + " client 1.072\r\n", true},
        {"a comment after a tab", d + "\tbuilt here\n", true},
        {"among others", std::string(64, 'a') + "\n\n" + d + "\n" + std::string(64, 'b') + "\n", true},
        {"commented out", ";" + d + "\n", false},
        {"after a blank", " " + d + "\n", false},
        {"only in a comment", std::string(64, 'a') + " " + d + "\n", false},
        {"one digit short", d.substr(1) + "\n", false},
        {"one digit more", d + "0\n", false},
        {"a digit that is not hex", "G" + d.substr(1) + "\n", false},
        // A line longer than one read is still one line, wherever the read ends.
        {"late in a long comment", ";" + std::string(158, 'x') + d + "\n", false},
        {"late in a long word", std::string(159, 'z') + d + "\n", false},
        {"after a long comment", ";" + std::string(500, 'x') + "\n" + d + "\n", true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placeText("qvallow.dat", c.list);
        // File, bytes and digest must give the same answer, and the list is rewritten before each
        // round, so an answer kept from the round before would show up here.
        EXPECT_EQ(moduleFileAllowed((home + "/dll/lc001072.so").c_str()), c.allowed);
        EXPECT_EQ(moduleBytesAllowed(module.data(), module.size()), c.allowed);
        EXPECT_EQ(moduleDigestAllowed(lower(d).c_str()), c.allowed);
    }
}

// The first check runs before a list exists. Once the module is listed, a missing file, a
// directory, a digest of 63 digits and a null pointer are each still refused.
TEST_F(AllowList, NothingIsAllowedWithoutTheListOrTheFile) {
    placeText("dll/lc001072.so", "code");
    EXPECT_FALSE(moduleFileAllowed((home + "/dll/lc001072.so").c_str()));
    placeText("qvallow.dat", digestOf("code") + "\n");
    EXPECT_TRUE(moduleFileAllowed((home + "/dll/lc001072.so").c_str()));
    EXPECT_FALSE(moduleFileAllowed((home + "/dll/lc001073.so").c_str()));
    EXPECT_FALSE(moduleFileAllowed((home + "/dll").c_str()));
    EXPECT_FALSE(moduleDigestAllowed(digestOf("code").substr(0, 63).c_str()));
    EXPECT_FALSE(moduleDigestAllowed(nullptr));
    // The list read afresh: gone, nothing counts any more.
    unlink((home + "/qvallow.dat").c_str());
    EXPECT_FALSE(moduleFileAllowed((home + "/dll/lc001072.so").c_str()));
}

}  // namespace
