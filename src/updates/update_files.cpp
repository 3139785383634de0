#include "updates/update_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/digest.h"
#include "base/files.h"
#include "base/inflate_buffer.h"
#include "base/peer_constants.h"
#include "base/system_calls.h"

namespace {

const char kNoSource[] = "ERROR: Cannot open source file";
const char kMemory[] = "ERROR: Memory Allocation";
const char kMismatchA[] = "ERROR: Security Mismatch (A)";
const char kMismatchB[] = "ERROR: Security Mismatch (B)";
const char kUncompress[] = "ERROR: Failed to Uncompress";
const char kSize[] = "ERROR: Size Mismatch";
const char kMismatchC[] = "ERROR: Security Mismatch (C)";
const char kNoTarget[] = "ERROR: Cannot open target file for writing";
const char kWrite[] = "ERROR: File Write Error";

// The file is read in blocks of this size; a tag that cannot be carried
// whole within one block's room ends the reading.
constexpr int kBlock = 2048;
constexpr int kDigestLength = 32;

// The digits of a data tag: upper-case hexadecimal only.
struct DataDigits {
    signed char value[256];
    constexpr DataDigits() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int c = '0'; c <= '9'; ++c) value[c] = (signed char)(c - '0');
        for (int c = 'A'; c <= 'F'; ++c) value[c] = (signed char)(c - 'A' + 10);
    }
};
constexpr DataDigits kDataDigits;

// The header's sizes also take lower-case digits.
int headerDigit(unsigned char c) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return kDataDigits.value[c];
}

struct OwnedBytes {
    unsigned char* bytes = nullptr;
    OwnedBytes() = default;
    OwnedBytes(const OwnedBytes&) = delete;
    OwnedBytes& operator=(const OwnedBytes&) = delete;
    ~OwnedBytes() { free(bytes); }
};

// Reads the text as it streams by, so that no tag depends on where the
// blocks fall. What a tag keeps is counted as the block reader would carry
// it ("<p>", the blanks after it and the characters that count), so a tag
// too long for one block ends the reading just as it would there.
class TextReader {
public:
    TextReader(long fileSize, OwnedBytes& packed) : fileSize_(fileSize), packed_(packed) {}

    bool reading() const { return state_ != Ended; }
    void feed(const unsigned char* p, size_t n);
    // The end of the file: a data tag still open brings nothing, as only
    // closed tags count.
    void finish() { state_ = Ended; }
    // A header read, no fault, and exactly the packed size stored.
    bool complete() const { return headerRead_ && !fault_ && stored_ == packedSize_; }

    uint32_t packedSize() const { return packedSize_; }
    uint32_t unpackedSize() const { return unpackedSize_; }
    const char* digestA() const { return digestA_; }
    const char* digestB() const { return digestB_; }

private:
    enum State {
        Scan,      // looking for '<'
        Open1,     // after '<'
        Open2,     // after "<p"
        HeadLead,  // the blanks before 'S'
        HeadPacked,
        HeadBlank1,
        HeadUnpacked,
        HeadBlank2,
        HeadDigestA,
        HeadBlank3,
        HeadDigestB,
        DataLead,  // the blanks after a data tag's opener
        DataBody,
        Ended,
    };

    // False when c is to be looked at again in the new state.
    bool step(unsigned char c);
    const unsigned char* dataBody(const unsigned char* p, const unsigned char* end);
    void stop(bool fault) {
        fault_ = fault_ || fault;
        state_ = Ended;
    }
    // One more character the carried tag keeps; false once it fills a block.
    bool keep() {
        if (++tagLength_ < kBlock) return true;
        stop(false);
        return false;
    }
    void openTag() {
        tagLength_ = 3;
        state_ = headerRead_ ? DataLead : HeadLead;
        half_ = -1;
        next_ = stored_;
    }
    void headerField(unsigned char c, uint32_t& value, State blank);
    void digestField(unsigned char c, char* digest, bool last);
    void headerDone();
    void put(unsigned value) {
        if (next_ < packedSize_) packed_.bytes[next_] = (unsigned char)value;
        ++next_;
    }
    void closeTag() {
        if (half_ >= 0) put((unsigned)half_);
        if (next_ > packedSize_) {
            stop(true);
            return;
        }
        stored_ = next_;
    }

