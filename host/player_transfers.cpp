#include "player_transfers.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "md5.h"
#include "program_options.h"
#include "udp.h"

namespace qvhost {

namespace {

constexpr size_t kBlockBytes = 1024;
constexpr long long kReaskMs = 5000;
constexpr int kLargestSide = 640;

// Numbers with commas between them; false when an item is no number.
bool numberList(const std::string& name, const std::string& v, std::set<int>& out, std::string& error) {
    out.clear();
    std::istringstream in(v);
    std::string item;
    int n = 0;
    while (std::getline(in, item, ',')) {
        if (!optionNumber(name, item, 0, 1 << 20, n, error)) return false;
        out.insert(n);
    }
    return true;
}

uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void putBigEndian(std::string& out, uint32_t w) {
    for (int s = 24; s >= 0; s -= 8) out += (char)(unsigned char)(w >> s);
}

void pngChunk(std::string& png, const char* type, const std::string& data) {
    putBigEndian(png, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    png += body;
    putBigEndian(png, crc32(body));
}

// A zlib stream of stored blocks: no compressor needed.
std::string storedZlib(const std::string& raw) {
    std::string z = "\x78\x01";
    size_t at = 0;
    do {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z += (char)(at + n == raw.size() ? 1 : 0);
        z += (char)(n & 0xFF);
        z += (char)(n >> 8);
        z += (char)(~n & 0xFF);
        z += (char)((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521u;
        b = (b + a) % 65521u;
    }
    putBigEndian(z, b << 16 | a);
    return z;
}

int clampSide(int v) { return v < 1 ? 1 : v > kLargestSide ? kLargestSide : v; }

std::string withoutNul(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

const char kTransferUsage[] =
    "  --downloads DIR  where the update files the module sends are rebuilt (default: kept in memory)\n"
    "  --drop-blocks L  download blocks (comma-separated numbers) ignored the first time they arrive\n"
    "  --ss-bytes N     the screenshot image is exactly N bytes (default: a grey PNG of the requested size)\n"
    "  --ss-drop L      screenshot chunks left out the first time\n"
    "  --ss-repeat L    screenshot chunks sent twice\n";

bool parseTransferOption(const std::string& name, const std::string& value, TransferOptions& o, std::string& error) {
    if (name == "--downloads") o.downloadDir = value;
    else if (name == "--drop-blocks") numberList(name, value, o.dropBlocks, error);
    else if (name == "--ss-bytes") optionNumber(name, value, 0, 64L << 20, o.imageBytes, error);
    else if (name == "--ss-drop") numberList(name, value, o.dropChunks, error);
    else if (name == "--ss-repeat") numberList(name, value, o.repeatChunks, error);
    else return false;
    return true;
}

std::string screenshotChunk(const std::string& image, int chunk, char id) {
    std::string m = "H";
    m += (char)(unsigned char)((chunk >> 8) & 0xFF);
    m += (char)(unsigned char)(chunk & 0xFF);
    m += id;
    size_t from = (size_t)chunk * kBlockBytes;
    if (from < image.size()) m.append(image, from, kBlockBytes);
    return m;
}

std::string greyPng(int width, int height) {
    width = clampSide(width);
    height = clampSide(height);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian(header, (uint32_t)width);
    putBigEndian(header, (uint32_t)height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    pngChunk(png, "IHDR", header);
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) raw += (char)(unsigned char)((x + y) * 255 / (width + height));
    }
    pngChunk(png, "IDAT", storedZlib(raw));
    pngChunk(png, "IEND", "");
    return png;
}

std::string upperMd5Hex(const std::string& data) {
    std::string raw = md5(data), hex;
    char pair[3];
    for (unsigned char c : raw) {
        snprintf(pair, sizeof pair, "%02X", c);
        hex += pair;
    }
    return hex;
}

ClientTransfers::Result ClientTransfers::handle(const std::string& text) {
    Result r;
    if (text.empty()) return r;
    switch (text[0]) {
    case 'C':
        if (text.compare(0, 3, "Cl ") == 0) {
            std::istringstream in(withoutNul(text).substr(3));
            std::string version, client, agent;
            in >> version >> client >> agent;
            for (uint32_t& w : initWords_) in >> w;
        }
        break;
    case 'G': announced(withoutNul(text), r); break;
    case 'H': block(text, r); break;
    case 'I': request(withoutNul(text), r); break;
    case 'O': answer(withoutNul(text), r); break;
    default: break;
    }
    return r;
}

void ClientTransfers::announced(const std::string& text, Result& r) {
    unsigned long size = 0;
    char digest[33] = {0}, name[256] = {0};
    if (sscanf(text.c_str(), "G%lu %32s %255s", &size, digest, name) != 3 || size > 1000000) return;
    r.handled = true;
    dlName_ = name;
    if (dlName_.find('/') != std::string::npos) dlName_ = dlName_.substr(dlName_.rfind('/') + 1);
    dlDigest_ = digest;
    dlBytes_.assign(size, '\0');
    dlHave_.assign((size + kBlockBytes - 1) / kBlockBytes, false);
    dlAsked_ = -1;
}

void ClientTransfers::block(const std::string& text, Result& r) {
    if (text.size() < 3 || dlName_.empty()) return;
    r.handled = r.quiet = true;
    if (dlHave_.empty()) return;  // a late repeat of a finished file
    const int number = (unsigned char)text[1] << 8 | (unsigned char)text[2];
    if (o_.dropBlocks.erase(number)) {
        r.notes.push_back("dropped download block " + std::to_string(number));
        return;
    }
    if ((size_t)number >= dlHave_.size()) return;
    const size_t from = (size_t)number * kBlockBytes;
    const size_t n = text.size() - 3 < dlBytes_.size() - from ? text.size() - 3 : dlBytes_.size() - from;
    dlBytes_.replace(from, n, text, 3, n);
    dlHave_[number] = true;
    int missing = -1;
    for (size_t i = 0; i < dlHave_.size(); ++i)
        if (!dlHave_[i]) {
            missing = (int)i;
            break;
        }
    const char kind = dlName_.size() > 1 ? dlName_[1] : 'a';
    if (missing >= 0) {
        const long long now = monotonicMs();
        if (missing < number && (missing != dlAsked_ || now - dlAskedMs_ > kReaskMs)) {
            r.replies.push_back(std::string("OUPD") + kind + std::to_string(missing));
            r.notes.push_back("asked for download block " + std::to_string(missing) + " again");
            dlAsked_ = missing;
            dlAskedMs_ = now;
        }
        return;
    }
    if (upperMd5Hex(dlBytes_) != dlDigest_) {
        r.notes.push_back("rebuilt " + dlName_ + " does not match its digest; asking for it again");
        r.replies.push_back(std::string("OUPD") + kind + "-");
        dlHave_.assign(dlHave_.size(), false);
        return;
    }
    if (!o_.downloadDir.empty()) {
        const std::string path = o_.downloadDir + "/" + dlName_;
        FILE* f = fopen(path.c_str(), "wb");
        bool written = f && fwrite(dlBytes_.data(), 1, dlBytes_.size(), f) == dlBytes_.size();
        if (f && fclose(f) != 0) written = false;
        if (!written) r.notes.push_back("cannot write " + path);
    }
    r.notes.push_back("rebuilt " + dlName_ + ", " + std::to_string(dlBytes_.size()) + " bytes, MD5 " + dlDigest_ +
                      " matches");
    dlHave_.clear();
}

void ClientTransfers::request(const std::string& text, Result& r) {
    int delay = 0, width = 0, height = 0, xpct = 0, ypct = 0, srate = 0;
    unsigned long token = 0;
    long serial = 0;
    if (sscanf(text.c_str(), "I%d %lu %ld %d %d %d %d %d", &delay, &token, &serial, &width, &height, &xpct, &ypct,
               &srate) != 8)
        return;
    r.handled = true;
    // The tens of the word under the token: odd only asks whether the
    // client would answer.
    if ((((uint32_t)token ^ initWords_[2]) / 10u) % 2u == 1u) {
        r.notes.push_back("screenshot probe");
        return;
    }
    if (o_.imageBytes < 0) {
        image_ = greyPng(width, height);
    } else {
        image_ = greyPng(8, 8);
        image_.resize((size_t)o_.imageBytes, '\x55');
    }
    char name[32];
    snprintf(name, sizeof name, "qv%06ld.png", serial);
    imageId_ = name[0];
    const std::string digest = upperMd5Hex(image_);
    char announce[128];
    snprintf(announce, sizeof announce, "G%lu %s %s", (unsigned long)image_.size(), digest.c_str(), name);
    r.replies.push_back(announce);
    r.notes.push_back(std::string("sending screenshot ") + name + ", " + std::to_string(image_.size()) +
                      " bytes, MD5 " + digest);
    const int chunks = (int)((image_.size() + kBlockBytes - 1) / kBlockBytes);
    order_.clear();
    next_ = 0;
    for (int c = 0; c < chunks; ++c) {
        if (o_.dropChunks.erase(c)) continue;
        order_.push_back(c);
        if (o_.repeatChunks.erase(c)) order_.push_back(c);
    }
}

// "OPNG", the transfer id, then the chunk to go on from, or -1: the
// module holds no such transfer.
void ClientTransfers::answer(const std::string& text, Result& r) {
    if (text.size() < 6 || text.compare(0, 4, "OPNG") != 0) return;
    r.handled = true;
    const std::string rest = text.substr(5);
    if (rest == "-1") {
        order_.clear();
        next_ = 0;
        r.notes.push_back("the server holds no screenshot transfer " + std::string(1, text[4]));
        return;
    }
    if (text[4] != imageId_ || image_.empty()) return;
    queueFrom(atoi(rest.c_str()));
    r.notes.push_back("sending the screenshot again from chunk " + rest);
}

void ClientTransfers::queueFrom(int chunk) {
    order_.clear();
    next_ = 0;
    const int chunks = (int)((image_.size() + kBlockBytes - 1) / kBlockBytes);
    for (int c = chunk < 0 ? 0 : chunk; c < chunks; ++c) order_.push_back(c);
}

std::vector<std::string> ClientTransfers::pump(size_t most) {
    std::vector<std::string> out;
    while (out.size() < most && next_ < order_.size()) out.push_back(screenshotChunk(image_, order_[next_++], imageId_));
    return out;
}

}  // namespace qvhost
