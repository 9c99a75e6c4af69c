#include "Compare.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace bench_support {
namespace {

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so piped figures stay plain text.
    CollectingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            for (const char* counter : {"bytes_per_second", "items_per_second"}) {
                auto it = run.counters.find(counter);
                if (it == run.counters.end()) continue;
                rates[run.run_name.function_name] = {it->second.value, counter[0] == 'b'};
            }
        }
    }
    struct Rate {
        double value;
        bool bytes;
    };
    std::map<std::string, Rate> rates;
};

std::string Human(const CollectingReporter::Rate& rate) {
    char text[64];
    if (rate.bytes) std::snprintf(text, sizeof text, "%.2f GB/s", rate.value / 1e9);
    else std::snprintf(text, sizeof text, "%.2f M/s", rate.value / 1e6);
    return text;
}

}  // namespace

int RunAndCompare(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n");
    for (const Comparison& c : comparisons) {
        auto subject = reporter.rates.find(c.subject);
        auto reference = reporter.rates.find(c.reference);
        if (subject == reporter.rates.end() || reference == reporter.rates.end()) continue;
        double ratio = subject->second.value / reference->second.value;
        std::printf("%-28s %12s   %-28s %12s   ratio %6.2f", c.subject.c_str(), Human(subject->second).c_str(),
                    c.reference.c_str(), Human(reference->second).c_str(), ratio);
        if (c.targetRatio > 0)
            std::printf("   target >= %.2f: %s", c.targetRatio, ratio >= c.targetRatio ? "met" : "MISSED");
        std::printf("\n");
    }
    return 0;
}

std::string MakeScratch(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
    return pattern;
}

void RemoveScratch(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace bench_support
