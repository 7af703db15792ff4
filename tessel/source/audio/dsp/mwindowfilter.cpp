/*
 * Builds a table of weights for one window shape and multiplies sample blocks by it. Every change
 * of size or type goes through compute(), which replaces the whole table, so weights, size and
 * type stay in step. apply() adopts the block length it is given, so alternating between two
 * lengths reallocates on each call.
 */
#include "audio/dsp/mwindowfilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

MWindowFilter::MWindowFilter() : MWindowFilter(kHamming, 2048) {}

MWindowFilter::MWindowFilter(uint32 type, uint32 n) : windowType(type)
{
    compute(n);
}

MWindowFilter::MWindowFilter(const MWindowFilter& other)
    : CmObject(other), weights(new double[other.size]), size(other.size), windowType(other.windowType)
{
    std::copy(other.weights, other.weights + size, weights);
}

MWindowFilter::~MWindowFilter()
{
    delete[] weights;
}

void MWindowFilter::compute(uint32 n)
{
    delete[] weights;
    weights = new double[n];
    size = n;
    // A window of one sample has no shape (D = 0), and unknown types have no
    // formula: both get all ones.
    if (n < 2 || windowType > kBlackmanHarris)
    {
        std::fill(weights, weights + n, 1.0);
        return;
    }
    // Dividing by n - 1 puts the last sample at the end of the cosine period, so the window is
    // symmetric: n = 5 gives 0, 0.5, 1, 0.5, 0 for Hann and 0.08, 0.54, 1, 0.54, 0.08 for Hamming.
    const double d = static_cast<double>(n - 1);
    const double pi = std::numbers::pi;
    for (uint32 i = 0; i < n; ++i)
    {
        const double x = static_cast<double>(i);
        const double c1 = std::cos(2.0 * pi * x / d);
        double w = 1.0;
        switch (windowType)
        {
        case kHamming:
            w = 0.54 - 0.46 * c1;
            break;
        case kHann:
            w = 0.5 - 0.5 * c1;
            break;
        case kTriangular:
            w = 1.0 - std::fabs(x - d / 2.0) / (d / 2.0);
            break;
        case kBlackman:
            w = 0.42 - 0.5 * c1 + 0.08 * std::cos(4.0 * pi * x / d);
            break;
        case kBlackmanHarris:
            w = 0.35875 - 0.48829 * c1 + 0.14128 * std::cos(4.0 * pi * x / d) -
                0.01168 * std::cos(6.0 * pi * x / d);
            break;
        // kRectangular ends up here and keeps w = 1.
        default:
            break;
        }
        weights[i] = w;
    }
}

bool MWindowFilter::apply(const float* in, float* out, uint32 n)
{
    if (n != size) compute(n);
    for (uint32 i = 0; i < n; ++i)
        out[i] = static_cast<float>(weights[i] * in[i]);
    return true;
}

bool MWindowFilter::setType(uint32 t)
{
    if (t == windowType) return false;
    windowType = t;
    compute(size);
    return true;
}
