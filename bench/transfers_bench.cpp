// File transfers: the cost of one block as files grow (it should stay
// flat), the completion of a packed file against MD5 and inflation called
// directly, and the pattern table's rebuild as files grow.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/digest.h"
#include "base/state.h"
#include "base/tables.h"
#include "base/text.h"
#include "protocol/packet_kinds.h"
#include "updates/pattern_table.h"
#include "updates/transfers.h"

namespace {

// Zeroed at start-up like any object of static storage; nothing in this file fills it in, and
// every module call below gets this same record.
stQvSv game;

// Most significant byte first, by shifts of 24, 16, 8 and 0 bits: 4096 becomes 00 00 10 00.
std::string be(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = (char)(v >> (24 - 8 * i));
    return s;
}

// XORs in place from byte 8 on, leaving "QV_S" and the four bytes after it readable. The key index
// follows the position in the datagram: with an 8-character key, byte 8 takes key[4]. The key must
// be set first, as an empty one would make the remainder divide by zero.
void scramble(std::string& d) {
    size_t n = strlen(sv.transferKey);
    for (size_t i = 8; i < d.size(); ++i) d[i] ^= sv.transferKey[(i + 4) % n];
}

// The same bytes for the same length: a 13-character text, raised by 0, 1 or 2 from one 4096-byte
// stretch to the next, and by one more at every 101st byte. It stays compressible without being
// one plain repetition.
std::string content(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)("pattern text "[i % 13] + (i / 4096) % 3 + (i * 7919 % 101 == 0));
    return s;
}

// Overwrites slot 0 each time, so repeated rounds take up no further slots, and renews the send
// time.
void openRequest(const char* name) {
    stSvFileRequest& r = sv.fileRequests[0];
    trf(r.name, sizeof r.name, "%s", name);
    trf(r.address, sizeof r.address, "%s", "10.0.0.7");
    r.port = 24305;
    r.sentMs = localClockMs();
}

void freeTransfers() {
    for (int i = 0; i < transferList.count; ++i) transferClear(*tableGet<stSvTransfer>(transferList, i));
}

// The header and every block of one file, scrambled as they arrive.
std::vector<std::string> datagrams(const std::string& file) {
    std::vector<std::string> out;
    // Both length fields carry the same value, since this file travels unpacked.
    std::string h = "QV_S" + be(1) + "KRFH" + be((uint32_t)file.size()) + be((uint32_t)file.size()) +
                    std::string(16, '\0') + "qvsec.cl" + std::string(1, '\0');
    out.push_back(h);
    // Blocks count from 0 and substr cuts the last one short: 65536 bytes give blocks 0 to 63, so
    // 65 datagrams with the header.
    for (size_t n = 0; n * 1024 < file.size(); ++n)
        out.push_back("QV_S" + be(1) + "KRFB" + be((uint32_t)n) + file.substr(n * 1024, 1024));
    for (std::string& d : out) scramble(d);
    return out;
}

