#pragma once
// Approximate comparison of times and values that went through arithmetic.

#include <cmath>

// True when a equals b or they differ by less than the tolerance.
inline bool isApproxEqual(double a, double b, double tolerance)
{
    return a == b || std::fabs(a - b) < tolerance;
}
