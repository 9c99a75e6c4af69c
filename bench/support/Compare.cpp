/*
 * Runs the benchmarks through a reporter that prints as usual and also keeps each rate by name,
 * then looks up the pairs and floors the caller asked for. Names without a rate are passed over,
 * so a filtered run still prints what it can. A missed target changes only the printed word: the
 * result is 1 for unrecognized arguments and 0 otherwise.
 */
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
            // Both counters are stored under the same names, so a run that sets both, as
            // BareRoundTrips does, ends up with its items rate.
            for (const char* counter : {"bytes_per_second", "items_per_second"}) {
                auto it = run.counters.find(counter);
                if (it == run.counters.end()) continue;
                const Rate rate{it->second.value, counter[0] == 'b'};
                // By the full name of the run, and by the function's for programs
                // whose functions run once each.
                rates[run.run_name.str()] = rate;
                // UseRealTime makes the full name "BM_Cat/real_time", so a comparison that says
                // "BM_Cat" is found through this key. When a function has several runs, the last
                // one reported stays here.
                rates[run.run_name.function_name] = rate;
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
    // 2.5e9 bytes print as "2.500 GB/s", 250000 items as "0.25 M/s" and 800 items as "800.0 /s".
    if (rate.bytes) std::snprintf(text, sizeof text, "%.3f GB/s", rate.value / 1e9);
    else if (rate.value >= 1e5) std::snprintf(text, sizeof text, "%.2f M/s", rate.value / 1e6);
    else std::snprintf(text, sizeof text, "%.1f /s", rate.value);
    return text;
}

}  // namespace

int RunAndCompare(int argc, char** argv, const std::vector<Comparison>& comparisons,
                  const std::vector<Floor>& floors) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::FILE* summary = nullptr;
    if (const char* file = std::getenv("BENCH_SUMMARY"); file && *file) summary = std::fopen(file, "a");
    std::printf("\n");
    for (const Comparison& c : comparisons) {
        auto subject = reporter.rates.find(c.subject);
        auto reference = reporter.rates.find(c.reference);
        if (subject == reporter.rates.end() || reference == reporter.rates.end()) continue;
        // A subject at 3 GB/s beside a reference at 4 GB/s gives rate 0.75x and time 1.33x, and
        // misses a target of 0.9.
        const double ratio = subject->second.value / reference->second.value;
        char line[512];
        int used = std::snprintf(line, sizeof line, "%-40s %11s   %-40s %11s   rate %6.2fx  time %6.2fx",
                                 c.subject.c_str(), Human(subject->second).c_str(), c.reference.c_str(),
                                 Human(reference->second).c_str(), ratio, 1 / ratio);
        // snprintf returns the length it needed even when it cut the text. Without this check
        // `line + used` could point past the buffer and the remaining size would wrap round.
        if (c.targetRatio > 0 && used > 0 && static_cast<std::size_t>(used) < sizeof line)
            std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used),
                          "   target rate >= %.2fx (time <= %.2fx): %s", c.targetRatio, 1 / c.targetRatio,
                          ratio >= c.targetRatio ? "met" : "MISSED");
        std::printf("%s\n", line);
        if (summary) std::fprintf(summary, "%s\n", line);
    }
    for (const Floor& f : floors) {
        auto subject = reporter.rates.find(f.subject);
        if (subject == reporter.rates.end()) continue;
        // Takes the subject's unit, so that both figures on the line read alike.
        const CollectingReporter::Rate target{f.minRate, subject->second.bytes};
        char line[512];
        std::snprintf(line, sizeof line, "%-40s %11s   target >= %s: %s", f.subject.c_str(),
                      Human(subject->second).c_str(), Human(target).c_str(),
                      subject->second.value >= f.minRate ? "met" : "MISSED");
        std::printf("%s\n", line);
        if (summary) std::fprintf(summary, "%s\n", line);
    }
    if (summary) std::fclose(summary);
    return 0;
}

std::string MakeScratch(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
    return pattern;
}

void RemoveScratch(const std::string& folder) {
    std::error_code ec;
    // With `ec` a failed removal does not throw, and the caller still returns its status.
    std::filesystem::remove_all(folder, ec);
}

}  // namespace bench_support
