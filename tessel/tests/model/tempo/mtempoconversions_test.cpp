// The conversions of the tempo map against outside references: Debian's
// Python with mpmath computes every answer by the closed form and by
// numerical integration of 60 / tempo, at 30 digits; the stand-alone local
// tempo track, built from the same events, answers with its own code.

#include "support/tempotesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace ModelTesting;

namespace
{

// Input is a series of maps: a head line with the event count, that many lines of position,
// seconds per quarter, BPM and function, then 'p' lines (ticks, seconds got) and 't' lines
// (seconds, ticks got). An event's function shapes the segment that ends at it: 0 holds the
// previous tempo, anything else ramps. 120 to 240 BPM over 1920 ticks takes 60 * 1920 / (480 *
// 120) * ln 2 = 1.386 s. The script exits with 0 if it saw a query and the worst errors stay
// within 1e-9 s and 0.0005 ticks, half the thousandth that secondsToPpq rounds to.
const char* const kReference = R"PY(
import sys
from mpmath import mp, mpf, log, exp, quad, findroot
mp.dps = 30

def check():
    lines = open(sys.argv[1]).read().split('\n')
    worst_s = mpf(0); worst_t = mpf(0); count = 0
    i = 0
    while i < len(lines):
        head = lines[i].split(); i += 1
        if not head: continue
        n = int(head[1])
        ev = []
        for _ in range(n):
            p, spq, bpm, f = lines[i].split(); i += 1
            ev.append((mpf(p), mpf(spq), mpf(bpm), int(f)))
        def tempo(k, x):
            pa, _, ba, _ = ev[k]; pb, _, bb, _ = ev[k + 1]
            return ba + (bb - ba) * (x - pa) / (pb - pa)
        def closed(k, x):
            pa, spqa, ba, _ = ev[k]
            if k + 1 >= n or ev[k + 1][3] == 0: return spqa * (x - pa) / 480
            pb, _, bb, _ = ev[k + 1]
            if bb == ba: return 60 / ba * (x - pa) / 480
            return 60 * (pb - pa) / (480 * (bb - ba)) * (log(tempo(k, x)) - log(ba))
        def integral(k, x):
            if k + 1 >= n or ev[k + 1][3] == 0: return ev[k][1] * (x - ev[k][0]) / 480
            return quad(lambda y: 60 / tempo(k, y) / 480, [ev[k][0], x])
        starts = [mpf(0)]
        for k in range(1, n):
            a = closed(k - 1, ev[k][0]); b = integral(k - 1, ev[k][0])
            if abs(a - b) > mpf('1e-15'): print('closed form and integral differ', k); return 1
            starts.append(starts[-1] + a)
        def seg(x):
            k = 0
            while k + 1 < n and ev[k + 1][0] < x: k += 1
            return k
        def seconds(x):
            if x < 0: return ev[0][1] * x / 480
            k = seg(x)
            return starts[k] + closed(k, x)
        while i < len(lines) and lines[i] and lines[i][0] in 'pt':
            kind, a, b = lines[i].split(); i += 1
            a = mpf(a); b = mpf(b); count += 1
            if kind == 'p':
                k = seg(a) if a >= 0 else 0
                ref = seconds(a)
                if a >= 0 and abs(ref - (starts[k] + integral(k, a))) > mpf('1e-15'):
                    print('integral differs at', a); return 1
                worst_s = max(worst_s, abs(ref - b))
            else:
                if a <= 0: ref = a / ev[0][1] * 480
                else:
                    k = 0
                    while k + 1 < n and starts[k + 1] <= a: k += 1
                    hi = ev[k + 1][0] if k + 1 < n else ev[k][0] + (a - starts[k]) / ev[k][1] * 480 + 1
                    ref = findroot(lambda x: seconds(x) - a, (ev[k][0], hi), solver='anderson')
                worst_t = max(worst_t, abs(ref - b))
    print('queries', count, 'worst seconds', mp.nstr(worst_s, 5), 'worst ticks', mp.nstr(worst_t, 5))
    return 0 if count > 0 and worst_s <= mpf('1e-9') and worst_t <= mpf('0.0005') else 1

sys.exit(check())
)PY";

struct RandomMap
{
    std::vector<TempoProject::Point> points;
};

// With `exact`, only tempi whose seconds per quarter are exact binary
// fractions, so that single and double precision give the same tempo.
RandomMap makeRandomMap(std::mt19937& random, int32 events, bool exact = false)
{
    // 60 divided by each of these ends in binary, such as 60 / 96 = 0.625 and 60 / 192 = 0.3125. A
    // tempo added here must do the same, and the upper bound of `pick` is the last index of this
    // table.
    static const float exactTempi[] = {24.f, 30.f, 40.f, 48.f, 60.f, 80.f, 96.f, 120.f, 160.f, 192.f, 240.f};
    // A gap of at least one tick keeps two events from sharing a position, so the script can
    // divide by the width of a segment.
    std::uniform_real_distribution<double> gap(1.0, 4000.0);
    std::uniform_real_distribution<float> bpm(20.0f, 300.0f);
    std::uniform_int_distribution<int> pick(0, 10);
    std::bernoulli_distribution ramp(0.5);
    RandomMap map;
    double position = 0.0;
    for (int32 i = 0; i < events; ++i)
    {
        const float tempo = exact ? exactTempi[pick(random)] : bpm(random);
        // The first event gets function 0 because it has no earlier tempo to ramp from.
        map.points.push_back({position, tempo, i > 0 && ramp(random) ? 1 : 0});
        // Eighths of a tick are exact in binary, so the positions add up without rounding error.
        position += std::round(gap(random) * 8.0) / 8.0;
    }
    return map;
}

