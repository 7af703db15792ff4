// A 1000-knot natural cubic spline evaluated at 10^7 ascending points: ours
// with a hint walking forward (as fades and curve drawing use it), ours from
// a fresh hint at every point, and scipy's CubicSpline on the same knots and
// points under Debian's python3 (its own timing of the vectorised call,
// reported as manual time).

#include "model/curves/mspline.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace
{

// Builds one fixed-seed spline and times its evaluation in three ways that sweep the same range,
// from knot 0.0 up to one step before the last knot. Two benchmarks call `calculate` in process
// and differ in how long the hint lives. The third writes the same knots to a temporary folder,
// runs a Python script on them and takes the time that the script prints. All three report items
// per second, so runs with different numbers of points can be compared.
constexpr int32 kKnots = 1000;
constexpr int64 kPoints = 10000000;

// The fixed seed gives every caller the same knots. The gaps lie between 0.5 and 1.5, so x rises
// strictly from 0.0 to somewhere near 999. The caller owns the returned reference.
MSpline* makeSpline()
{
    auto* spline = new MSpline;
    std::mt19937 random(1000);
    std::uniform_real_distribution<double> gap(0.5, 1.5);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    double x = 0.0;
    for (int32 i = 0; i < kKnots; ++i, x += gap(random))
        spline->addPoint(MPoint(x, value(random)));
    // Runs after the last `addPoint` and before any evaluation, so the curve is worked out once
    // from the full set of knots.
    spline->recalculate();
    return spline;
}

// The first knot is at 0.0, so this x is also the length of the range. The spline must hold at
// least one point.
double lastKnot(const MSpline& spline)
{
    return spline.getPoint(spline.countPoints() - 1)->x;
}

void hintedSequential(benchmark::State& state)
{
    MSpline* spline = makeSpline();
    const double step = lastKnot(*spline) / static_cast<double>(kPoints);
    for (auto _ : state)
    {
        // Each iteration starts again at x = 0, so the hint goes back to 0 as well. Within the
        // sweep it is carried from point to point, with about 10,000 points to a segment.
        int32 hint = 0;
        double sum = 0.0;
        for (int64 i = 0; i < kPoints; ++i)
            sum += spline->calculate(static_cast<double>(i) * step, hint);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    spline->releaseRef();
}

void freshHints(benchmark::State& state)
{
    MSpline* spline = makeSpline();
    // A tenth of the points, 10^6, spread over the same range.
    const int64 points = kPoints / 10;
    const double step = lastKnot(*spline) / static_cast<double>(points);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int64 i = 0; i < points; ++i)
        {
            int32 hint = 0;
            sum += spline->calculate(static_cast<double>(i) * step, hint);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * points);
    spline->releaseRef();
}

const char* const kScipy = R"PY(
import sys, time
import numpy as np
from scipy.interpolate import CubicSpline
data = np.loadtxt(sys.argv[1])
spline = CubicSpline(data[:, 0], data[:, 1], bc_type='natural')
xs = np.linspace(0.0, data[-1, 0], int(sys.argv[2]), endpoint=False)
start = time.perf_counter()
spline(xs)
print(time.perf_counter() - start)
)PY";

void scipyCubicSpline(benchmark::State& state)
{
    if (access("/usr/bin/python3", X_OK) != 0)
    {
        state.SkipWithError("Debian's python3 with python3-scipy is needed");
        return;
    }
    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/quivra-spline-bench-XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string script = std::string(folder) + "/reference.py";
    const std::string knots = std::string(folder) + "/knots.txt";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before python3 starts.
    std::ofstream(script) << kScipy;
    {
        MSpline* spline = makeSpline();
        std::ofstream out(knots);
        // 17 significant digits bring a double back unchanged, so scipy works on exactly the same
        // knots.
        out.precision(17);
        for (int32 i = 0; i < spline->countPoints(); ++i)
            out << spline->getPoint(i)->x << " " << spline->getPoint(i)->y << "\n";
        spline->releaseRef();
    }
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + knots + "' " + std::to_string(kPoints);
    for (auto _ : state)
    {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = -1.0;
        // A failed start and an answer that isn't a number both end as -1.0, which the check below
        // turns into a skipped benchmark.
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
        if (pipe) pclose(pipe);
        if (seconds < 0.0)
        {
            state.SkipWithError("scipy did not answer");
            // Leaves the loop instead of returning, so the files and the folder are still removed
            // below.
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    std::remove(script.c_str());
    std::remove(knots.c_str());
    rmdir(folder);
}

} // namespace

BENCHMARK(hintedSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(freshHints)->Unit(benchmark::kMillisecond);
// Starting the interpreter, importing and loading the knots cost real time in each iteration but
// don't count in the reported time, so the count is fixed at 3.
BENCHMARK(scipyCubicSpline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
