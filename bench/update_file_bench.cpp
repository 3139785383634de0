// The conversion of an update file carrying a 4 MiB module, beside what it
// cannot do without: reading the file, four MD5 passes (the packed bytes
// whole and without their first byte, the module likewise) and zlib's
// uncompress. The inflation goes through the same zlib, so inflateBuffer
// against uncompress only shows that the wrapper adds nothing.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "base/digest.h"
#include "base/inflate_buffer.h"
#include "update_file_maker.h"
#include "updates/update_files.h"

namespace {

// One fixture, built on first use, holds the module bytes, their packed form, the file on disk and
// the two digests, and the four benchmarks share it. Each takes it before its timed loop, so
// generating and packing the module stay out of the figures. Each ends in sizes(), which rates
// throughput by the unpacked module, so the rates compare directly.
constexpr size_t kModuleSize = 4u << 20;

// Code-like bytes: runs of text between noise, deflating to about half.
std::string moduleBytes() {
    std::string m;
    m.reserve(kModuleSize);
    // The fixed seed gives the same module on every run, so results stay comparable.
    uint32_t x = 12345;
    while (m.size() < kModuleSize) {
        // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat quickly,
        // so the choice and the noise byte come from the high ones. The first step gives
        // 3554416254, whose upper half 54236 divides by 4, so the module opens with the text run.
        x = x * 1103515245u + 12345u;
        if ((x >> 16) % 4 == 0) m += "\x55\x89\xe5\x83\xec\x18 call sv_print ";
        else m += (char)(x >> 24);
    }
    // A 21-byte text run can overshoot the size by up to 20 bytes; this cuts the excess.
    m.resize(kModuleSize);
    return m;
}

struct Fixture {
    Fixture() {
        module = moduleBytes();
        packed = qvhost::deflateModule(module);
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        char tmpl[] = "/tmp/qvbenchXXXXXX";
        dir = mkdtemp(tmpl);
        source = dir + "/ls001073.htm";
        target = dir + "/ls001073.so";
        qvhost::UpdateFileOptions o;
        o.bytesPerTag = 64;
        text = qvhost::makeUpdateFile(module, o);
        FILE* f = fopen(source.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        digestA = qvhost::md5Bytes(module);
        // Taken from the second byte on; the conversion gets it after the digest of the whole
        // module.
        digestB = qvhost::md5Bytes(module.substr(1));
    }
    // Runs at normal program exit, as the fixture is a function's static. rmdir takes only an
    // empty directory, so both files go first; unlinking a target that was never written merely
    // fails.
    ~Fixture() {
        unlink(source.c_str());
        unlink(target.c_str());
        rmdir(dir.c_str());
    }
    std::string module, packed, text, dir, source, target, digestA, digestB;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void sizes(benchmark::State& state, const Fixture& f) {
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.module.size());
    state.counters["file_bytes"] = (double)f.text.size();
    state.counters["packed_bytes"] = (double)f.packed.size();
}

void BM_ConvertUpdateFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A null result counts as success; anything else is the error text to report.
        const char* r = convertHtmToBinary(f.source.c_str(), f.target.c_str(), (int32_t)f.module.size(),
                                           reinterpret_cast<const unsigned char*>(f.digestA.data()),
                                           reinterpret_cast<const unsigned char*>(f.digestB.data()));
        if (r) state.SkipWithError(r);
    }
    sizes(state, f);
}
BENCHMARK(BM_ConvertUpdateFile)->Unit(benchmark::kMillisecond);

// The floor: the same file read whole, the four digests and the inflation.
void BM_ReadDigestsAndUncompress(benchmark::State& state) {
    Fixture& f = fixture();
    // Both buffers are allocated outside the loop, so the floor carries no allocation of its own
    // for them.
    std::vector<char> text(f.text.size());
    std::vector<unsigned char> room(f.module.size());
    for (auto _ : state) {
        FILE* in = fopen(f.source.c_str(), "rb");
        size_t got = fread(text.data(), 1, text.size(), in);
        fclose(in);
        benchmark::DoNotOptimize(got);
        // Room for the 32 hex digits of an MD5 and the closing NUL.
        char hex[33];
        md5Hex(f.packed.data(), f.packed.size(), hex);
        // Stepping the pointer skips the first byte without copying the data.
        md5Hex(f.packed.data() + 1, f.packed.size() - 1, hex);
        // uncompress reads the room available from n and writes back the length produced, so n is
        // set anew each pass and then bounds the two digests below.
        uLongf n = room.size();
        if (uncompress(room.data(), &n, reinterpret_cast<const Bytef*>(f.packed.data()), f.packed.size()) != Z_OK)
            state.SkipWithError("uncompress");
        md5Hex(room.data(), n, hex);
        md5Hex(room.data() + 1, n - 1, hex);
        benchmark::DoNotOptimize(hex);
    }
    sizes(state, f);
}
BENCHMARK(BM_ReadDigestsAndUncompress)->Unit(benchmark::kMillisecond);

void BM_InflateBuffer(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<unsigned char> room(f.module.size());
    for (auto _ : state) {
        // Receives the inflated length; keeping it observable stops the compiler from discarding
        // the result.
        uint32_t n = 0;
        if (!inflateBuffer(room.data(), (uint32_t)room.size(), f.packed.data(), (uint32_t)f.packed.size(), &n))
            state.SkipWithError("inflateBuffer");
        benchmark::DoNotOptimize(n);
    }
    sizes(state, f);
}
BENCHMARK(BM_InflateBuffer)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<unsigned char> room(f.module.size());
    for (auto _ : state) {
        // Reset each pass, because the call before left the produced length here.
        uLongf n = room.size();
        if (uncompress(room.data(), &n, reinterpret_cast<const Bytef*>(f.packed.data()), f.packed.size()) != Z_OK)
            state.SkipWithError("uncompress");
        benchmark::DoNotOptimize(n);
    }
    sizes(state, f);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

}  // namespace
