#include "file_server.h"

#include <stdio.h>
#include <zlib.h>

#include "md5.h"

namespace qvhost {

namespace {

constexpr size_t kBlock = 1024;
const std::string kWirePrefix = "\xFF\xFF\xFF\xFF";

// The quoted value after `word`, or false.
bool quoted(const std::string& text, const std::string& word, std::string& out) {
    size_t at = text.find(word + " \"");
    if (at == std::string::npos) return false;
    size_t start = at + word.size() + 2;
    size_t end = text.find('"', start);
    if (end == std::string::npos) return false;
    out = text.substr(start, end - start);
    return true;
}

std::string bigEndian(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (24 - 8 * i));
    return s;
}

// From the wire's first byte, byte p goes with key character p mod L; the
// magic and the file id stay plain.
void scramble(std::string& wire, const std::string& key) {
    if (key.empty()) return;
    for (size_t p = 12; p < wire.size(); ++p) wire[p] ^= key[p % key.size()];
}

bool parseNumbers(const std::string& d, const char* verb, uint32_t& id, int& n) {
    unsigned long a = 0;
    long b = 0;
    std::string text(d.c_str());
    std::string format = std::string(verb) + " %lu %ld";
    if (sscanf(text.c_str(), format.c_str(), &a, &b) != 2) return false;
    id = (uint32_t)a;
    n = (int)b;
    return true;
}

}  // namespace

bool parseFileRequest(const std::string& datagram, FileRequest& out) {
    std::string text(datagram.c_str());
    // The header field holds bytes of its own, so it is read to its quote too.
    return quoted(text, "key", out.key) && quoted(text, "file", out.file) && quoted(text, "header", out.header) &&
           quoted(text, "rate", out.rate);
}

std::string withoutWirePrefix(const std::string& datagram) {
    return datagram.compare(0, 4, kWirePrefix) == 0 ? datagram.substr(4) : datagram;
}

bool FileServer::load(const std::string& name, std::string& bytes) const {
    auto it = files.find(name);
    if (it != files.end()) {
        bytes = it->second;
        return true;
    }
    if (folder.empty() || name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return false;
    FILE* f = fopen((folder + "/" + name).c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    bytes.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return true;
}

std::string FileServer::header(uint32_t id, const Sending& s) const {
    std::string w = kWirePrefix + "QV_S" + bigEndian(id) + "KRFH" + bigEndian(s.fullSize) +
                    bigEndian((uint32_t)s.bytes.size()) + md5(s.bytes) + s.name + std::string(1, '\0');
    scramble(w, s.key);
    return w;
}

std::string FileServer::block(uint32_t id, const Sending& s, int n) const {
    std::string w = kWirePrefix + "QV_S" + bigEndian(id) + "KRFB" + bigEndian((uint32_t)n) +
                    s.bytes.substr(std::min(s.bytes.size(), (size_t)n * kBlock), kBlock);
    scramble(w, s.key);
    return w;
}

void FileServer::blocksFrom(uint32_t id, const Sending& s, int first, std::vector<std::string>& out) {
    int count = (int)((s.bytes.size() + kBlock - 1) / kBlock);
    std::vector<std::string> blocks;
    for (int n = first; n < count; ++n) {
        if (dropOnce.erase(n)) continue;
        blocks.push_back(block(id, s, n));
        if (repeatBlocks) blocks.push_back(blocks.back());
    }
    if (reorderBlocks)
        for (size_t i = 0; i + 1 < blocks.size(); i += 2) std::swap(blocks[i], blocks[i + 1]);
    out.insert(out.end(), blocks.begin(), blocks.end());
}

std::vector<std::string> FileServer::answer(const std::string& datagram) {
    std::vector<std::string> out;
    uint32_t id;
    int n;
    if (parseNumbers(datagram, "restart", id, n) || parseNumbers(datagram, "reblock", id, n)) {
        auto it = sending_.find(id);
        if (it == sending_.end() || n < 0) return out;
        if (datagram.compare(0, 7, "restart") == 0) {
            ++restarts;
            blocksFrom(id, it->second, n, out);
        } else {
            ++reblocks;
            if ((size_t)n * kBlock < it->second.bytes.size()) out.push_back(block(id, it->second, n));
        }
        return out;
    }
    FileRequest r;
    if (!parseFileRequest(datagram, r)) return out;
    ++requests;
    asked.push_back(r.file);
    Sending s;
    if (!load(r.file, s.bytes)) return out;
    s.key = r.key;
    s.name = r.file;
    s.fullSize = (uint32_t)s.bytes.size();
    if (deflate) {
        uLongf packedSize = compressBound(s.bytes.size());
        std::string packed(packedSize, '\0');
        if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                      reinterpret_cast<const Bytef*>(s.bytes.data()), s.bytes.size(), 9) == Z_OK) {
            packed.resize(packedSize);
            s.bytes = packed;
        }
    }
    uint32_t fileId = nextFileId++;
    if (!nextFileId) nextFileId = 1;
    sending_[fileId] = s;
    out.push_back(header(fileId, s));
    blocksFrom(fileId, s, 0, out);
    return out;
}

}  // namespace qvhost
