// Playback reads of automation: 1,000 curves of 50 ramp points each read in
// mode 1 at consecutive times, one read per curve per 5 ms processing slice,
// as the mixer channels read them; reported as the share of the slice the
// reads take (well below 1 % expected). Beside it the same evaluations by
// numpy.interp under Debian's python3 (vectorised per curve over all slice
// times), as a throughput reference: its own timing, per slice, as manual
// time.

#include "model/automation/pautomationcurve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32 kCurves = 1000;
constexpr int32 kPoints = 50;
constexpr double kSlice = 0.005;
// Slices the reference evaluates per run (10 s of playback).
constexpr int32 kReferenceSlices = 2000;

struct CurveData
{
    std::vector<PAutomationPoint> points;
};

std::vector<CurveData> makeData()
{
    std::mt19937 random(1000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<CurveData> data(kCurves);
    for (CurveData& curve : data)
    {
        double t = unit(random);
        for (int32 i = 0; i < kPoints; ++i)
        {
            curve.points.push_back({t, unit(random), PAutomationPoint::kRamp});
            t += 0.05 + unit(random) * 0.4;
        }
    }
    return data;
}

std::vector<PAutomationCurve*> makeCurves(const std::vector<CurveData>& data)
{
    std::vector<PAutomationCurve*> curves;
    for (const CurveData& item : data)
    {
        PAutomationPoint* points = PAutomationCurve::allocatePoints(kPoints);
        for (int32 i = 0; i < kPoints; ++i)
            points[i] = item.points[static_cast<size_t>(i)];
        curves.push_back(new PAutomationCurve(1, points, kPoints, false));
    }
    return curves;
}

void modeOneReadsPerSlice(benchmark::State& state)
{
    const std::vector<CurveData> data = makeData();
    std::vector<PAutomationCurve*> curves = makeCurves(data);
    double time = 0.0;
    int64 applied = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (PAutomationCurve* curve : curves)
        {
            double value = 0.0;
            if (curve->getValue(time, 1, &value) == 0) ++applied;
            benchmark::DoNotOptimize(value);
        }
        time += kSlice;
        if (time > 20.0) time = 0.0; // the cursors walk back once in a while
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    benchmark::DoNotOptimize(applied);
    state.SetItemsProcessed(state.iterations() * kCurves);
    // The share of the slice's own length that its reads take, in percent.
    if (state.iterations() > 0)
        state.counters["slice_percent"] = seconds / static_cast<double>(state.iterations()) / kSlice * 100.0;
    for (PAutomationCurve* curve : curves)
        curve->releaseRef();
}

const char* const kNumpy = R"PY(
import sys, time
import numpy as np
lines = open(sys.argv[1]).read().split('\n')
slices = int(sys.argv[2])
ts = np.arange(slices) * 0.005
curves = []
for i in range(0, len(lines) - 1, 2):
    curves.append((np.array([float(v) for v in lines[i].split()]),
                   np.array([float(v) for v in lines[i + 1].split()])))
start = time.perf_counter()
total = 0.0
for xs, ys in curves:
    total += np.interp(ts, xs, ys)[-1]
print(time.perf_counter() - start)
)PY";

void numpyInterpPerSlice(benchmark::State& state)
{
    if (access("/usr/bin/python3", X_OK) != 0)
    {
        state.SkipWithError("Debian's python3 with python3-numpy is needed");
        return;
    }
    char folder[] = "/tmp/quivra-automation-bench-XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string script = std::string(folder) + "/reference.py";
    const std::string points = std::string(folder) + "/curves.txt";
    std::ofstream(script) << kNumpy;
    {
        std::ofstream out(points);
        out.precision(17);
        for (const CurveData& curve : makeData())
        {
            for (const PAutomationPoint& p : curve.points)
                out << +p.time << " ";
            out << "\n";
            for (const PAutomationPoint& p : curve.points)
                out << +p.value << " ";
            out << "\n";
        }
    }
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + points + "' " + std::to_string(kReferenceSlices);
    for (auto _ : state)
    {
        FILE* pipe = popen(command.c_str(), "r");
        double seconds = -1.0;
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1.0;
        if (pipe) pclose(pipe);
        if (seconds < 0.0)
        {
            state.SkipWithError("numpy did not answer");
            break;
        }
        state.SetIterationTime(seconds / kReferenceSlices);
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
    std::remove(script.c_str());
    std::remove(points.c_str());
    rmdir(folder);
}

} // namespace

BENCHMARK(modeOneReadsPerSlice)->Unit(benchmark::kMicrosecond);
BENCHMARK(numpyInterpPerSlice)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);
