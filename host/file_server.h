// The stand-in security and file server: it answers the module's file
// requests with a header and numbered blocks, scrambled with the request's
// key, plain or deflated, and honours restart and reblock requests. It can
// drop, repeat or reorder blocks to show how the module copes.
#ifndef QV_HOST_FILE_SERVER_H
#define QV_HOST_FILE_SERVER_H

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qvhost {

struct FileRequest {
    std::string key;
    std::string file;
    std::string header;
    std::string rate;
};
// False when the datagram is not a file request.
bool parseFileRequest(const std::string& datagram, FileRequest& out);

// The datagram as a game hands it to the module, without the four 0xFF
// bytes that lead it on the wire.
std::string withoutWirePrefix(const std::string& datagram);

class FileServer {
public:
    // Served from here, names relative to it; `files` wins over it.
    std::string folder;
    std::map<std::string, std::string> files;

    bool deflate = false;
    // Block numbers left out the first time they would be sent.
    std::set<int> dropOnce;
    bool repeatBlocks = false;
    // Each pair of blocks goes out the other way round.
    bool reorderBlocks = false;
    uint32_t nextFileId = 1;

    // Answers one datagram from the module: a file request, "restart ID N"
    // (every block from N on) or "reblock ID N" (block N). Each answer is a
    // wire datagram; nothing for what it does not know.
    std::vector<std::string> answer(const std::string& datagram);

    int requests = 0;
    int restarts = 0;
    int reblocks = 0;
    std::vector<std::string> asked;  // file names, in order

private:
    struct Sending {
        std::string key;
        std::string name;
        std::string bytes;  // as the blocks carry them
        uint32_t fullSize = 0;
    };
    bool load(const std::string& name, std::string& bytes) const;
    std::string header(uint32_t id, const Sending& s) const;
    std::string block(uint32_t id, const Sending& s, int n) const;
    void blocksFrom(uint32_t id, const Sending& s, int first, std::vector<std::string>& out);

    std::map<uint32_t, Sending> sending_;
};

}  // namespace qvhost

#endif
