// Runs the registered benchmarks and then prints each figure beside its reference
// from the same run, with the target ratio, so a reader sees at once whether it holds.
#pragma once

#include <string>
#include <vector>

namespace bench_support {

struct Comparison {
    std::string subject;    // benchmark name: the function's, or the full name of one run ("BM_X/threads:8")
    std::string reference;  // the same
    double targetRatio;     // subject rate / reference rate should be at least this; 0: no target
};

// A figure that has a target of its own, in its own unit.
struct Floor {
    std::string subject;  // as in Comparison
    double minRate;       // its rate should be at least this
};

// Rates are bytes or items per second, as the benchmark set them. Each figure is
// printed as the ratio of the rates and as the ratio of the times, subject to
// reference, and each floor beside its rate; when BENCH_SUMMARY names a file, the
// lines are appended to it too.
int RunAndCompare(int argc, char** argv, const std::vector<Comparison>& comparisons,
                  const std::vector<Floor>& floors = {});

// A folder of its own under $TMPDIR (or /tmp) for the run; removed by RemoveScratch.
std::string MakeScratch(const std::string& name);
void RemoveScratch(const std::string& folder);

}  // namespace bench_support
