#pragma once
// TWarpScale, TWarpContext and PWarpFactor: the time maps between a clip's
// source positions and where they play.
//
// A scale maps a value given in a context's domain (`warp`) and back
// (`unwarp`); a context chains scales, holds the domain their values are
// counted in and a start time, and converts values between domains relative
// to that start. A scale is attached to the context (`attach`) when it is
// added and again whenever the context's domain or start changes, so that a
// scale which caches values derived from them (PDisplayWarpScale) stays in
// step. PWarpFactor is one stretch factor; PAudioWarpScale (the clip's tabs)
// and PDisplayWarpScale (context time to display units) are the others.
//
// A plain TWarpScale also serves as a chain of constant factors placed at an
// origin (`addElement`, `map`): the image and event playback use it that way
// to describe an event's stretch. Its own `warp` multiplies by those factors.

#include "base/object/cmobject.h"
#include "transport/time/ttime.h"

#include <vector>

class PWarpFactor;
class TWarpContext;

// The scale classes share this record for their class information; the clip's
// warp scale registers under it.
class TWarpScale : public CmObject
{
    CM_DECLARE_CLASS(TWarpScale, CmObject)

    TWarpScale() = default;
    TWarpScale(const TWarpScale& other) = default;

    // Mapping slots: `value` and the answer counted in the context's domain;
    // the context may be null (no conversion).
    virtual double warp(double value, const TWarpContext* context) const;
    virtual double unwarp(double value, const TWarpContext* context) const;
    // The scale was added to the context, or the context's domain or start
    // changed.
    virtual void attach(TWarpContext* /*context*/) {}

    // The chain of constant factors.
    void addElement(const PWarpFactor& element);
    // A clip's warp scale as an element of the chain: counted, maps nothing.
    void addClipScale() { ++clipScales; }
    int32 countElements() const { return static_cast<int32>(factors.size()) + clipScales; }
    void setOrigin(double position) { origin = position; }
    double getOrigin() const { return origin; }
    void setDomain(const TTimeDomain& value) { domain = value; }
    const TTimeDomain& getDomain() const { return domain; }

    // The product of the chain's factors (1 for none).
    double getFactor() const { return product(); }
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

// One stretch factor, applied to the value taken in seconds.
class PWarpFactor : public TWarpScale
{
    CM_DECLARE_CLASS_NO_RECORD(PWarpFactor, TWarpScale)

    // Factors that are not positive stand for 1 (they pass the value through).
    explicit PWarpFactor(double factor = 1.0) : factor(factor > 0.0 ? factor : 1.0) {}
    PWarpFactor(const PWarpFactor& other) = default;

    double warp(double value, const TWarpContext* context) const override;
    double unwarp(double value, const TWarpContext* context) const override;

    double getFactor() const { return factor; }

private:
    double factor;
};

inline void TWarpScale::addElement(const PWarpFactor& element)
{
    factors.push_back(element.getFactor());
}

class TWarpContext : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(TWarpContext, CmObject)

    TWarpContext() = default;
    // With the scale added (none for null).
    explicit TWarpContext(TWarpScale* scale) { addScale(scale); }
    // The same scales (a reference each), domain and start; the scales are
    // not attached again.
    TWarpContext(const TWarpContext& other);
    TWarpContext& operator=(const TWarpContext&) = delete;
    ~TWarpContext() override;

    // One reference held per scale, which is attached; null is ignored.
    void addScale(TWarpScale* scale);
    // Gives the reference back; false when the scale is not held.
    bool removeScale(TWarpScale* scale);
    int32 countScales() const { return static_cast<int32>(scales.size()); }
    // No reference added; null outside the range.
    TWarpScale* getScale(int32 index) const;

    // Both attach every scale again, in list order.
    void setDomain(const TTimeDomain& value);
    const TTimeDomain& getDomain() const { return domain; }
    // The time is kept in the start's own domain (seconds at construction).
    void setStart(const TTime& time);
    const TTime& getStart() const { return start; }

    // Through every scale in order, and back in reverse order.
    double warp(double value) const;
    double unwarp(double value) const;

    // A value counted in `from` (relative to the start), counted in the
    // context's domain; and the reverse. Equal domains pass it unchanged.
    double toContext(const TTimeDomain& from, double value) const { return convert(from, domain, value); }
    double fromContext(const TTimeDomain& to, double value) const { return convert(domain, to, value); }
    // Between any two domains, relative to the start.
    double convert(const TTimeDomain& from, const TTimeDomain& to, double value) const;

private:
    void attachAll();

    std::vector<TWarpScale*> scales;
    TTimeDomain domain;
    TTime start;
};