    const long fileSize_;
    OwnedBytes& packed_;
    State state_ = Scan;
    bool headerRead_ = false;
    bool fault_ = false;
    bool fieldDigits_ = true;  // still in a size field's leading digits
    int tagLength_ = 0;
    int fieldLength_ = 0;
    int half_ = -1;            // a data tag's unpaired digit
    uint32_t packedSize_ = 0;
    uint32_t unpackedSize_ = 0;
    uint64_t stored_ = 0;      // bytes of the closed data tags
    uint64_t next_ = 0;        // with the open tag's
    char digestA_[kDigestLength + 1] = {0};
    char digestB_[kDigestLength + 1] = {0};
};

void TextReader::feed(const unsigned char* p, size_t n) {
    const unsigned char* end = p + n;
    while (p < end && state_ != Ended) {
        if (state_ == DataBody) {
            p = dataBody(p, end);
        } else if (state_ == Scan) {
            const void* lt = memchr(p, '<', (size_t)(end - p));
            if (!lt) return;
            p = static_cast<const unsigned char*>(lt) + 1;
            state_ = Open1;
        } else if (step(*p)) {
            ++p;
        }
    }
}

const unsigned char* TextReader::dataBody(const unsigned char* p, const unsigned char* end) {
    for (; p < end; ++p) {
        int v = kDataDigits.value[*p];
        if (v < 0) {
            if (*p != '<') continue;
            closeTag();
            if (state_ != Ended) state_ = Open1;
            return p + 1;
        }
        if (!keep()) return end;
        if (half_ < 0) {
            half_ = v;
        } else {
            put((unsigned)(half_ << 4 | v));
            half_ = -1;
        }
    }
    return p;
}

void TextReader::headerField(unsigned char c, uint32_t& value, State blank) {
    if (c == '<') {
        stop(true);
    } else if (c == ' ') {
        if (keep()) state_ = blank;
    } else if (fieldDigits_ && headerDigit(c) >= 0) {
        value = value * 16u + (uint32_t)headerDigit(c);
        keep();
    } else {
        fieldDigits_ = false;
    }
}

void TextReader::digestField(unsigned char c, char* digest, bool last) {
    if (c == ' ' || c == '<') {
        if (fieldLength_ != kDigestLength || (!last && c == '<')) {
            stop(true);
        } else if (!last) {
            if (keep()) state_ = HeadBlank3;
        } else {
            headerDone();
            if (state_ != Ended) state_ = c == '<' ? Open1 : Scan;
        }
        return;
    }
    if (fieldLength_ < kDigestLength) digest[fieldLength_] = (char)c;
    ++fieldLength_;
    keep();
}

bool TextReader::step(unsigned char c) {
    switch (state_) {
    case Open1:
        if (c == 'p' || c == 'P') {
            state_ = Open2;
            return true;
        }
        state_ = Scan;
        return false;
    case Open2:
        if (c == '>') {
            openTag();
            return true;
        }
        state_ = Scan;
        return false;
    case HeadLead:
        if (c == ' ') {
            keep();
        } else if (c != 'S') {
            stop(true);
        } else if (keep()) {
            fieldDigits_ = true;
            state_ = HeadPacked;
        }
        return true;
    case HeadPacked:
        headerField(c, packedSize_, HeadBlank1);
        return true;
    case HeadUnpacked:
        headerField(c, unpackedSize_, HeadBlank2);
        return true;
    case HeadBlank1:
    case HeadBlank2:
    case HeadBlank3:
        if (c == '<') {
            stop(true);
            return true;
        }
        if (c == ' ') {
            keep();
            return true;
        }
        fieldDigits_ = true;
        fieldLength_ = 0;
        state_ = state_ == HeadBlank1 ? HeadUnpacked : state_ == HeadBlank2 ? HeadDigestA : HeadDigestB;
        return false;
    case HeadDigestA:
        digestField(c, digestA_, false);
        return true;
    case HeadDigestB:
        digestField(c, digestB_, true);
        return true;
    case DataLead:
        if (c == ' ') {
            keep();
            return true;
        }
        state_ = DataBody;
        return false;
    case Scan:
    case DataBody:
    case Ended:
        break;
    }
    return true;
}

