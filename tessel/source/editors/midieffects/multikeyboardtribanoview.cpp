/*
 * Stacks eight keyboards that show a chord effect's display sets. Construction resolves and
 * retains the effect's values, builds one keyboard per note set, then fills the sets and lays the
 * keyboards out. Later notices arrive through update(), which either copies the display sets again
 * or recomputes the frames. The curve's form and exponent are cached by takeCurve(), so it has to
 * run before layOut() whenever the slope changes.
 */
#include "editors/midieffects/multikeyboardtribanoview.h"

#include "base/values/uvalue.h"
#include "midi/effects/chord/chordprocessor.h"
#include "midi/views/pkeyboardview.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Veltraxon;

namespace
{
// Returns the value with a reference added for the caller, or null without an effect or a match;
// the destructor gives that reference back.
UValue* tribanoValue(ChordProcessor* effect, const char8* name)
{
    UValue* value = effect ? effect->findValueByPath(name) : nullptr;
    if (value) value->retain();
    return value;
}
} // namespace

MultiKeyboardTribanoView::MultiKeyboardTribanoView(const Rect& frame, ChordProcessor* edited)
    : UView(frame), effect(edited)
{
    for (CmBitSet& set : sets)
        set = CmBitSet(128);
    velocitySlope = tribanoValue(effect, "velocitySlope");
    focusAtKbdNum = tribanoValue(effect, "focusAtKbdNum");
    variationLimiter = tribanoValue(effect, "variationLimiter");
    for (UValue* value : {velocitySlope, focusAtKbdNum, variationLimiter})
        if (value) value->addDependent(this);
    const int32 width = getWidth();
    const int32 band = getHeight() / kKeyboards;
    for (int32 i = 0; i < kKeyboards; ++i)
    {
        // The keyboard keeps a pointer into sets, so the array's elements must stay where they are
        // while the views live. The equal bands are only starting frames, which layOut() replaces.
        auto* keyboard =
            new PKeyboardView(Rect(0, i * band, width, (i + 1) * band), kKeyboardStyle, &sets[size_t(i)]);
        keyboard->setListener(this, 0);
        keyboard->setPressedColors(UColor(uint32(0x00BEF0)), UColor(uint32(0x0096C8)));
        keyboard->setBlackKeyColor(UColor(4));
        keyboard->setKeyWidth(double(width) / 64.0);
        keyboards[size_t(i)] = keyboard;
        addView(keyboard);
    }
    showDisplaySets();
    takeCurve();
    layOut();
}

MultiKeyboardTribanoView::~MultiKeyboardTribanoView()
{
    // The keyboards read the sets: they go first.
    removeAllViews();
    for (UValue** value : {&velocitySlope, &focusAtKbdNum, &variationLimiter})
        if (UValue* going = std::exchange(*value, nullptr))
        {
            going->removeDependent(this);
            going->release();
        }
}

void MultiKeyboardTribanoView::update(CmObject* sender, int32 code)
{
    // Without this test a null sender would compare equal to a value that was not found.
    if (!sender) return;
    if (sender == effect && code == ChordProcessor::kDisplaySetsChanged)
        showDisplaySets();
    else if (sender == variationLimiter)
        layOut();
    else if (sender == velocitySlope)
    {
        takeCurve();
        layOut();
    }
}

void MultiKeyboardTribanoView::takeCurve()
{
    const float slope = velocitySlope ? velocitySlope->getFloatValue() : 0.5f;
    curveForm = slope >= 0.5f;
    // The exponent is about 1 at slope 0.5 and falls to about 0.333 at either end; slope 0.75
    // gives 0.25 * 1.333333 + 0.333334, about 0.667. The form tells the two halves apart.
    exponent = (slope < 0.5f ? slope : 1.0f - slope) * 1.333333f + 0.333334f;
}

void MultiKeyboardTribanoView::layOut()
{
    const int32 height = getHeight();
    // The lower bound of 1 keeps the division below defined.
    const int32 limiter =
        variationLimiter ? std::clamp(variationLimiter->getValue(), 1, kKeyboards) : kKeyboards;
    const double step = 1.0 / limiter;
    int32 previous = height - 1;
    for (int32 i = 0; i < kKeyboards; ++i)
    {
        PKeyboardView* keyboard = keyboards[size_t(i)];
        if (i >= limiter)
        {
            keyboard->hide();
            continue;
        }
        const double x = (i + 1) * step;
        // With height 160, four variations and slope 0.5 the boundaries are 120, 80, 40 and 0.
        // Frames start one pixel above their boundary, so neighbours overlap.
        const int32 boundary = curveForm ? int32(height - height * std::pow(x, double(exponent)))
                                         : int32(height * std::pow(1.0 - x, double(exponent)));
        const URect& frame = keyboard->getFrameRect();
        keyboard->setFrameRect(Rect(frame.left, boundary - 1, frame.right, previous), false);
        keyboard->show();
        keyboard->invalidate();
        previous = boundary;
    }
}

void MultiKeyboardTribanoView::showDisplaySets()
{
    if (!effect) return;
    for (int32 i = 0; i < kKeyboards; ++i)
    {
        CmBitSet& set = sets[size_t(i)];
        // The sets are refilled in place, so notes of the previous chord must go first.
        set.clearAll();
        const ChordNoteSet& chord = effect->getDisplaySet(i);
        for (int32 n = 0; n < 128; ++n)
            if (chord.test(n)) set.setBit(n);
        keyboards[size_t(i)]->invalidate();
    }
}
