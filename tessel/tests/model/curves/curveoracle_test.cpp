// Our curves against outside references under Debian's python3: scipy's
// natural cubic spline, numpy's interpolation and the direct formulas of the
// step, power and periodic kinds, on random point sets.

#include "model/curves/mspline.h"
#include "model/curves/mwaveinterpolator.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace
{

// Reads "curve <kind> <n> <params...>", n point lines, then "q <x> <ours>"
// lines; exits 1 at the first disagreement.
const char* const kOracle = R"PY(
import sys, math
import numpy as np
from scipy.interpolate import CubicSpline

def check(kind, xs, ys, params, queries):
    qx = np.array([q[0] for q in queries])
    ours = np.array([q[1] for q in queries])
    if kind == 'spline':
        ref = CubicSpline(xs, ys, bc_type='natural')(qx)
        tol = 1e-9 * (1 + np.abs(ref))
    elif kind == 'linear':
        ref = np.interp(qx, xs, ys)
        tol = 1e-12 * (1 + np.abs(ref))
    elif kind == 'step':
        idx = np.searchsorted(xs, qx, side='left') - 1
        ref = np.array(ys)[np.clip(idx, 0, len(xs) - 1)]
        tol = np.zeros_like(ref)
    elif kind == 'power':
        x0, x1, y0, y1, e, falling = params
        t = np.clip((qx - x0) / (x1 - x0), 0, 1)
        ref = y0 + (y1 - y0) * ((1 - t) ** e if falling else t ** e)
        tol = 1e-12 * (1 + np.abs(ref))
    elif kind == 'sine':
        amp, period, phase = params
        ref = amp * np.sin((qx - xs[0] + phase) / period * 6.283185307)
        tol = 1e-12 * (1 + np.abs(ref))
    elif kind == 'triangle':
        amp, period, phase, width = params
        c = qx - xs[0] + phase
        t = np.fmod(c, period)
        t = np.where(t < 0, t + period, t)
        rise = width * period
        ref = np.where(t / period <= width, t * amp / rise, amp + (t - rise) * (0 - amp) / (period - rise))
        tol = 1e-9 * (1 + np.abs(ref))
    else:
        raise SystemExit('unknown kind ' + kind)
    bad = np.abs(ours - ref) > tol
    if bad.any():
        i = int(np.argmax(bad))
        print(kind, 'at', qx[i], 'ours', ours[i], 'reference', ref[i])
        return False
    return True

ok = True
lines = open(sys.argv[1]).read().split('\n')
i = 0
curves = 0
while i < len(lines):
    parts = lines[i].split()
    i += 1
    if not parts or parts[0] != 'curve':
        continue
    kind, n = parts[1], int(parts[2])
    params = [float(p) for p in parts[3:]]
    xs, ys = [], []
    for _ in range(n):
        x, y = lines[i].split()
        xs.append(float(x)); ys.append(float(y))
        i += 1
    queries = []
    while i < len(lines) and lines[i].startswith('q '):
        _, x, v = lines[i].split()
        queries.append((float(x), float(v)))
        i += 1
    ok = check(kind, np.array(xs), ys, params, queries) and ok
    curves += 1
if curves < 100:
    raise SystemExit('too few curves')
sys.exit(0 if ok else 1)
)PY";

// Points are read back from the curve, so the reference works on what the curve really holds. The
// count in the header must match the point lines, because the script reads exactly that many
// before it looks for queries.
void writeCurve(std::ostream& out, const char* kind, MInterpolator& curve, const std::vector<double>& params,
                const std::vector<double>& queries)
{
    out << "curve " << kind << " " << curve.countPoints();
    for (double p : params)
        out << " " << p;
    out << "\n";
    for (int32 i = 0; i < curve.countPoints(); ++i)
        out << curve.getPoint(i)->x << " " << curve.getPoint(i)->y << "\n";
    // One hint variable goes through all queries of a curve, in rising order for the sorted lists
    // and jumping about for the others.
    int32 hint = 0;
    for (double x : queries)
        out << "q " << x << " " << curve.calculate(x, hint) << "\n";
}

} // namespace

