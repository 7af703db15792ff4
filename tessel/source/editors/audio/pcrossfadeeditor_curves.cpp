// The crossfade editor's side of its two curve panels: making them, handing
// them the model's curves, and the "curvesLinked" and "equalPower" switches.

#include "audio/events/maudioevent.h"
#include "base/values/uvalue.h"
#include "editors/audio/pcrossfadecurvecontroller.h"
#include "editors/audio/pcrossfadeeditor.h"
#include "model/curves/minterpolator.h"

#include <cmath>
#include <cstring>

// Makes the two curve panels on request, hands them the curves of the edited pair and keeps them
// linked where their curves belong together. The sub-controller lookup creates a panel and stores
// it in its slot; the other methods read both slots and cope with an empty one. The refresh
// derives the two switches from the curves themselves, while the setters go the other way and
// change the panels when a switch is turned. Both switches share one link between the panels, so
// the order of linking and unlinking matters.
MFadeCurveController* MCrossfadeEditUnitController::getCurveController(bool fadeOut) const
{
    return static_cast<MFadeCurveController*>(fadeOut ? fadeOutCurveController : fadeInCurveController);
}

// The slot is held by reference, so a panel made here is found again on the next call. Without an
// event on its side the panel starts with a null curve.
MFadeCurveController* MCrossfadeEditUnitController::curveSubController(const char8* name)
{
    if (!name) return nullptr;
    const bool fadeOut = std::strcmp(name, "fadeOutCurve") == 0;
    if (!fadeOut && std::strcmp(name, "fadeInCurve") != 0) return nullptr;
    CmObject*& slot = fadeOut ? fadeOutCurveController : fadeInCurveController;
    if (!slot)
    {
        MInterpolator* model = nullptr;
        if (fadeOut && leftEvent) model = leftEvent->getFadeOutCurve();
        if (!fadeOut && rightEvent) model = rightEvent->getFadeInCurve();
        auto* made = new MFadeCurveController(model, this, fadeOut);
        // Stored before the refresh below, which looks both panels up through their slots.
        slot = made;
        // The new panel joins the link the curves already have.
        if (getCurveController(!fadeOut)) refreshCurves(true);
    }
    return static_cast<MFadeCurveController*>(slot);
}

void MCrossfadeEditUnitController::refreshCurves(bool force)
{
    if (!leftEvent || !rightEvent) return;
    MFadeCurveController* out = getCurveController(true);
    MFadeCurveController* in = getCurveController(false);
    bool curves = force;
    // Pointers are compared, so a curve altered in place goes unnoticed here; such a change needs
    // `force`.
    if (out && out->getModelCurve() != leftEvent->getFadeOutCurve())
    {
        out->installModelCurve(leftEvent->getFadeOutCurve());
        curves = true;
    }
    if (in && in->getModelCurve() != rightEvent->getFadeInCurve())
    {
        in->installModelCurve(rightEvent->getFadeInCurve());
        curves = true;
    }
    if (!curves) return;
    const bool equalPower = isEqualPower();
    const bool mirrored = curvesMirrored();
    getValue(kEqualPower)->setValue(equalPower ? 1 : 0);
    getValue(kCurvesLinked)->setValue(mirrored ? 1 : 0);
    if (out && in)
    {
        const bool link = equalPower || mirrored;
        out->setLinked(link ? in : nullptr);
        in->setLinked(link ? out : nullptr);
    }
}

bool MCrossfadeEditUnitController::isEqualPower() const
{
    const MInterpolator* curve = leftEvent ? leftEvent->getFadeOutCurve() : nullptr;
    // The fade-in panel is asked where the left event has no fade-out curve.
    if (!curve)
        if (MFadeCurveController* in = getCurveController(false)) curve = in->getEditedCurve();
    return curve && curve->isTypeOf("MEqualPowerInterpolator");
}

bool MCrossfadeEditUnitController::curvesMirrored() const
{
    MFadeCurveController* outSide = getCurveController(true);
    MFadeCurveController* inSide = getCurveController(false);
    const MInterpolator* out = outSide ? outSide->getEditedCurve() : nullptr;
    const MInterpolator* in = inSide ? inSide->getEditedCurve() : nullptr;
    if (!out || !in || std::strcmp(out->className(), in->className()) != 0) return false;
    const int32 count = out->countPoints();
    if (in->countPoints() != count) return false;
    for (int32 i = 0; i < count; ++i)
    {
        const MPoint* a = out->getPoint(i);
        const MPoint* b = in->getPoint(i);
        // The negated test makes a NaN coordinate count as a difference.
        if (!(std::fabs(a->x - b->x) <= 1e-7)) return false;
        // The mirror turns y over within the fade-in curve's range and keeps x: with a range of 0
        // to 1, a fade-out point at y 0.25 needs a fade-in point at 0.75.
        if (!(std::fabs(a->y - (in->getYMax() + in->getYMin() - b->y)) <= 1e-6)) return false;
    }
    return true;
}

void MCrossfadeEditUnitController::setCurvesLinked(bool on)
{
    MFadeCurveController* out = getCurveController(true);
    MFadeCurveController* in = getCurveController(false);
    if (!out || !in) return;
    if (!on)
    {
        out->setLinked(nullptr);
        in->setLinked(nullptr);
        return;
    }
    // Equal power ends first, through its own handling.
    if (getValue(kEqualPower)->getValue() > 0) getValue(kEqualPower)->editValue(0);
    out->setLinked(in);
    in->setLinked(out);
    // The side changed last is the one kept; its partner becomes its mirror
    // (and the change of the mirror hands both curves on as one step).
    if (getUnitFlags() & kFadeOutChangedLast)
        MFadeCurveController::copyMirrored(*in, out->getEditedCurve());
    else
        MFadeCurveController::copyMirrored(*out, in->getEditedCurve());
}

void MCrossfadeEditUnitController::setEqualPowerCurves(bool on)
{
    MFadeCurveController* out = getCurveController(true);
    MFadeCurveController* in = getCurveController(false);
    if (!out || !in) return;
    // Both panels stay busy until both curves have switched; then one applyCurve, on the fade-out
    // panel, follows for the pair.
    out->setBusy(true);
    in->setBusy(true);
    if (on)
    {
        getValue(kCurvesLinked)->setValue(0);
        out->setLinked(in);
        in->setLinked(out);
        in->setEqualPower(true);
        out->setEqualPower(true);
    }
    else
    {
        out->setEqualPower(false);
        in->setEqualPower(false);
    }
    out->setBusy(false);
    in->setBusy(false);
    out->applyCurve();
    if (!on)
    {
        // The links go last, so panels that were linked still are while applyCurve runs.
        out->setLinked(nullptr);
        in->setLinked(nullptr);
    }
}
