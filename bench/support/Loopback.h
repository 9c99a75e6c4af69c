// Bare round trips over loopback: request bytes out, a short reply back, and no
// protocol at all. The reference the wire's figures are put beside: what moving
// the same bytes costs on this machine in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace bench_support {

// One iteration sends the requests of `sizes` in turn, each answered by
// `replyBytes` bytes before the next goes out. Counts one item per iteration and
// the request bytes.
void BareRoundTrips(benchmark::State& state, const std::vector<std::size_t>& sizes, std::size_t replyBytes);

}  // namespace bench_support
