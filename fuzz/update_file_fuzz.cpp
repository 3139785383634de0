// Update files through the converter. The first byte chooses the form:
// even, the rest is the file itself, any text with any expected size; odd,
// the rest is a packed stream that we wrap in a well-made file, so that the
// inflation and the checks behind it are reached, and whose result must
// match zlib's own inflation of it byte for byte.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "base/digest.h"
#include "base/peer_constants.h"
#include "base/text.h"
#include "updates/update_files.h"

namespace {

char source[512];
char target[512];

// These texts must equal the converter's own to the letter: anyFile rejects an error that is not
// listed, and wrappedStream expects three of them by name.
const char* const kResults[] = {
    "ERROR: Cannot open source file", "ERROR: Memory Allocation",   "ERROR: Security Mismatch (A)",
    "ERROR: Security Mismatch (B)",   "ERROR: Failed to Uncompress", "ERROR: Size Mismatch",
    "ERROR: Security Mismatch (C)",   "ERROR: Cannot open target file for writing", "ERROR: File Write Error",
};

bool known(const char* r) {
    for (const char* k : kResults)
        if (strcmp(r, k) == 0) return true;
    return false;
}

// A file that can't be opened reads as an empty string, just like an empty file, so anyFile tests
// for existence separately.
std::string readTarget() {
    std::string out;
    FILE* f = fopen(target, "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// The result is 16 raw bytes that may include zeros, hence the string built with an explicit
// length.
std::string digest(const std::string& bytes) {
    unsigned char d[16];
    md5Digest(kMd5Start, bytes.data(), bytes.size(), d);
    return std::string(reinterpret_cast<const char*>(d), 16);
}

std::string digestText(const char* p, size_t n) {
    char hex[33];
    md5Hex(p, n, hex);
    return hex;
}

void writeSource(const std::string& text) {
    FILE* f = fopen(source, "wb");
    if (!f) abort();
    if (!text.empty() && fwrite(text.data(), 1, text.size(), f) != text.size()) abort();
    fclose(f);
}

// Lowest byte first: 01 02 00 00 gives 513. The top byte is widened to unsigned before the shift,
// since 0x80 or more would not fit a signed int.
uint32_t word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Four bytes give the expected size, which may come out zero or negative, one gives the flags, and
// at least one must remain as the file's text.
void anyFile(const uint8_t* data, size_t size) {
    if (size < 6) return;
    int32_t expected = (int32_t)word(data);
    uint8_t flags = data[4];
    writeSource(std::string(reinterpret_cast<const char*>(data + 5), size - 5));
    unsigned char a[16], b[16];
    memset(a, flags, sizeof a);
    // The two digests differ in every byte, and flag bits 0 and 1 decide whether each is passed or
    // left null. Flags of 3 pass sixteen 03 bytes and sixteen 59 bytes (hex).
    memset(b, flags ^ 0x5A, sizeof b);
    const char* r = convertHtmToBinary(source, target, expected, flags & 1 ? a : nullptr, flags & 2 ? b : nullptr);
    bool written = access(target, F_OK) == 0;
    // An error must be a listed one and leave no target; success must leave one. This holds only
    // because the target is removed before each input.
    if (r ? !known(r) || written : !written) abort();
    if (!r && expected > 0 && readTarget().size() != (size_t)expected) abort();
}

void wrappedStream(const uint8_t* data, size_t size) {
    if (size < 4) return;
    // The room is kept under 1 MiB and may be too small for the stream, in which case zlib fails
    // and the converter has to fail too.
    uint32_t room = word(data) % (1u << 20);
    std::string stream(reinterpret_cast<const char*>(data + 4), size - 4);
    char header[128];
    snprintf(header, sizeof header, "<p>S%zX %X ", stream.size(), room);
    // The header carries both lengths in hex, then a digest of the whole stream and one that skips
    // its first byte. A 100-byte stream with room for 4096 starts with "S64 1000". An empty stream
    // has no byte to skip, so both digests cover nothing.
    std::string text = header + digestText(stream.data(), stream.size()) + " " +
           digestText(stream.data() + (stream.empty() ? 0 : 1), stream.empty() ? 0 : stream.size() - 1) + "</p>\n";
    // Each paragraph carries up to 40 bytes of the stream, so 100 bytes become paragraphs of 40,
    // 40 and 20.
    for (size_t i = 0; i < stream.size(); i += 40) {
        text += "<p>";
        for (size_t j = i; j < stream.size() && j < i + 40; ++j) text += hex((unsigned char)stream[j]);
        text += "</p>\n";
    }
    writeSource(text);

    std::string inflated(room, '\0');
    // zlib takes the buffer's capacity in n and returns the inflated length in it.
    uLongf n = room;
    int rc = uncompress(reinterpret_cast<Bytef*>(&inflated[0]), &n, reinterpret_cast<const Bytef*>(stream.data()),
                        stream.size());
    inflated.resize(rc == Z_OK ? n : 0);
    // The second digest again skips the first byte; substr(1) would throw on an empty string, so
    // that case is split off.
    std::string a = digest(inflated), b = digest(inflated.empty() ? inflated : inflated.substr(1));
    const char* r = convertHtmToBinary(source, target, (int32_t)inflated.size(),
                                       reinterpret_cast<const unsigned char*>(a.data()),
                                       reinterpret_cast<const unsigned char*>(b.data()));
    // The order matters: an empty stream also fails in zlib and a failed inflation also leaves an
    // empty result, so the earliest cause must be tested first.
    const char* expected = stream.empty()        ? "ERROR: Memory Allocation"
                           : rc != Z_OK          ? "ERROR: Failed to Uncompress"
                           : inflated.empty()    ? "ERROR: Security Mismatch (C)"
                                                 : nullptr;
    // Comparing for null first means that strcmp runs only when both texts exist.
    if ((r == nullptr) != (expected == nullptr) || (r && strcmp(r, expected) != 0)) {
        fprintf(stderr, "got %s, expected %s\n", r ? r : "null", expected ? expected : "null");
        abort();
    }
    if (!r && readTarget() != inflated) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = getenv("QV_FUZZ_HOME");
    snprintf(source, sizeof source, "%s/lx001072.htm", dir && *dir ? dir : "/tmp");
    snprintf(target, sizeof target, "%s/lx001072.so", dir && *dir ? dir : "/tmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // A target left from an aborted run would pass for one written now.
    unlink(target);
    if (data[0] & 1) wrappedStream(data + 1, size - 1);
    else anyFile(data + 1, size - 1);
    unlink(target);
    return 0;
}
