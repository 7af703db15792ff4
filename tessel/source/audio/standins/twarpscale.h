#pragma once
// TWarpScale, TWarpContext and PWarpFactor: the time maps between display
// positions and frames. Stand-ins until time warping comes: each element is a
// constant factor, a scale maps a position through its elements from its
// origin, and a context chains scales. All positions are in the scale's
// domain (a linear type and rate).

#include "base/object/cmobject.h"
#include "transport/time/ttime.h"

#include <vector>

class PWarpFactor : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PWarpFactor, CmObject)

    explicit PWarpFactor(double factor = 1.0) : factor(factor > 0.0 ? factor : 1.0) {}
    PWarpFactor(const PWarpFactor& other) = default;

    double getFactor() const { return factor; }

private:
    double factor;
};

class TWarpScale : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(TWarpScale, CmObject)

    TWarpScale() = default;
    TWarpScale(const TWarpScale& other) = default;

    void addElement(const PWarpFactor& element) { factors.push_back(element.getFactor()); }
    // A clip's warp scale as an element: it maps nothing until warping comes.
    void addClipScale() { ++clipScales; }
    int32 countElements() const { return static_cast<int32>(factors.size()) + clipScales; }
    void setOrigin(double position) { origin = position; }
    double getOrigin() const { return origin; }
    void setDomain(const TTimeDomain& value) { domain = value; }
    const TTimeDomain& getDomain() const { return domain; }

    // origin + position × every factor, and back.
    double map(double position) const { return origin + position * product(); }
    double unmap(double position) const { return (position - origin) / product(); }

private:
    double product() const
    {
        double value = 1.0;
        for (double factor : factors)
            value *= factor;
        return value;
    }

    std::vector<double> factors;
    int32 clipScales = 0;
    double origin = 0.0;
    TTimeDomain domain;
};

class TWarpContext
{
public:
    // The scales are not owned.
    void addScale(const TWarpScale* scale) { scales.push_back(scale); }
    void removeScale(const TWarpScale* scale) { std::erase(scales, scale); }
    void setOrigin(double position) { origin = position; }
    void setDomain(const TTimeDomain& value) { domain = value; }
    const TTimeDomain& getDomain() const { return domain; }

    double map(double position) const
    {
        double value = position - origin;
        for (const TWarpScale* scale : scales)
            value = scale->map(value);
        return value + origin;
    }

private:
    std::vector<const TWarpScale*> scales;
    double origin = 0.0;
    TTimeDomain domain;
};
