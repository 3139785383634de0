/*
 * The tests turn a module into the text of an update file, run convertHtmToBinary over it in a
 * temporary directory, and compare the returned message and the files left behind. A default
 * UpdateFileOptions gives a well-formed file, and a table of cases spoils it one way at a time, so
 * a wrong message points at one rule of the format. The other tests cover what the options do not
 * reach: missing tags or source, tags that cross block edges, a target that cannot be opened, an
 * older target and a write that falls short. The fixture holds the paths, the module and its two
 * digests, and its checks need the conversion to have run first.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <functional>
#include <string>

#include "module_files.h"
#include "update_file_maker.h"
#include "updates/update_files.h"

namespace {

using qvhost::UpdateFileOptions;

// Success is a null return, and expectResult picks its branch by it: null means a module file must
// exist, a text means it must not.
const char* const kOk = nullptr;
// This message covers far more than memory: a malformed header, too few or too many data bytes, a
// tag left open and a packed size of 0 are expected to give it too.
const char kMemory[] = "ERROR: Memory Allocation";
// A and B compare the packed bytes with the digests in the file's own header, and A comes first:
// with both wrong, the result is A.
const char kMismatchA[] = "ERROR: Security Mismatch (A)";
const char kMismatchB[] = "ERROR: Security Mismatch (B)";
// C compares the unpacked module with the digests the caller passes in, so a file that agrees with
// itself still fails when it holds another module.
const char kMismatchC[] = "ERROR: Security Mismatch (C)";
const char kUncompress[] = "ERROR: Failed to Uncompress";
const char kSize[] = "ERROR: Size Mismatch";

// Text that deflates a little and noise that does not, so the stream runs
// over several blocks of the file and holds bytes of every value.
std::string moduleBytes(size_t n, uint32_t seed = 7) {
    // The sequence depends on the seed alone, so a failing case gives the same bytes again on the
    // next run.
    std::string m;
    m.reserve(n);
    uint32_t x = seed;
    while (m.size() < n) {
        x = x * 1103515245u + 12345u;
        // The literal is in two pieces because the E of ELF is a hex digit and would be read as
        // part of the escape. Noise is taken from the top byte, as the low bits of such a
        // generator repeat after few steps.
        if ((x >> 16) % 3 == 0) m += "\x7f" "ELF module text ";
        else m += (char)(x >> 24);
    }
    // The text piece adds 17 bytes at once and can run past n, so the surplus is cut off here.
    m.resize(n);
    return m;
}

class UpdateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDir("qvupd");
        source = dir + "/lc001072.htm";
        target = dir + "/lc001072.so";
        module = moduleBytes(20000);
        // Digest A covers the whole module and digest B leaves out its first byte. Both are the
        // raw 16 bytes, the form the converter takes, while the header carries them as 32 digits.
        digestA = qvhost::md5Bytes(module);
        digestB = qvhost::md5Bytes(module.substr(1));
    }
    void TearDown() override { removeTree(dir); }

    // A null digest pointer is passed on as null and means that the caller has no expectation for
    // that digest. The target is not removed first, so a test can convert over an older file.
    const char* convert(const std::string& text, int32_t expectedSize, const std::string* a, const std::string* b) {
        writeFile(source, text);
        return convertHtmToBinary(source.c_str(), target.c_str(), expectedSize,
                                  a ? reinterpret_cast<const unsigned char*>(a->data()) : nullptr,
                                  b ? reinterpret_cast<const unsigned char*>(b->data()) : nullptr);
    }
    const char* convert(const std::string& text) { return convert(text, (int32_t)module.size(), &digestA, &digestB); }

    // The one result the table checks: the message, the module file only on
    // success and then byte for byte, the update file untouched.
    void expectResult(const std::string& text, const char* result, const char* expected, const std::string& written) {
        // The conversion runs while the arguments are evaluated, so the files are already in their
        // final state when the body looks at them.
        if (expected) {
            EXPECT_STREQ(result, expected);
            EXPECT_FALSE(fileExists(target));
        } else {
            EXPECT_EQ(result, nullptr) << result;
            // Comparing inside EXPECT_TRUE keeps a failure from printing both 20,000-byte modules.
            EXPECT_TRUE(readFile(target) == written) << "module differs";
        }
        EXPECT_TRUE(readFile(source) == text);
        EXPECT_EQ(leftovers(), 0) << "a temporary file stayed";
    }
    // Whatever has a name other than the source and the target counts, so a temporary file is
    // found without knowing what it is called.
    int leftovers() {
        int n = 0;
        DIR* d = opendir(dir.c_str());
        while (struct dirent* e = d ? readdir(d) : nullptr) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && name != "lc001072.htm" && name != "lc001072.so") ++n;
        }
        if (d) closedir(d);
        return n;
    }

    std::string dir, source, target, module, digestA, digestB;
};

// Which digests the caller expects. Neither passes two null pointers, WrongBoth the digest of
// another module twice, and OfNothing the digest of the empty string twice.
enum Digests { Both, OnlyA, OnlyB, Neither, WrongBoth, OfNothing };

struct Row {
    const char* name;
    // Receives options that describe a good file and changes what the case is about.
    std::function<void(UpdateFileOptions&)> spoil;
    const char* expected;
    Digests digests = Both;
    // A 0 turns the size check off. With room for 20100 bytes the 20000-byte module passes at 0,
    // but an expected size of 20001 gives the size message.
    int32_t expectedSize = -1;  // -1: the module's size
};

TEST_F(UpdateFiles, EachMadeFileGivesItsMessageOrTheModule) {
    const std::string a32 = "0123456789ABCDEF0123456789ABCDEF";
    // Measured on the same module the cases pack, so adding one makes the header promise exactly
    // one byte more than the data holds.
    const long long streamLength = (long long)qvhost::deflateModule(module).size();
    const Row rows[] = {
        {"plain", [](UpdateFileOptions&) {}, kOk},
        {"upper-case header opener", [](UpdateFileOptions& o) { o.headerOpener = "<P>"; }, kOk},
        {"upper-case data openers", [](UpdateFileOptions& o) { o.dataOpener = "<P>"; }, kOk},
        {"text and other tags around the tags",
         [](UpdateFileOptions& o) {
             o.before = "<html><body bgcolor=#000000>< p>\r\n";
             o.closer = "</p><br>p> x<<";
         },
         kOk},
        {"leading blanks in the header", [](UpdateFileOptions& o) { o.headerLead = "    "; }, kOk},
        {"several blanks between header fields", [](UpdateFileOptions& o) { o.blank = "   "; }, kOk},
        {"sizes in lower case with junk after them",
         [](UpdateFileOptions& o) {
             // A size ends at the first character that is no hex digit, so the g and what follows
             // it are passed over.
             o.lowerCaseSizes = true;
             o.sizeSuffix = "g-\r\n";
         },
         kOk},
        {"a leading zero in the packed size", [](UpdateFileOptions& o) { o.afterLetter = "0"; }, kOk},
        {"digits broken by blanks and line ends",
         [](UpdateFileOptions& o) {
             o.breakText = " \r\n\t";
             o.breakEvery = 3;
         },
         kOk},
        {"lower-case letters among the digits are dropped",
         [](UpdateFileOptions& o) {
             o.breakText = "abcdefxyz-";
             o.breakEvery = 1;
         },
         kOk},
        {"blanks after the data opener", [](UpdateFileOptions& o) { o.dataLead = "   "; }, kOk},
        {"a byte below 16 as one digit ends its tag (ABC is AB 0C)",
         [](UpdateFileOptions& o) { o.singleDigitSmallBytes = true; }, kOk},
        {"one byte per tag", [](UpdateFileOptions& o) { o.bytesPerTag = 1; }, kOk},
        {"the longest tag a block carries",
         [](UpdateFileOptions& o) {
             o.bytesPerTag = 1022;  // "<p>" and 2044 digits: 2047 characters
             o.closer = "<";
         },
         kOk},
        {"one blank more makes it too long to carry",
         [](UpdateFileOptions& o) {
             // The same 2044 digits with the opener and one blank come to 2048 characters, one
             // more than the longest tag that still passes.
             o.bytesPerTag = 1022;
             o.dataLead = " ";
             o.closer = "<";
         },
         kMemory},
        {"room above the module with no size check", [](UpdateFileOptions& o) { o.unpackedSize = 20100; }, kOk,
         Both, 0},
        {"only digest A expected", [](UpdateFileOptions&) {}, kOk, OnlyA, -1},
        {"only digest B expected", [](UpdateFileOptions&) {}, kOk, OnlyB, -1},
        {"no expectations at all", [](UpdateFileOptions&) {}, kOk, Neither, 0},

        {"lower-case header letter", [](UpdateFileOptions& o) { o.letter = 's'; }, kMemory},
        {"blank after the header letter", [](UpdateFileOptions& o) { o.afterLetter = " "; }, kMemory},
        {"a tab between header fields", [](UpdateFileOptions& o) { o.blank = "\t"; }, kMemory},
        {"digest A of 31 characters", [&](UpdateFileOptions& o) { o.digestA = a32.substr(1); }, kMemory},
        {"digest A of 33 characters", [&](UpdateFileOptions& o) { o.digestA = a32 + "0"; }, kMemory},
        {"digest B of 31 characters", [&](UpdateFileOptions& o) { o.digestB = a32.substr(1); }, kMemory},
        {"digest B of 33 characters", [&](UpdateFileOptions& o) { o.digestB = a32 + "0"; }, kMemory},
        {"header ends before digest B", [](UpdateFileOptions& o) { o.digestB = "<"; }, kMemory},
        {"header ends before the unpacked size", [](UpdateFileOptions& o) { o.sizeSuffix = "<"; }, kMemory},
        {"lower-case digits in the data", [](UpdateFileOptions& o) { o.lowerCaseDigits = true; }, kMemory},
        {"one byte too many", [](UpdateFileOptions& o) { o.extraByte = true; }, kMemory},
        {"packed size one above the data", [&](UpdateFileOptions& o) { o.packedSize = streamLength + 1; }, kMemory},
        {"last tag left open", [](UpdateFileOptions& o) { o.leaveLastOpen = true; }, kMemory},
        {"packed size 0", [](UpdateFileOptions& o) { o.packedSize = 0; }, kMemory},
        {"packed size beyond what the file can hold", [](UpdateFileOptions& o) { o.packedSize = 0xFFFFFFF0; },
         kMemory},
        {"room above 64 MiB", [](UpdateFileOptions& o) { o.unpackedSize = 64ll * 1024 * 1024 + 1; }, kMemory},
        {"digests in lower case", [](UpdateFileOptions& o) { o.lowerCaseDigests = true; }, kMismatchA},
        {"wrong digest A and B", [&](UpdateFileOptions& o) { o.digestA = o.digestB = a32; }, kMismatchA},
        {"wrong digest B", [&](UpdateFileOptions& o) { o.digestB = a32; }, kMismatchB},
        {"damaged stream", [](UpdateFileOptions& o) { o.spoilStreamAt = 40; }, kUncompress},
        {"stream larger than the room", [](UpdateFileOptions& o) { o.unpackedSize = 19999; }, kUncompress},
        {"room above the module with a size check", [](UpdateFileOptions& o) { o.unpackedSize = 20100; }, kSize,
         Both, 20001},
        {"the wrong module for the security record", [](UpdateFileOptions&) {}, kMismatchC, WrongBoth, -1},
        {"a stream of nothing while check (C) is to run",
         [](UpdateFileOptions& o) {
             // This stream is valid and unpacks to zero bytes, which gets it past the header
             // digests. The expected size of 0 keeps the size check out of the way, so (C)
             // decides.
             o.useStream = true;
             o.stream = qvhost::deflateModule(std::string());
         },
         kMismatchC, Both, 0},
        {"a stream of nothing against the digests of nothing",
         [](UpdateFileOptions& o) {
             // Even digests that would match an empty module give (C): no bytes are not accepted
             // as a module while that check is to run.
             o.useStream = true;
             o.stream = qvhost::deflateModule(std::string());
         },
         kMismatchC, OfNothing, 0},
        {"no data and a packed size of 0 with the digests of nothing",
         [](UpdateFileOptions& o) { o.useStream = true; }, kMemory, Neither, 0},
    };
    const std::string wrong = qvhost::md5Bytes("another module");
    const std::string nothing = qvhost::md5Bytes("");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UpdateFileOptions o;
        r.spoil(o);
        std::string text = qvhost::makeUpdateFile(module, o);
        const std::string* a = r.digests == Both || r.digests == OnlyA ? &digestA : nullptr;
        const std::string* b = r.digests == Both || r.digests == OnlyB ? &digestB : nullptr;
        if (r.digests == WrongBoth) a = b = &wrong;
        if (r.digests == OfNothing) a = b = &nothing;
        int32_t size = r.expectedSize == -1 ? (int32_t)module.size() : r.expectedSize;
        expectResult(text, convert(text, size, a, b), r.expected, module);
        // A module left by a good case would make the next failing case look as if it had written
        // one.
        unlink(target.c_str());
    }
}

TEST_F(UpdateFiles, AFileWithoutTagsOrSourceFails) {
    expectResult("", convert(""), kMemory, "");
    expectResult("S10 20 <b>no tags here</b>", convert("S10 20 <b>no tags here</b>"), kMemory, "");
    EXPECT_STREQ(convertHtmToBinary((dir + "/missing.htm").c_str(), target.c_str(), 0, nullptr, nullptr),
                 "ERROR: Cannot open source file");
    // A directory does exist at this path, so the refusal has to come from more than a test for
    // existence.
    EXPECT_STREQ(convertHtmToBinary(dir.c_str(), target.c_str(), 0, nullptr, nullptr),
                 "ERROR: Cannot open source file");
}

TEST_F(UpdateFiles, ThreeDigitsMakeTwoBytesAndTheNextTagReadsOn) {
    // Not a stream: that the digests of AB 0C 12 34 match shows the decoding.
    std::string packed("\xAB\x0C\x12\x34", 4);
    // The sizes are hexadecimal: 4 packed bytes and room for 16. The first tag has an odd digit
    // count, so its last digit C becomes 0C, and the next tag starts a new byte with 12.
    std::string text = "<p>S4 10 " + qvhost::md5Text(packed) + " " + qvhost::md5Text(packed.substr(1)) +
                       "<p>ABC</p><p>1234<";
    expectResult(text, convert(text, 0, nullptr, nullptr), kUncompress, "");
}

TEST_F(UpdateFiles, TagsCutAnywhereByTheBlocksAreReadWhole) {
    UpdateFileOptions o;
    o.bytesPerTag = 20;
    // The header and then every later tag cross the block edges at every
    // offset as the text before them grows by one character at a time.
    for (int lead = 2048 - 130; lead <= 2050; ++lead) {
        SCOPED_TRACE(lead);
        o.before.assign((size_t)lead, 'x');
        std::string text = qvhost::makeUpdateFile(module, o);
        expectResult(text, convert(text), kOk, module);
    }
}

TEST_F(UpdateFiles, TheTargetMustBeWritable) {
    std::string text = qvhost::makeUpdateFile(module);
    writeFile(source, text);
    // The directory no-dll does not exist, and the converter is expected to report that and not
    // create it.
    std::string missing = dir + "/no-dll/lc001072.so";
    EXPECT_STREQ(convertHtmToBinary(source.c_str(), missing.c_str(), 0, nullptr, nullptr),
                 "ERROR: Cannot open target file for writing");
    EXPECT_FALSE(fileExists(missing));
}

TEST_F(UpdateFiles, AnExistingModuleFileIsReplaced) {
    // The old file is over 30,000 bytes and the new module 20,000, so writing over it without
    // cutting it would leave a tail that the comparison finds.
    writeFile(target, "an older module, longer than the new one " + std::string(30000, '-'));
    std::string text = qvhost::makeUpdateFile(module);
    expectResult(text, convert(text), kOk, module);
}

TEST_F(UpdateFiles, AWriteThatFallsShortLeavesNoModule) {
    std::string text = qvhost::makeUpdateFile(module);
    writeFile(source, text);
    // A file size limit stands in for a full disk.
    struct rlimit old;
    // Lowering just the soft limit lets the process raise it again without special rights.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    // The default action of SIGXFSZ ends the process. Ignored, the write past 4096 bytes fails
    // with an error that the converter can report.
    void (*before)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const char* result = convertHtmToBinary(source.c_str(), target.c_str(), 0, nullptr, nullptr);
    // The limit goes back before the signal handler, so no write can meet the small limit with the
    // default action in force.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, before);
    EXPECT_STREQ(result, "ERROR: File Write Error");
    EXPECT_FALSE(fileExists(target));
    EXPECT_EQ(leftovers(), 0);
}

}  // namespace
