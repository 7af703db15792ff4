#include "editors/audio/pcrossfadecurvecontroller.h"

#include "audio/events/maudioevent.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "editors/audio/pcrossfadeeditor.h"
#include "editors/audio/pfadeeditview.h"
#include "gui/description/fviewnode.h"
#include "gui/values/uvaluecontainer.h"
#include "model/curves/mcurveview.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mspline.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr const char8* kValueNames[] = {
    "fadeCurveSpline", "fadeCurveDamped", "fadeCurveLienar", "fadePreset1", "fadePreset2", "fadePreset3",
    "fadePreset4",     "fadePreset5",     "fadePreset6",     "fadePreset7", "fadePreset8",
};

MInterpolator* copyOf(const MInterpolator* curve)
{
    return curve ? static_cast<MInterpolator*>(curve->clone()) : new MStepInterpolator;
}

bool isEqualPowerCurve(const MInterpolator* curve)
{
    return curve && curve->isTypeOf("MEqualPowerInterpolator");
}

} // namespace

MFadeCurveController::MFadeCurveController(MInterpolator* model, MCrossfadeEditUnitController* owner,
                                           bool isFadeOut)
    : editedCurve(nullptr, this), isFadeOut(isFadeOut), owner(owner)
{
    setModelCurve(model);
    values = new UValueContainer;
    for (int32 tag = kSpline; tag <= kLastPreset; ++tag)
        values->addBoolValue(this, tag, kValueNames[tag]);
    // The copy is there from the start, so that linking and the equal-power
    // test see both sides before any panel is shown.
    MInterpolator* fresh = copyOf(model);
    replaceEditedCurve(fresh);
    fresh->releaseRef();
}

MFadeCurveController::~MFadeCurveController()
{
    editedCurve.setObject(nullptr);
    values->releaseRef();
    if (curveView) curveView->releaseRef();
    setModelCurve(nullptr);
}

void MFadeCurveController::setModelCurve(MInterpolator* curve)
{
    // Held: a command that replaces the fade's curve may let the old one go
    // while the panel still compares against it.
    if (curve == modelCurve) return;
    if (curve) curve->retain();
    if (modelCurve) modelCurve->releaseRef();
    modelCurve = curve;
}

UValue* MFadeCurveController::getValue(int32 tag) const
{
    return values->findValueByTag(tag);
}

UValue* MFadeCurveController::findValue(const char8* name)
{
    return name ? values->findValue(name) : nullptr;
}

int32 MFadeCurveController::kindOf(const MInterpolator* curve)
{
    if (!curve) return -1;
    if (curve->isTypeOf("MFramedSpline")) return kSpline;
    if (curve->isTypeOf("MConstrainedSpline")) return kDamped;
    if (curve->isTypeOf("MLinearInterpolator")) return kLinear;
    return -1;
}

double MFadeCurveController::equalPowerFraction(int32 index)
{
    static const double fractions[] = {0.0625, 0.25, 0.5, std::sqrt(0.5), std::sqrt(0.5), 0.8, 0.9, 0.95};
    return index >= 0 && index < 8 ? fractions[index] : 0.0;
}

UView* MFadeCurveController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node || std::strcmp(name, "curveView") != 0) return nullptr;
    MInterpolator* fresh = copyOf(modelCurve);
    replaceEditedCurve(fresh);
    fresh->releaseRef();
    if (curveView) curveView->releaseRef();
    curveView = new MCurveEditor(node->getRect(), editedCurve.get(), 4, 1);
    // Held until this controller goes; the view tree holds its own.
    curveView->retain();
    // The view exists now: its edit mode and the values follow the curve.
    editedCurveChanged();
    return curveView;
}

void MFadeCurveController::installModelCurve(MInterpolator* curve)
{
    setModelCurve(curve);
    MInterpolator* fresh = copyOf(curve);
    replaceEditedCurve(fresh);
    fresh->releaseRef();
}