// The file's own size bounds what its tags can carry: every packed byte
// takes at least two characters of the file, so a header asking for more
// could only make us allocate for bytes that cannot come.
void TextReader::headerDone() {
    headerRead_ = true;
    uint64_t carried = (uint64_t)(fileSize_ > 0 ? fileSize_ : 0) / 2 + 1;
    if (packedSize_ == 0 || packedSize_ > carried || unpackedSize_ > QV_UNPACKED_MAX) {
        stop(true);
        return;
    }
    packed_.bytes = static_cast<unsigned char*>(malloc(packedSize_));
    if (!packed_.bytes) stop(true);
}

bool digestsMatch(const unsigned char* bytes, uint32_t length, const unsigned char* whole,
                  const unsigned char* withoutFirst) {
    if (length == 0) return false;
    unsigned char d[16];
    md5Digest(kMd5Start, bytes, length, d);
    if (memcmp(d, whole, sizeof d) != 0) return false;
    md5Digest(kMd5Start, bytes + 1, length - 1, d);
    return memcmp(d, withoutFirst, sizeof d) == 0;
}

// The module is written under a temporary name and renamed, so a short
// write or a failed close leaves no cut module where a loader could find it.
const char* writeModule(const char* targetPath, const unsigned char* bytes, uint32_t length) {
    AtomicFile out(targetPath, 0755);
    if (!out.stream()) return kNoTarget;
    if (fwrite(bytes, 1, length, out.stream()) != length) return kWrite;
    return out.commit(AtomicFile::ON_DISK) ? nullptr : kWrite;
}

}  // namespace

const char* convertHtmToBinary(const char* sourcePath, const char* targetPath, int32_t expectedSize,
                               const unsigned char* expectedDigestA, const unsigned char* expectedDigestB) {
    FILE* f = sourcePath ? openRegularFile(sourcePath, "rb") : nullptr;
    if (!f) return kNoSource;
    struct stat st;
    long fileSize = statFd(fileno(f), &st) == 0 ? (long)st.st_size : 0;
    OwnedBytes packed;
    TextReader reader(fileSize, packed);
    unsigned char text[kBlock + 1];
    size_t got;
    while (reader.reading() && (got = fread(text, 1, kBlock, f)) > 0) reader.feed(text, got);
    reader.finish();
    fclose(f);
    if (!reader.complete()) return kMemory;

    uint32_t packedSize = reader.packedSize();
    char digest[kDigestLength + 1];
    md5Hex(packed.bytes, packedSize, digest);
    if (memcmp(digest, reader.digestA(), kDigestLength) != 0) return kMismatchA;
    md5Hex(packed.bytes + 1, packedSize - 1, digest);
    if (memcmp(digest, reader.digestB(), kDigestLength) != 0) return kMismatchB;

    OwnedBytes unpacked;
    uint32_t room = reader.unpackedSize();
    unpacked.bytes = static_cast<unsigned char*>(malloc(room ? room : 1));
    if (!unpacked.bytes) return kMemory;
    uint32_t length = 0;
    if (!inflateBuffer(unpacked.bytes, room, packed.bytes, packedSize, &length)) return kUncompress;
    if (expectedSize > 0 && (uint32_t)expectedSize != length) return kSize;
    if (expectedDigestA && expectedDigestB && !digestsMatch(unpacked.bytes, length, expectedDigestA, expectedDigestB))
        return kMismatchC;
    return writeModule(targetPath, unpacked.bytes, length);
}
