// What the players' client module does with the module's transfers: it
// rebuilds an announced update file from its 1024-byte blocks (asking with
// 'O' for a block it lacks, or for everything again when the digest is
// wrong), and answers a real screenshot request with the announce 'G' and
// the image in 'H' chunks, leaving out or repeating chunks on demand and
// starting again where the module's 'O' answer says.
#ifndef QV_HOST_PLAYER_TRANSFERS_H
#define QV_HOST_PLAYER_TRANSFERS_H

#include <stdint.h>

#include <set>
#include <string>
#include <vector>

namespace qvhost {

struct TransferOptions {
    std::string downloadDir;   // rebuilt update files go here; "" keeps them in memory
    std::set<int> dropBlocks;  // download blocks ignored the first time they arrive
    long imageBytes = -1;      // -1: a grey PNG of the requested size; else exactly this many bytes
    std::set<int> dropChunks;  // screenshot chunks left out the first time
    std::set<int> repeatChunks;  // screenshot chunks sent twice
};

// qvplayer's options for the above; true when `name` was one of them.
// True for an option of these; a bad value leaves why in `error`.
bool parseTransferOption(const std::string& name, const std::string& value, TransferOptions& o, std::string& error);
extern const char kTransferUsage[];

// The 'H' chunks of an image: 'H', the chunk number (two bytes, high
// first), the transfer id, then up to 1024 bytes.
std::string screenshotChunk(const std::string& image, int chunk, char id);
// A grey PNG, width by height, with stored (uncompressed) deflate blocks.
std::string greyPng(int width, int height);
// 32 upper-case hexadecimal digits.
std::string upperMd5Hex(const std::string& data);

class ClientTransfers {
public:
    explicit ClientTransfers(TransferOptions o) : o_(std::move(o)) {}

    struct Result {
        bool handled = false;  // one of the transfer texts
        bool quiet = false;    // a raw block: print the notes in place of the text
        std::vector<std::string> replies;  // client messages to send
        std::vector<std::string> notes;    // lines for the player's output
    };
    // `text`: a decoded client text, its NUL included when it had one.
    Result handle(const std::string& text);
    // Up to `most` screenshot chunks still to send.
    std::vector<std::string> pump(size_t most);
    bool sending() const { return next_ < order_.size(); }

private:
    void announced(const std::string& text, Result& r);
    void block(const std::string& text, Result& r);
    void request(const std::string& text, Result& r);
    void answer(const std::string& text, Result& r);
    void queueFrom(int chunk);

    TransferOptions o_;
    uint32_t initWords_[4] = {0, 0, 0, 0};
    // The update file being rebuilt.
    std::string dlName_;
    std::string dlDigest_;
    std::string dlBytes_;
    std::vector<bool> dlHave_;
    int dlAsked_ = -1;
    long long dlAskedMs_ = 0;
    // The screenshot being sent.
    std::string image_;
    char imageId_ = 0;
    std::vector<int> order_;
    size_t next_ = 0;
};

}  // namespace qvhost

#endif