void MFadeCurveController::replaceEditedCurve(MInterpolator* fresh)
{
    if (!editedCurve.get())
    {
        editedCurve.setObject(fresh);
        // Nobody named a curve yet: the values and the view follow it here.
        editedCurveChanged();
        return;
    }
    // Every pointer naming the old copy (the curve editor's too) names the
    // new one; this controller hears it through its update.
    editedCurve.replaceObject(fresh, nullptr);
}

void MFadeCurveController::update(CmObject* subject, int32 message)
{
    if (!subject) return;
    if (subject == editedCurve.get())
    {
        editedCurveChanged();
        return;
    }
    if (!subject->isA("UValue")) return CmObject::update(subject, message);
    auto* value = static_cast<UValue*>(subject);
    if (values->indexOfValue(value) < 0) return;
    const int32 tag = value->getTag();
    // Buttons tell their press and their release; only the press acts. A
    // kind value keeps showing the curve's kind, which the equal-power
    // switch falls back to.
    if (value->getValue() <= 0)
    {
        if (tag >= kSpline && tag <= kLinear && tag == kindOf(editedCurve.get())) value->setValue(1);
        return;
    }
    if (tag >= kSpline && tag <= kLinear)
        setCurveKind(tag);
    else if (tag >= kFirstPreset && tag <= kLastPreset)
        applyPresetButton(tag - kFirstPreset);
}

void MFadeCurveController::editedCurveChanged()
{
    MInterpolator* curve = editedCurve.get();
    const int32 kind = kindOf(curve);
    // Without a kind (equal power) the values keep the kind last chosen.
    for (int32 tag = kSpline; tag <= kLinear; ++tag)
    {
        if (kind >= 0) getValue(tag)->setValue(tag == kind ? 1 : 0);
        getValue(tag)->setEnabled(kind >= 0);
    }
    if (curveView)
    {
        uint16 flags = curveView->getCurveFlags();
        if (kind >= 0)
        {
            curveView->setEndPointMode(MCurveEditor::kEndPointsMoveY);
            flags = static_cast<uint16>(curveView->getCurveFlags() | MCurveView::kClickAdds);
        }
        else
        {
            // The equal-power shape is fixed by its ends: only its middle
            // point moves, and no point is added.
            curveView->setEndPointMode(0);
            flags = static_cast<uint16>(flags & ~(MCurveView::kClickAdds | MCurveView::kEndPointsEditable));
        }
        curveView->setCurveFlags(flags);
    }
    if (!busy && !(linked && linked->busy)) applyCurve();
}

void MFadeCurveController::applyPresetButton(int32 index)
{
    MInterpolator* curve = editedCurve.get();
    if (!curve) return;
    if (isEqualPowerCurve(curve))
    {
        double fraction = equalPowerFraction(isFadeOut ? 7 - index : index);
        if (isFadeOut) fraction = 1.0 - fraction;
        const MPoint* middle = curve->getPoint(1);
        if (!(fraction > 0.0) || !middle || curve->countPoints() < 3) return;
        const double x = curve->getXMin() + (curve->getXMax() - curve->getXMin()) * fraction;
        if (curve->movePoint(1, MPoint(x, middle->y)) < 0) return;
        curve->recalculate();
        return;
    }
    // Preset 4 keeps the curve's kind; the others are spline shapes.
    if (index + kFirstPreset != 6) setCurveKind(kSpline);
    PFadeEditView::applyPreset(
        editedCurve.get(), isFadeOut ? PFadeEditView::kFadeOutPresets : PFadeEditView::kFadeInPresets, index);
}

void MFadeCurveController::setCurveKind(int32 kind)
{
    MInterpolator* old = editedCurve.get();
    if (!old) return;
    MInterpolator* fresh = PFadeEditView::newCurveOfKind(kind);
    if (std::strcmp(fresh->className(), old->className()) == 0)
    {
        fresh->releaseRef();
        return;
    }
    // The box first: without points it is only set, never remapped.
    fresh->setRange(old->getXMin(), old->getXMax(), old->getYMin(), old->getYMax());
    fresh->copyPoints(old);
    fresh->recalculate();
    replaceEditedCurve(fresh);
    fresh->releaseRef();
}

