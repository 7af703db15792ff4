#pragma once
// The controller of one curve panel of the crossfade editor: the fade-out
// of the left event or the fade-in of the right one. It edits its own copy
// of the fade's curve (shown in a curve editor), offers the three curve
// kinds and eight stock shapes as values, and hands every change of the copy
// to the crossfade controller, which makes it one undoable step for all the
// crossfades being edited. Two panels can be linked: a change on one side is
// then mirrored onto the other and both go to the model together.

#include "gui/presets/fpresetpointer.h"
#include "gui/values/fcontroller.h"
#include "model/curves/minterpolator.h"

class MCrossfadeEditUnitController;
class MCurveEditor;
class UValue;
class UValueContainer;

class MFadeCurveController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(MFadeCurveController, FController)

    // Value tags.
    enum Tag : int32
    {
        kSpline = 0,
        kDamped = 1,
        kLinear = 2,
        kFirstPreset = 3,
        kLastPreset = 10,
    };
    // How the curve editor lets the points be edited: the kind curves take
    // new points and move their end points up and down; the equal-power
    // curve only has its middle point moved.
    static constexpr int32 kKindCurveEditMode = 2;
    static constexpr int32 kEqualPowerEditMode = 3;

    // The model curve (may be null) is held, the edited curve a copy of it
    // (a step curve without one); the owner is not held.
    MFadeCurveController(MInterpolator* modelCurve, MCrossfadeEditUnitController* owner, bool isFadeOut);
    MFadeCurveController(const MFadeCurveController&) = delete;
    MFadeCurveController& operator=(const MFadeCurveController&) = delete;
    ~MFadeCurveController() override;
    CmObject* clone() const override { return nullptr; }

    UValue* findValue(const char8* name) override;
    // "curveView" only: a curve editor over the edited curve.
    UView* createView(const char8* name, FViewNode* node) override;
    void update(CmObject* subject, int32 message) override;
    using CmObject::update;

    // The fade's curve changed in the model: the edited curve becomes a copy
    // of it (a step curve without one).
    void installModelCurve(MInterpolator* curve);
    // The curve kind's class in place of the edited curve, with its points
    // and box; nothing when it has that class already.
    void setCurveKind(int32 kind);
    void setEqualPower(bool on);
    // Hands the edited curve (and the linked side's mirror) to the owner;
    // nothing without a model curve or when it equals the model's.
    void applyCurve();
    // Makes the destination's edited curve the vertical mirror of `source`.
    static void copyMirrored(MFadeCurveController& destination, MInterpolator* source);

    // The kind of a curve's class: 0 spline, 1 damped, 2 linear, -1 any other.
    static int32 kindOf(const MInterpolator* curve);
    // The equal-power preset fractions of the width, index 0..7.
    static double equalPowerFraction(int32 index);

    MInterpolator* getModelCurve() const { return modelCurve; }
    MInterpolator* getEditedCurve() const { return editedCurve.get(); }
    MCurveEditor* getCurveView() const { return curveView; }
    // The tag lookup beside the controller's lookup by path.
    using FController::getValue;
    UValue* getValue(int32 tag) const;
    bool isFadeOutSide() const { return isFadeOut; }
    MFadeCurveController* getLinked() const { return linked; }
    void setLinked(MFadeCurveController* partner) { linked = partner; }
    bool isBusy() const { return busy; }
    void setBusy(bool on) { busy = on; }

private:
    void replaceEditedCurve(MInterpolator* fresh);
    void editedCurveChanged();
    void applyPresetButton(int32 index);
    // The model curve after the owner took a change: the fade's curve of
    // the owner's event, which the owner's command made from ours.
    void adoptModelCurveFromOwner();
    void setModelCurve(MInterpolator* curve);

    MInterpolator* modelCurve = nullptr;
    FPresetPtr<MInterpolator> editedCurve;
    MFadeCurveController* linked = nullptr;
    bool isFadeOut;
    bool busy = false;
    UValueContainer* values = nullptr;
    MCrossfadeEditUnitController* owner;
    MCurveEditor* curveView = nullptr; // held
};
