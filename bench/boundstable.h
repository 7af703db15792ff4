#pragma once
// The bounds table of a benchmark that checks what it measures: each row is
// a measure, its reference, its limit (at most or at least) and the samples
// of the repeats, every one a ratio taken within one repeat; the table gives
// their median, how far they lay apart and whether the median holds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace BenchSupport
{

struct BoundRow
{
    std::string what;
    std::string reference;
    // At most (true) or at least (false).
    bool atMost = true;
    double limit = 0.0;
    // Why no verdict is given (the machine cannot show it); empty otherwise.
    std::string without;
    std::vector<double> samples;
};

inline double medianOf(std::vector<double> values)
{
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The rows of a table in the order made; a row stays where it is while
// others are added, so the repeats fill it through the reference `add` gives.
class BoundRows
{
public:
    BoundRow& add(std::string what, std::string reference, bool atMost, double limit,
                  std::string without = {})
    {
        rows.push_back({std::move(what), std::move(reference), atMost, limit, std::move(without), {}});
        return rows.back();
    }
    const std::deque<BoundRow>& all() const { return rows; }

private:
    std::deque<BoundRow> rows;
};

// The rows under their column heads; `width` is the measure column's.
inline void printBoundRows(const BoundRows& table, int width)
{
    const std::deque<BoundRow>& rows = table.all();
    std::printf("%-*s %-26s %8s %8s %8s  %s\n", width, "measure", "reference", "median", "spread", "target",
                "holds");
    for (const BoundRow& r : rows)
    {
        char target[16];
        std::snprintf(target, sizeof target, "%s%.2f", r.atMost ? "<=" : ">=", r.limit);
        if (r.samples.empty())
        {
            std::printf("%-*s %-26s %8s %8s %8s  %s\n", width, r.what.c_str(), r.reference.c_str(), "-", "-",
                        target, r.without.empty() ? "not measured" : r.without.c_str());
            continue;
        }
        const double value = medianOf(r.samples);
        const auto [low, high] = std::minmax_element(r.samples.begin(), r.samples.end());
        // How far the repeats lay apart, relative to the median.
        const double spread = value > 0.0 ? (*high - *low) / value : 0.0;
        const bool holds = r.atMost ? value <= r.limit : value >= r.limit;
        const char* verdict = !r.without.empty() ? r.without.c_str() : holds ? "yes" : "NO";
        std::printf("%-*s %-26s %8.3f %7.0f%% %8s  %s\n", width, r.what.c_str(), r.reference.c_str(), value,
                    spread * 100.0, target, verdict);
    }
}

// Takes `flag` out of the arguments, so the benchmark library never sees
// it; whether it was there.
inline bool takeFlag(int& argc, char** argv, const char* flag)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], flag) == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return found;
}

// The main of a benchmark with a bounds table: the benchmarks as usual, then
// `bounds`, which prints the table; with --bounds_only the table alone. The
// program's exit status.
template <typename Bounds>
int runWithBounds(int argc, char** argv, Bounds&& bounds)
{
    if (!takeFlag(argc, argv, "--bounds_only"))
    {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    bounds();
    return 0;
}

} // namespace BenchSupport