void MFadeCurveController::setEqualPower(bool on)
{
    if (!on)
    {
        int32 kind = kSpline;
        if (getValue(kDamped)->getValue() > 0)
            kind = kDamped;
        else if (getValue(kLinear)->getValue() > 0)
            kind = kLinear;
        setCurveKind(kind);
        return;
    }
    for (int32 tag = kSpline; tag <= kLinear; ++tag)
        getValue(tag)->setEnabled(false);
    auto* fresh = new MEqualPowerInterpolator;
    fresh->setRange(0.0, 100.0, 0.0, 100.0);
    fresh->addPoint(MPoint(0.0, isFadeOut ? 100.0 : 0.0));
    fresh->addPoint(MPoint(50.0, 50.0));
    fresh->addPoint(MPoint(100.0, isFadeOut ? 0.0 : 100.0));
    fresh->recalculate();
    replaceEditedCurve(fresh);
    fresh->releaseRef();
}

void MFadeCurveController::copyMirrored(MFadeCurveController& destination, MInterpolator* source)
{
    MInterpolator* target = destination.editedCurve.get();
    if (!source || !target) return;
    if (isEqualPowerCurve(source))
    {
        const MPoint* middle = source->getPoint(1);
        if (middle && target->countPoints() >= 3) target->movePoint(1, *middle);
    }
    else if (std::strcmp(source->className(), target->className()) == 0)
    {
        target->removeAllPoints();
        target->setRange(source->getXMin(), source->getXMax(), source->getYMin(), source->getYMax());
        target->copyPoints(source);
        target->mirrorY();
    }
    else
    {
        auto* mirrored = static_cast<MInterpolator*>(source->clone());
        mirrored->mirrorY();
        mirrored->recalculate();
        // The destination hears the exchange and follows it.
        destination.replaceEditedCurve(mirrored);
        mirrored->releaseRef();
        return;
    }
    // The change notice updates the destination's view and values; the
    // busy side keeps it from being handed on again.
    target->recalculate();
}

void MFadeCurveController::applyCurve()
{
    MInterpolator* edited = editedCurve.get();
    if (!modelCurve || !edited || !owner) return;
    auto* copy = static_cast<MInterpolator*>(edited->clone());
    copy->setRangeFrom(*modelCurve);
    if (modelCurve->isEqual(copy))
    {
        copy->releaseRef();
        return;
    }
    busy = true;
    copy->recalculate();
    MFadeCurveController* partner = linked && linked->modelCurve ? linked : nullptr;
    if (!partner)
    {
        FMessage message("SetCurve");
        message.setObject("Curve", copy, 1);
        message.setInt("FadeOut", isFadeOut ? 1 : 0);
        if (owner->notify(message)) adoptModelCurveFromOwner();
    }
    else
    {
        copyMirrored(*partner, edited);
        auto* other = static_cast<MInterpolator*>(partner->editedCurve.get()->clone());
        other->setRangeFrom(*partner->modelCurve);
        other->recalculate();
        FMessage message("SetCurves");
        message.setObject("OutCurve", isFadeOut ? copy : other, 1);
        message.setObject("InCurve", isFadeOut ? other : copy, 1);
        if (owner->notify(message))
        {
            adoptModelCurveFromOwner();
            partner->adoptModelCurveFromOwner();
        }
    }
    busy = false;
}

void MFadeCurveController::adoptModelCurveFromOwner()
{
    MAudioEvent* event = isFadeOut ? owner->getLeftEvent() : owner->getRightEvent();
    if (!event) return;
    setModelCurve(isFadeOut ? event->getFadeOutCurve() : event->getFadeInCurve());
}
