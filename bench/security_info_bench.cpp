// parseSecurityInfo over texts of growing size: the cost per byte should
// stay flat, the parse being linear in the text. The texts repeat server,
// file-server and file-check lines, most of which the full tables refuse.
#include <benchmark/benchmark.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/security_record.h"
#include "updates/security_info.h"

namespace {

std::string securityText(size_t size) {
    const std::string digests = " 0123456789abcdef0123456789abcdef fedcba9876543210fedcba9876543210\r\n";
    std::string text = "\r\nTHIS IS A GENERATED FILE - ** DO NOT EDIT **\r\n\r\n";
    const char kinds[] = "ACS", platforms[] = "WLM";
    for (int n = 0; text.size() < size; ++n) {
        if (n % 64 == 0) text += "<p> S " + std::to_string(2 + (n / 64) % 5) + " 10.0.0." + std::to_string(n % 7) +
                                 " 24305 " + std::to_string(n) + "\r\n<p> M 10.0.1.1 27960\r\n";
        text += std::string("<p> F ") + kinds[n % 3] + " " + platforms[(n / 3) % 3] + " " + std::to_string(n % 40) +
                " 1A2B3C" + digests;
    }
    text.resize(size);
    return text;
}

void BM_ParseSecurityInfo(benchmark::State& state) {
    const std::string text = securityText((size_t)state.range(0));
    std::vector<char> work(text.size() + 1);
    int32_t count = 0;
    static stSvSecurity set[QV_SECURITY_MAX];
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(work.data(), text.c_str(), text.size() + 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(parseSecurityInfo(work.data(), (int32_t)text.size(), &count, set));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    state.counters["ns_per_byte"] = benchmark::Counter((double)text.size(), benchmark::Counter::kIsIterationInvariantRate |
                                                                                benchmark::Counter::kInvert);
    state.counters["records"] = count;
}
// The length is a 32-bit count, so the Parts bound a text only by it; these
// sizes reach far past any security file or qvsv.db in use.
BENCHMARK(BM_ParseSecurityInfo)->RangeMultiplier(8)->Range(64 << 10, 32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
