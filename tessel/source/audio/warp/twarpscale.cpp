/*
 * Carries values through a chain of time scales and back again. The context passes itself to each
 * scale along with the value, so a factor that works in seconds can convert out of the context's
 * domain and back around its multiplication. The list holds one reference per entry, and a new
 * domain or start attaches the scales again.
 */
#include "audio/warp/twarpscale.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(TWarpScale, CmObject, 0);

double TWarpScale::warp(double value, const TWarpContext* /*context*/) const
{
    return value * product();
}

double TWarpScale::unwarp(double value, const TWarpContext* /*context*/) const
{
    return value / product();
}

double PWarpFactor::warp(double value, const TWarpContext* context) const
{
    if (!context) return value * factor;
    const double seconds = context->fromContext(TTimeDomain::secondsDomain, value);
    return context->toContext(TTimeDomain::secondsDomain, seconds * factor);
}

double PWarpFactor::unwarp(double value, const TWarpContext* context) const
{
    if (!context) return value / factor;
    const double seconds = context->fromContext(TTimeDomain::secondsDomain, value);
    return context->toContext(TTimeDomain::secondsDomain, seconds / factor);
}

TWarpContext::TWarpContext(const TWarpContext& other)
    : CmObject(other), scales(other.scales), domain(other.domain), start(other.start)
{
    for (TWarpScale* scale : scales)
        scale->retain();
}

TWarpContext::~TWarpContext()
{
    for (TWarpScale* scale : scales)
        scale->releaseRef();
}

void TWarpContext::addScale(TWarpScale* scale)
{
    if (!scale) return;
    scale->retain();
    scales.push_back(scale);
    scale->attach(this);
}

bool TWarpContext::removeScale(TWarpScale* scale)
{
    auto found = std::find(scales.begin(), scales.end(), scale);
    if (found == scales.end() || !scale) return false;
    // Only the first matching entry goes: a scale added twice stays in the chain once, with its
    // second reference.
    scales.erase(found);
    scale->releaseRef();
    return true;
}

TWarpScale* TWarpContext::getScale(int32 index) const
{
    return index < 0 || index >= countScales() ? nullptr : scales[static_cast<std::size_t>(index)];
}

void TWarpContext::setDomain(const TTimeDomain& value)
{
    domain = value;
    attachAll();
}

void TWarpContext::setStart(const TTime& time)
{
    start.setTime(time);
    attachAll();
}

void TWarpContext::attachAll()
{
    for (TWarpScale* scale : scales)
        scale->attach(this);
}

double TWarpContext::warp(double value) const
{
    for (const TWarpScale* scale : scales)
        value = scale->warp(value, this);
    return value;
}

double TWarpContext::unwarp(double value) const
{
    // Undoing runs backwards: with factors 2 and then 1.5, 4 warps to 8 and then 12, and 12
    // returns through 8 to 4.
    for (auto it = scales.rbegin(); it != scales.rend(); ++it)
        value = (*it)->unwarp(value, this);
    return value;
}

double TWarpContext::convert(const TTimeDomain& from, const TTimeDomain& to, double value) const
{
    if (from == to) return value;
    if (start.value > 0.0)
    {
        // A conversion may depend on the position, so the value is converted as an absolute one:
        // with the start at 10 s, 2 s goes through as 12 s, less the converted start.
        const double absolute = start.convertTo(from) + value;
        return TTimeDomain::convert(from, to, absolute) - start.convertTo(to);
    }
    return TTimeDomain::convert(from, to, value);
}