TEST(CurveOracle, AgreesWithScipyAndNumpy)
{
    // A missing interpreter fails the test instead of skipping it, so the comparison can't drop
    // out unnoticed.
    ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "Debian's python3 with python3-scipy is needed";
    QuivraTesting::TempFolder folder("quivra-curves");
    std::ofstream(folder.at("oracle.py")) << kOracle;
    std::ostringstream out;
    // 17 significant digits bring a double back unchanged from text. The default of 6 would break
    // the 1e-12 tolerances and the step kind, which allows no difference at all.
    out.precision(17);
    std::mt19937 random(1357);
    // The lower bound keeps x strictly rising, which CubicSpline demands, and keeps the periods
    // drawn from it further down away from zero, since the script divides by them.
    std::uniform_real_distribution<double> gap(0.01, 3.0);
    std::uniform_real_distribution<double> value(-5.0, 5.0);
    std::uniform_real_distribution<double> unit(0.02, 0.98);
    // Each trial writes six curves, 240 in all. The script refuses fewer than 100, so at least 17
    // trials are needed. The point count n runs from 3 to 81.
    for (int32 trial = 0; trial < 40; ++trial)
    {
        const int32 n = 3 + trial * 2;
        MSpline spline;
        MLinearInterpolator linear;
        MStepInterpolator step;
        double x = value(random);
        for (int32 i = 0; i < n; ++i)
        {
            const MPoint point(x, value(random));
            spline.addPoint(point);
            linear.addPoint(point);
            step.addPoint(point);
            x += gap(random);
        }
        spline.recalculate();
        linear.recalculate();
        step.recalculate();
        const double first = spline.getPoint(0)->x;
        const double last = spline.getPoint(n - 1)->x;
        std::vector<double> inside;
        std::vector<double> around;
        std::uniform_real_distribution<double> within(first, last);
        std::uniform_real_distribution<double> wider(first - 2.0, last + 2.0);
        for (int32 q = 0; q < 200; ++q)
        {
            inside.push_back(within(random));
            around.push_back(wider(random));
        }
        std::sort(inside.begin(), inside.end());
        // The spline is also compared up to 2.0 beyond its end points, where CubicSpline continues
        // its outer pieces. Linear and step are compared only between the ends.
        writeCurve(out, "spline", spline, {}, around);
        writeCurve(out, "linear", linear, {}, inside);
        // The step reference takes the last point strictly left of x: with points at 1 and 2, x =
        // 2 still gives the value at 1.
        writeCurve(out, "step", step, {}, inside);

        MPowerInterpolator power;
        const double u = unit(random);
        const double v = unit(random);
        const bool falling = trial % 2 == 1;
        power.setRange(0.0, 1.0, 0.0, 1.0);
        power.appendPoint(MPoint(0.0, falling ? 1.0 : 0.0));
        power.appendPoint(MPoint(u, v));
        power.appendPoint(MPoint(1.0, falling ? 0.0 : 1.0));
        power.recalculate();
        // The range changes after recalculate, so a curve set up on the unit square is evaluated
        // over x -1 to 3 and y 2 to 7. With a rising curve and exponent 2, x = 1 gives t = 0.5 and
        // 2 + 5 * 0.25 = 3.25.
        power.setRange(-1.0, 3.0, 2.0, 7.0);
        // The order must match the script's unpacking: x0, x1, y0, y1, exponent, falling. The
        // exponent is the curve's own, so this checks the formula and not how the exponent was
        // found.
        writeCurve(out, "power", power, {-1.0, 3.0, 2.0, 7.0, power.getExponent(), falling ? 1.0 : 0.0},
                   around);

        MSineInterpolator sine;
        MTriangleInterpolator triangle;
        for (MWaveInterpolator* wave :
             {static_cast<MWaveInterpolator*>(&sine), static_cast<MWaveInterpolator*>(&triangle)})
        {
            wave->addPoint(MPoint(first, 0.0));
            wave->addPoint(MPoint(last, value(random)));
            wave->setPeriod(gap(random));
            // The shift may be negative. The script folds such positions back into the period:
            // -0.5 with period 2 becomes 1.5.
            wave->shiftPhase(value(random));
            // A width strictly between 0 and 1 gives the triangle both a rise and a fall, and the
            // script divides by the length of each.
            wave->setWidth(unit(random));
        }
        writeCurve(out, "sine", sine, {sine.getAmplitude(), sine.getPeriod(), sine.getPhase()}, around);
        writeCurve(out, "triangle", triangle,
                   {triangle.getAmplitude(), triangle.getPeriod(), triangle.getPhase(), triangle.getWidth()},
                   around);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python opens it. A named stream would still be open, perhaps with unwritten data, when the
    // command runs.
    std::ofstream(folder.at("curves.txt")) << out.str();
    const std::string command =
        "/usr/bin/python3 '" + folder.at("oracle.py") + "' '" + folder.at("curves.txt") + "'";
    // The script goes through the remaining curves after a disagreement and prints the first bad
    // query of each failing one. An unknown kind or a failed import also ends in a nonzero status.
    EXPECT_EQ(std::system(command.c_str()), 0) << "a reference disagrees, or scipy is missing";
}
