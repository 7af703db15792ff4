#pragma once
// PDisplayWarpScale: the last step of a warp chain that turns context time
// into display units (pixels of a view, say) through a display domain.
//
// The conversion runs in absolute time: the context's start is added before
// converting and its position in the display domain taken off after, because
// musical and linear domains relate differently along the tempo track. The
// start in both domains is cached when the scale is attached, which the
// context does again on every change of its domain or start.

#include "audio/warp/twarpscale.h"

class PDisplayWarpScale : public TWarpScale
{
    CM_DECLARE_CLASS_NO_RECORD(PDisplayWarpScale, TWarpScale)

    // `unitsPerDisplayUnit` 0.0 passes values through unchanged.
    PDisplayWarpScale(const TTimeDomain& displayDomain, double unitsPerDisplayUnit);
    PDisplayWarpScale(const PDisplayWarpScale& other) = default;

    double warp(double value, const TWarpContext* context) const override;
    double unwarp(double value, const TWarpContext* context) const override;
    void attach(TWarpContext* context) override;

    const TTimeDomain& getDisplayDomain() const { return displayDomain; }
    double getUnitsPerDisplayUnit() const { return unitsPerDisplayUnit; }
    // The start of the context attached last, in its domain and in the
    // display domain; 0.0 before the first attach.
    double getOriginInContext() const { return originInContext; }
    double getOriginInDisplay() const { return originInDisplay; }

private:
    TTimeDomain displayDomain;
    double unitsPerDisplayUnit;
    double originInContext = 0.0;
    double originInDisplay = 0.0;
};
