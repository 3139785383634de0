/*
 * Builds the text of an update file from module bytes, with options that can replace or damage
 * single parts. The module is deflated into a stream, or a given stream is taken, and the sizes
 * and digests in the header are worked out from it. The stream then passes byte by byte through a
 * tag writer that opens and closes data tags as they fill. The order matters: a byte is spoilt
 * before the digests are taken, so these match the damaged stream.
 */
#include "update_file_maker.h"

#include <ctype.h>
#include <stdio.h>
#include <zlib.h>

#include <vector>

#include "base/digest.h"
#include "base/peer_constants.h"

namespace qvhost {

std::string deflateModule(const std::string& module, int level) {
    std::vector<unsigned char> out(compressBound(module.size()));
    // In: the room in `out`; after the call: the bytes really written.
    uLongf n = out.size();
    if (compress2(out.data(), &n, reinterpret_cast<const Bytef*>(module.data()), module.size(), level) != Z_OK)
        return std::string();
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

std::string md5Text(const std::string& bytes) {
    char out[33];
    md5Hex(bytes.data(), bytes.size(), out);
    return out;
}

std::string md5Bytes(const std::string& bytes) {
    unsigned char d[16];
    md5Digest(kMd5Start, bytes.data(), bytes.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

namespace {

const char kDigits[] = "0123456789ABCDEF";

std::string lower(std::string s) {
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// No padding and no prefix: 255 gives "FF" or "ff".
std::string hexNumber(unsigned long long v, bool lowerCase) {
    char buf[32];
    snprintf(buf, sizeof buf, lowerCase ? "%llx" : "%llX", v);
    return buf;
}

// Collects the data tags. A tag opens only when a byte needs it, so no empty tag is written. The
// options are held by reference and must outlive this object.
class Tags {
public:
    explicit Tags(const UpdateFileOptions& o) : o_(o) {}
    void byte(unsigned char b) {
        if (!open_) start();
        // A small byte ends its tag even when others stand before it: 0x12, 0x0A give "12A" and
        // then the closer.
        if (o_.singleDigitSmallBytes && b < 16) {
            digit(b);
            end();
            return;
        }
        digit(b >> 4);
        digit(b & 15);
        if (++bytes_ >= o_.bytesPerTag) end();
    }
    std::string finish(bool leaveOpen) {
        if (open_ && !leaveOpen) end();
        // The last tag was full and already closed: cutting back to where its closer began leaves
        // it open. With no bytes at all both lengths are 0.
        if (leaveOpen && !open_) text_.resize(lastEnd_);
        return text_;
    }

private:
    void start() {
        text_ += o_.dataOpener + o_.dataLead;
        open_ = true;
        bytes_ = 0;
        digits_ = 0;
    }
    void end() {
        lastEnd_ = text_.size();
        text_ += o_.closer;
        open_ = false;
    }
    void digit(int v) {
        // The break goes in before a digit, so never at a tag's start or end. With breakEvery 3,
        // eight digits are split 3, 3 and 2, and the count starts again in each tag.
        if (o_.breakEvery > 0 && digits_ > 0 && digits_ % o_.breakEvery == 0) text_ += o_.breakText;
        char c = kDigits[v];
        text_ += o_.lowerCaseDigits ? (char)tolower((unsigned char)c) : c;
        ++digits_;
    }

    const UpdateFileOptions& o_;
    std::string text_;
    bool open_ = false;
    int bytes_ = 0;
    int digits_ = 0;
    size_t lastEnd_ = 0;
};

}  // namespace

std::string makeUpdateFile(const std::string& module, const UpdateFileOptions& o) {
    std::string stream = o.useStream ? o.stream : deflateModule(module, o.level);
    // A position beyond the stream changes nothing; 0x78 becomes 0x87.
    if (o.spoilStreamAt >= 0 && (size_t)o.spoilStreamAt < stream.size()) stream[o.spoilStreamAt] ^= (char)0xFF;
    std::string digestA = o.digestA.empty() ? md5Text(stream) : o.digestA;
    // The second digest leaves out the stream's first byte. An empty stream is passed as it is,
    // because substr(1) would throw on it.
    std::string digestB = o.digestB.empty() ? md5Text(stream.empty() ? stream : stream.substr(1)) : o.digestB;
    if (o.lowerCaseDigests) {
        digestA = lower(digestA);
        digestB = lower(digestB);
    }
    unsigned long long packed = o.packedSize >= 0 ? (unsigned long long)o.packedSize : stream.size();
    unsigned long long unpacked = o.unpackedSize >= 0 ? (unsigned long long)o.unpackedSize : module.size();
    std::string text = o.before + o.headerOpener + o.headerLead + o.letter + o.afterLetter +
                       hexNumber(packed, o.lowerCaseSizes) + o.sizeSuffix + o.blank +
                       hexNumber(unpacked, o.lowerCaseSizes) + o.sizeSuffix + o.blank + digestA + o.blank + digestB +
                       o.headerRest;
    Tags tags(o);
    for (unsigned char b : stream) tags.byte(b);
    // Added after sizes and digests are fixed, so neither counts it.
    if (o.extraByte) tags.byte(0x5A);
    return text + tags.finish(o.leaveLastOpen);
}

}  // namespace qvhost
