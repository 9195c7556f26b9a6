// Frame codec throughput for the largest block the tool moves (a whole parameter image).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/link/Frame.h"

namespace {

// Each iteration builds a frame with command 0x86 around the payload, then parses that same buffer
// back into `out`, so the timing covers both directions of the codec.
void BM_BuildAndParseImageFrame(benchmark::State& state) {
    std::vector<std::uint8_t> payload(12176 + 4, 0x5A);
    // All three buffers are allocated before the timed loop, so allocation stays out of the
    // figures.
    std::vector<std::uint8_t> buffer(vantrel::kFrameBufferSize);
    std::vector<std::uint8_t> out(payload.size());
    for (auto _ : state) {
        vantrel::BuildFrame(buffer.data(), 0x86, payload.data(),
                            static_cast<std::uint16_t>(payload.size()));
        benchmark::DoNotOptimize(vantrel::ParseReply(buffer.data(), 0x86,
                                                     static_cast<std::uint16_t>(payload.size()),
                                                     out.data()));
    }
    // Throughput counts payload bytes only, not the frame's framing overhead.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_BuildAndParseImageFrame);

}  // namespace
