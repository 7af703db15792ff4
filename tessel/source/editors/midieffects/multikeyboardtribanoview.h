#pragma once
// The chord effect's velocity keyboards: one keyboard per variation, showing
// the chords of the last released trigger key (the effect's display sets).
// The keyboards stack from the bottom, variation 0 lowest, on bands whose
// boundaries follow the velocity curve ("velocitySlope"); the variations
// beyond "variationLimiter" are hidden. The view keeps the three values it
// follows with a reference and stops following them when it goes.
//
// GUI thread only.

#include "base/containers/cmbitset.h"
#include "gui/views/uview.h"

#include <array>

class ChordProcessor;
class PKeyboardView;
class UValue;

class MultiKeyboardTribanoView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(MultiKeyboardTribanoView, UView)

    static constexpr int32 kKeyboards = 8;
    static constexpr uint16 kKeyboardStyle = 37;

    MultiKeyboardTribanoView(const Veltraxon::Rect& frame, ChordProcessor* effect);
    MultiKeyboardTribanoView(const MultiKeyboardTribanoView&) = delete;
    MultiKeyboardTribanoView& operator=(const MultiKeyboardTribanoView&) = delete;
    ~MultiKeyboardTribanoView() override;
    CmObject* clone() const override { return nullptr; }

    // "variationLimiter" lays out again, "velocitySlope" takes the curve
    // first; the effect's display sets are shown again.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    PKeyboardView* getKeyboard(int32 index) const { return keyboards[size_t(index & 7)]; }
    bool getCurveForm() const { return curveForm; }
    float getExponent() const { return exponent; }

private:
    void takeCurve();
    void layOut();
    void showDisplaySets();

    UValue* velocitySlope = nullptr;
    UValue* focusAtKbdNum = nullptr;
    UValue* variationLimiter = nullptr;
    float exponent = 1.0f;
    std::array<PKeyboardView*, kKeyboards> keyboards{};
    bool curveForm = false;
    ChordProcessor* effect;
    std::array<CmBitSet, kKeyboards> sets;
};