void BM_TransferBlock(benchmark::State& state) {
    // Must come before datagrams(), which scrambles with this key.
    trf(sv.transferKey, sizeof sv.transferKey, "%s", "k3y!Pass");
    const std::vector<std::string> wire = datagrams(content((size_t)state.range(0) * 1024));
    // The longest datagram is 16 + 1024 = 1040 bytes, which leaves room for the closing zero.
    std::vector<char> work(1100);
    for (auto _ : state) {
        freeTransfers();
        openRequest("qvsec.cl");
        for (const std::string& d : wire) {
            // The receiver gets a writable buffer, so each datagram is copied afresh and the
            // scrambled original stays intact for the next round.
            memcpy(work.data(), d.data(), d.size());
            work[d.size()] = 0;
            fileTransferPacket(&game, -1, (int)d.size(), work.data());
        }
    }
    freeTransfers();
    // The header is left out of the divisor, though its handling, the freeing and the request are
    // in the measured time.
    state.counters["ns_per_block"] = benchmark::Counter((double)(wire.size() - 1),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
// Up to the 4 MiB file in 4096 blocks.
BENCHMARK(BM_TransferBlock)->RangeMultiplier(8)->Range(64, 4096)->Unit(benchmark::kMillisecond);

struct Packed {
    std::string plain;
    std::string packed;
    unsigned char digest[16];
    Packed() {
        plain = content(4 << 20);
        // n goes in as the worst-case capacity and comes back as the packed length; the string
        // must shrink to it before the digest is taken, or unused tail bytes would be hashed too.
        uLongf n = compressBound(plain.size());
        packed.resize(n);
        compress2(reinterpret_cast<Bytef*>(&packed[0]), &n, reinterpret_cast<const Bytef*>(plain.data()),
                  plain.size(), 6);
        packed.resize(n);
        md5Raw(packed.data(), packed.size(), digest);
    }
};

// Built on the first call and then shared; both benchmarks call it ahead of their timed loops, so
// the compression is not measured.
const Packed& packedFile() {
    static const Packed p;
    return p;
}

// A received buffer as the receiver leaves it, made alike for both runs.
unsigned char* received(const Packed& p) {
    unsigned char* data = static_cast<unsigned char*>(calloc(p.packed.size() + 1, 1));
    memcpy(data, p.packed.data(), p.packed.size());
    return data;
}

// The completion of a 4 MiB packed file whose name asks for nothing more.
void BM_CompletePackedFile(benchmark::State& state) {
    const Packed& p = packedFile();
    for (auto _ : state) {
        stSvTransfer t;
        memset(&t, 0, sizeof t);
        t.fileId = 1;
        t.size = (uint32_t)p.packed.size();
        t.fullSize = (uint32_t)p.plain.size();
        // Rounds up: 1025 bytes make 2 blocks, and the highest index is then 1.
        t.blocks = (int32_t)((t.size + 1023) / 1024);
        t.highest = t.blocks - 1;
        memcpy(t.digest, p.digest, 16);
        trf(t.name, sizeof t.name, "%s", "qvsec.cl");
        t.data = received(p);
        // Only an empty list gets an append; later rounds reuse entry 0, so the list does not grow
        // with the iterations.
        if (transferList.count == 0) namedTableAppend(transferList, &t);
        else *tableGet<stSvTransfer>(transferList, 0) = t;
        sv_checkKrnfc(&game, localClockMs());
    }
    freeTransfers();
}
BENCHMARK(BM_CompletePackedFile)->Unit(benchmark::kMillisecond);

// The same work called directly: MD5, a zeroed buffer, inflation.
void BM_Md5AndUncompressDirect(benchmark::State& state) {
    const Packed& p = packedFile();
    for (auto _ : state) {
        unsigned char* data = received(p);
        unsigned char digest[16];
        md5Raw(data, p.packed.size(), digest);
        benchmark::DoNotOptimize(memcmp(digest, p.digest, 16));
        unsigned char* out = static_cast<unsigned char*>(calloc(p.plain.size() + 1, 1));
        // Set anew each round, because uncompress reads it as the capacity and overwrites it with
        // the length produced.
        uLongf n = p.plain.size();
        benchmark::DoNotOptimize(uncompress(out, &n, data, p.packed.size()));
        free(out);
        free(data);
    }
}
BENCHMARK(BM_Md5AndUncompressDirect)->Unit(benchmark::kMillisecond);

// Distinct records with a duplicate every tenth, as a file of that many.
std::string patternFile(int records) {
    std::string s;
    for (int i = 1; i <= records; ++i) {
        // Record 10 repeats number 9, and the whole line with it, so 1000 lines hold 900 distinct
        // records.
        int n = i % 10 == 0 ? i - 1 : i;
        s += "<p> x " + std::to_string(n) + " 0 3 " + std::to_string(n % 255) + " 2a ff\r\n";
    }
    return s;
}

void BM_RebuildPatternTable(benchmark::State& state) {
    const std::string file = patternFile((int)state.range(0));
    std::string work = file;
    for (auto _ : state) rebuildPatternTable(&game, &work[0], localClockMs());
    // Read before tableFree: the entries left after the last rebuild, whereas the time per record
    // divides by all lines, duplicates included.
    state.counters["records"] = patternList.count;
    state.counters["ns_per_record"] = benchmark::Counter((double)state.range(0),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    tableFree(patternList);
}
BENCHMARK(BM_RebuildPatternTable)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