// The caller owns the track and gives it back with releaseRef().
MTempoTrackEvent* trackOf(const RandomMap& map)
{
    auto* track = new MTempoTrackEvent;
    MAccessor* accessor = track->getTempoNode()->createAccessor(MAccessor::kUnlocked);
    for (const auto& point : map.points)
    {
        auto* event = new MTempoEvent(point.ppq, point.bpm, point.function);
        // An event that the accessor turns down still belongs to this function and has to be
        // released here.
        if (!accessor->insert(event)) event->releaseRef();
    }
    accessor->releaseRef();
    return track;
}

} // namespace

TEST(TempoConversions, AgreeWithMpmathByClosedFormAndIntegration)
{
    // A machine without Python fails the test instead of skipping it.
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-mpmath is needed";
    QuivraTesting::TempFolder folder("quivra-tempo");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(folder.at("reference.py")) << kReference;
    std::ostringstream out;
    // Seventeen significant digits bring a double back unchanged; with fewer, the script would
    // measure the rounding of the text.
    out.precision(17);
    std::mt19937 random(20261227);
    int32 queries = 0;
    for (int32 m = 0; m < 12; ++m)
    {
        // The twelve maps grow from 2 to 35 events.
        const RandomMap map = makeRandomMap(random, 2 + m * 3);
        MTempoTrackEvent* track = trackOf(map);
        out << "map " << track->countEvents() << "\n";
        for (int32 i = 0; i < track->countEvents(); ++i)
        {
            MTempoEvent* event = track->eventAt(i);
            // The script gets the tempo the event holds in single precision, not the one the map
            // asked for, so that rounding does not count as an error of the conversion.
            out << event->getStart() << " " << static_cast<double>(event->getSecondsPerQuarter()) << " "
                << static_cast<double>(event->getBpm()) << " " << event->getFunctionValue() << "\n";
        }
        // The extra 5000 ticks let queries fall behind the last event, where its tempo goes on.
        const double end = map.points.back().ppq + 5000.0;
        // Positions and times below zero test the stretch before the start, which runs at the
        // first event's tempo.
        std::uniform_real_distribution<double> ppq(-1000.0, end);
        std::uniform_real_distribution<double> seconds(-1.0, track->ppqToSeconds(end));
        for (int32 q = 0; q < 150; ++q, queries += 2)
        {
            const double p = ppq(random);
            out << "p " << p << " " << track->ppqToSeconds(p) << "\n";
            const double t = seconds(random);
            out << "t " << t << " " << track->secondsToPpq(t) << "\n";
        }
        track->releaseRef();
    }
    std::ofstream(folder.at("maps.txt")) << out.str();
    // 12 maps of 150 rounds with two queries each make 3600; the check notices when someone
    // shrinks the loops too far.
    ASSERT_GE(queries, 3000);
    const std::string command =
        "/usr/bin/python3 '" + folder.at("reference.py") + "' '" + folder.at("maps.txt") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the reference disagrees, or mpmath is missing";
}

TEST(TempoConversions, AgreeWithTheLocalTempoTrack)
{
    std::mt19937 random(4711);
    for (int32 m = 0; m < 20; ++m)
    {
        const RandomMap map = makeRandomMap(random, 2 + m, true);
        MTempoTrackEvent* track = trackOf(map);
        auto* local = new TLocalTempoTrack;
        for (int32 i = 0; i < track->countEvents(); ++i)
        {
            MTempoEvent* event = track->eventAt(i);
            // The tabs take over the track's own start times, so this test compares the conversion
            // within segments; the summing of start times is left to the mpmath test.
            local->addTab(new TTempoTab(event->getSecondsPerQuarter(), event->getStartTime(),
                                        event->getStart(), event->getFunctionValue()));
        }
        const double end = map.points.back().ppq + 5000.0;
        // Queries begin just above zero, so the two classes are not compared at or before the
        // start.
        std::uniform_real_distribution<double> ppq(0.001, end);
        std::uniform_real_distribution<double> seconds(0.001, track->ppqToSeconds(end));
        for (int32 q = 0; q < 200; ++q)
        {
            const double p = ppq(random);
            ASSERT_NEAR(track->ppqToSeconds(p), local->ppqToSeconds(p), 1e-9) << m << " " << p;
            const double t = seconds(random);
            ASSERT_NEAR(track->secondsToPpq(t), local->secondsToPpq(t), 0.0005) << m << " " << t;
        }
        local->release();
        track->releaseRef();
    }
}
